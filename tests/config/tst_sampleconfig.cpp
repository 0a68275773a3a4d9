/*
 * Checks the sample DDBconfig.xml along the whole way it is used: each of its three models is
 * loaded by the reader, turned into panel widgets and held against the profile of its virtual
 * board. An independent scan of the XML fills the shared raw map in initTestCase, which Qt Test
 * runs before the other slots. The description test takes its parameter counts and register codes
 * from that map, so an element the reader drops still shows up in the expectation. Signals of the
 * reader are collected as text in one list, so a surplus complaint fails a test just like an
 * absent end signal.
 */
#include "board/boardprofile.h"
#include "config/command.h"
#include "config/devicelimit.h"
#include "config/xmlreader.h"
#include "controls/panelwidgets.h"
#include "controls/parametercontroller.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

QString samplePath()
{
    return TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml");
}

// What a Device element of the sample file names, read straight from the
// XML so that it does not depend on the reader under test.
struct RawDevice
{
    QSet<QString> codes;        // every register code any element names
    QSet<QString> writtenCodes; // registers the operator writes to
    int params = 0;
    int setPointParams = 0; // Param elements with min, max or value
};

// Walks the file with a bare QXmlStreamReader and files each code under the Device it stands in.
// The map comes back empty when the file cannot be opened or is not well-formed, and the key
// comparison in initTestCase then fails.
QMap<quint16, RawDevice> scanSample()
{
    QMap<quint16, RawDevice> devices;
    QFile file(samplePath());
    if (!file.open(QIODevice::ReadOnly))
        return devices;
    QXmlStreamReader xml(&file);
    // Null while the scan is outside a Device, which makes top-level elements drop out at the
    // check below. It points into the map and is set anew whenever a Device start tag looks up or
    // adds an entry.
    RawDevice *current = nullptr;
    // The attributes that hold register codes, by element. An element that is not listed gets an
    // empty list from value() and so contributes nothing.
    const QMap<QString, QStringList> codeAttributes{
        {QStringLiteral("Command"), {QStringLiteral("code")}},
        {QStringLiteral("Param"), {QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("value"), QStringLiteral("real")}},
        {QStringLiteral("Limit"), {QStringLiteral("limitCode"), QStringLiteral("minCode"), QStringLiteral("maxCode")}},
        {QStringLiteral("Calibrate"), {QStringLiteral("code")}},
        {QStringLiteral("LedMask"), {QStringLiteral("code")}},
        {QStringLiteral("CheckBox"), {QStringLiteral("code")}},
        {QStringLiteral("Button"), {QStringLiteral("code")}},
    };
    // The part of the above that the panel sends values to: of a Param only value counts, because
    // min, max and real are just read. The board profile must not mark any of these registers
    // read-only.
    const QMap<QString, QStringList> writtenAttributes{
        {QStringLiteral("Param"), {QStringLiteral("value")}}, {QStringLiteral("Limit"), {QStringLiteral("limitCode")}}, {QStringLiteral("Calibrate"), {QStringLiteral("code")}},
        {QStringLiteral("CheckBox"), {QStringLiteral("code")}}, {QStringLiteral("Button"), {QStringLiteral("code")}},
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("Device"))
            current = nullptr;
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == QLatin1String("Device")) {
            // operator[] makes the entry, so even a Device without children appears as a key. The
            // ID is hexadecimal: "0A1B" becomes 0x0A1B, and text that does not parse becomes 0,
            // which would show in the key list.
            current = &devices[quint16(attributes.value(QLatin1String("id")).toUInt(nullptr, 16))];
            continue;
        }
        if (!current)
            continue;
        for (const QString &attribute : codeAttributes.value(name)) {
            if (attributes.hasAttribute(attribute))
                current->codes.insert(attributes.value(attribute).toString());
        }
        for (const QString &attribute : writtenAttributes.value(name)) {
            if (attributes.hasAttribute(attribute))
                current->writtenCodes.insert(attributes.value(attribute).toString());
        }
        // A Param that has only real displays a measurement. The difference between the two
        // counters is therefore the number of measurement-only controls the panel has to build.
        if (name == QLatin1String("Param")) {
            ++current->params;
            if (attributes.hasAttribute(QLatin1String("min")) || attributes.hasAttribute(QLatin1String("max"))
                || attributes.hasAttribute(QLatin1String("value")))
                ++current->setPointParams;
        }
    }
    // A syntax error discards what was gathered, because a partial map could already hold all
    // three IDs and pass the key check.
    return xml.hasError() ? QMap<quint16, RawDevice>() : devices;
}

} // namespace

class tst_SampleConfig : public QObject
{
    Q_OBJECT

    QMap<quint16, RawDevice> raw;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(samplePath()), qPrintable(samplePath()));
        raw = scanSample();
        // QMap returns its keys in ascending order, so the order of the Device elements in the
        // file does not matter here. When initTestCase fails, Qt Test runs none of the test
        // functions, so they can rely on the map being filled.
        QCOMPARE(raw.keys(), (QList<quint16>{0x0A1B, 0x0B02, 0x0C07}));
    }

    void modelListAndBauds()
    {
        xmlReader reader;
        QStringList events;
        connect(&reader, &xmlReader::errorHandler, [&](const QString &t) { events << QStringLiteral("error: ") + t; });
        connect(&reader, &xmlReader::logger, [&](const QString &t) { events << QStringLiteral("log: ") + t; });
        connect(&reader, &xmlReader::endOfLoadingProgramConfig,
                [&](bool ok) { events << QStringLiteral("end: %1").arg(ok); });
        QList<availableDev_t> devices;
        QList<quint32> bauds;
        reader.parseCommonConfig(samplePath(), devices, bauds);

        // arg() turns the bool into 1 or 0, so "end: 1" means success. Comparing the whole list
        // also rules out an error, a log line or a second end signal.
        QCOMPARE(events, QStringList{QStringLiteral("end: 1")});
        QCOMPARE(bauds, (QList<quint32>{9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}));
        // Leaves the test on a wrong count, before the loop indexes devices up to the length of
        // the expected list.
        QCOMPARE(devices.size(), 3);
        const QList<QPair<QString, quint16>> expected{
            {QStringLiteral("LDD-1500 TEC"), 0x0A1B}, {QStringLiteral("TEC-300"), 0x0B02}, {QStringLiteral("LDD-700 OEM"), 0x0C07}};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(devices[i].name, expected[i].first);
            QCOMPARE(devices[i].id, expected[i].second);
        }
    }

    // One row for each model. The number of parameters is not a column, since the raw scan
    // supplies it.
    void description_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("anonymous");
        QTest::addColumn<bool>("laser");
        QTest::addColumn<bool>("tec");
        QTest::addColumn<int>("limits");
        QTest::addColumn<int>("calibrations");
        QTest::addColumn<int>("options");
        QTest::addColumn<QStringList>("leds");

        QTest::newRow("LDD-1500 TEC")
            << 0x0A1B << "LDD-1500 TEC" << "ldd-1500-tec.json" << false << true << true << 2 << 2
            << 2 << QStringList{QStringLiteral("Interlock"), QStringLiteral("Overheat"), QStringLiteral("I-limit"), QStringLiteral("TEC fault"), QStringLiteral("TEC"), QStringLiteral("Laser")};
        QTest::newRow("TEC-300") << 0x0B02 << "TEC-300" << "tec-300.json" << false << false << true
                                 << 1 << 0 << 0 << QStringList{QStringLiteral("Overheat"), QStringLiteral("TEC")};
        QTest::newRow("LDD-700 OEM") << 0x0C07 << "LDD-700 OEM" << "ldd-700-oem.json" << true
                                     << true << false << 0 << 0 << 0
                                     << QStringList{QStringLiteral("Interlock"), QStringLiteral("I-limit"), QStringLiteral("Laser")};
    }
    // Follows one model from the XML through PanelWidgets to its BoardProfile. The order matters:
    // the widgets are built from the parsed description, and the board is checked against the
    // registers that description lists.
    void description()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, profile);
        QFETCH(bool, anonymous);
        QFETCH(bool, laser);
        QFETCH(bool, tec);
        QFETCH(int, limits);
        QFETCH(int, calibrations);
        QFETCH(int, options);
        QFETCH(QStringList, leds);

        xmlReader reader;
        QStringList events;
        connect(&reader, &xmlReader::errorHandler, [&](const QString &t) { events << QStringLiteral("error: ") + t; });
        connect(&reader, &xmlReader::logger, [&](const QString &t) { events << QStringLiteral("log: ") + t; });
        connect(&reader, &xmlReader::endOfLoadingConfig,
                [&](bool found) { events << QStringLiteral("end: %1").arg(found); });
        device_t device;
        reader.parseDeviceConfig(samplePath(), device, quint16(id));
        // QCOMPARE and QVERIFY return from the function when they fail, so the description is
        // released by a guard and not by a call at the end.
        auto cleanup = qScopeGuard([&] { releaseDescription(device); });

        QCOMPARE(events, QStringList{QStringLiteral("end: 1")}); // no complaint about any element
        QCOMPARE(device.id, quint16(id));
        QCOMPARE(device.name, name);

        // Invariants of a parsed description.
        for (const calibration_t &c : qAsConst(device.calibrations))
            QVERIFY(c.command);
        for (const leds_t &led : qAsConst(device.leds)) {
            QVERIFY(!led.label.isEmpty());
            QVERIFY(!led.masks.isEmpty());
            for (const ledMask_t &mask : led.masks) {
                QVERIFY2(device.commands.contains(mask.code), qPrintable(mask.code));
                // A mask of 0 selects no bit of a reading, so such a rule could not tell one state
                // from another.
                QVERIFY(mask.mask != 0);
                QVERIFY(mask.maskColor.isValid() && mask.defaultColor.isValid());
            }
        }
        // The flags and the button map are separate fields fed by the same Button elements. They
        // have to agree with each other before they are compared with the row.
        QCOMPARE(device.hasLaserButton, device.buttons.contains(QStringLiteral("laser")));
        QCOMPARE(device.hasTecButton, device.buttons.contains(QStringLiteral("tec")));
        QCOMPARE(device.hasLaserButton, laser);
        QCOMPARE(device.hasTecButton, tec);
        // The laser models have the supervisor; the others do as they are told.
        QCOMPARE(device.safety.present, laser);

        // What the model offers.
        const RawDevice &scanned = raw[quint16(id)];
        QCOMPARE(device.parameters.size(), scanned.params);
        // Keeps the comparison above from passing as 0 equals 0.
        QVERIFY(scanned.params > 0);
        if (id == 0x0B02)
            QCOMPARE(scanned.setPointParams, 0); // display-only parameters
        QCOMPARE(device.limits.size(), limits);
        QCOMPARE(device.calibrations.size(), calibrations);
        QCOMPARE(device.checkBoxes.size(), options);
        QStringList labels;
        for (const leds_t &led : qAsConst(device.leds))
            labels << led.label;
        QCOMPARE(labels, leds);
        // 900 ms is also the reader's default, so this holds for a model that leaves the attribute
        // out as well.
        QCOMPARE(device.stopCommandDelayMs, 900u);
        QVERIFY(device.minCommandDelayMs <= device.maxCommandDelayMs);

        // The panel's widgets for it: parentless until the panel places them.
        PanelWidgets widgets;
        widgets.build(device);
        QCOMPARE(widgets.controllers().size(), scanned.params);
        int measurementOnly = 0;
        for (ParameterController *control : widgets.controllers()) {
            QVERIFY(control);
            QVERIFY(!control->parent());
            measurementOnly += control->isMeasurementOnly() ? 1 : 0;
        }
        // With five Params of which three name min, max or value, two controls have to be
        // measurement-only.
        QCOMPARE(measurementOnly, scanned.params - scanned.setPointParams);
        QCOMPARE(widgets.checkBoxCount(), device.checkBoxes.size());
        for (int i = 0; i < device.checkBoxes.size(); ++i) {
            const checkBox_t &option = device.checkBoxes.at(i);
            QCheckBox *box = widgets.checkBox(i);
            QVERIFY(box);
            QVERIFY(!box->parent());
            QCOMPARE(box->text(), option.text);
            QCOMPARE(box->styleSheet(), QStringLiteral("border: none;"));
            QVERIFY(option.mask != 0);
        }
        // Comes before the guard releases the description, because the widgets were built from it.
        widgets.release();

        // Content: the picture the information dialog shows, and the product page.
        QVERIFY(!device.description.isEmpty());
        QVERIFY(device.link.startsWith(QStringLiteral("https://ostrel-electronics.example.com/")));
        const QImage picture(TestSupport::sourceDir() + QStringLiteral("/devices/") + device.image);
        // QImage is null both for a file that is not there and for one it cannot decode, so one
        // check covers both cases.
        QVERIFY2(!picture.isNull(), qPrintable(device.image));
        QCOMPARE(picture.size(), QSize(200, 200));

        // Every register any element names is described, in the board's own
        // upper-case spelling.
        const QRegularExpression codeForm(QStringLiteral("^[0-9A-F]{4}$"));
        // The codes come from the raw scan and not from the description. The reader drops some
        // references to unknown registers without a message, and this loop is where such a
        // reference in the sample comes to light.
        for (const QString &code : scanned.codes) {
            QVERIFY2(codeForm.match(code).hasMatch(), qPrintable(code));
            QVERIFY2(device.commands.contains(code), qPrintable(code));
        }
        // 0702 is identification's own register; polling it would restart identification.
        QVERIFY(!device.commands.contains(QStringLiteral("0702")));

        // The model's virtual board answers every register of the description,
        // accepts writes where the panel writes, and switches the way the
        // buttons expect.
        QCOMPARE(BoardProfile::fileNameForModel(name), profile);
        const QString profilePath = TestSupport::sourceDir() + QStringLiteral("/profiles/") + profile;
        BoardProfile board;
        QString error;
        QVERIFY2(BoardProfile::fromFile(profilePath, &board, &error), qPrintable(error));
        QCOMPARE(board.deviceId, quint16(id));
        QCOMPARE(board.anonymous, anonymous);
        for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it)
            QVERIFY2(board.registers.contains(it.key()), qPrintable(it.key()));
        // value() would hand back a default-made register for an unknown code. The checks above
        // rule that out: each written code is among the scanned codes, those are all in commands,
        // and all commands are on the board.
        for (const QString &code : scanned.writtenCodes)
            QVERIFY2(!board.registers.value(code).readOnly, qPrintable(code));
        for (auto it = device.buttons.cbegin(); it != device.buttons.cend(); ++it) {
            const BoardRegister state = board.registers.value(it->code);
            QVERIFY2(state.isState, qPrintable(it->code));
            // The description keeps the switch values as hexadecimal text and the profile keeps
            // them as numbers, so "0008" has to match 8.
            QCOMPARE(state.onValue, quint16(it->onCommand.toUInt(nullptr, 16)));
            QCOMPARE(state.offValue, quint16(it->offCommand.toUInt(nullptr, 16)));
        }
        // Signed registers are signed on the board too, so negative
        // temperatures read back the same.
        for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it)
            QCOMPARE(board.registers.value(it.key()).isSigned, it.value()->isSigned());
    }
};

// QCheckBox and the panel's other widgets cannot be constructed without the QApplication that this
// macro sets up, which is why the guiless variant will not do.
QTEST_MAIN(tst_SampleConfig)
#include "tst_sampleconfig.moc"
