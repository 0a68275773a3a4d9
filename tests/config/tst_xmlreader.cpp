/*
 * Drives xmlReader with small XML files written to the working directory and checks what lands in
 * the description and which signals arrive in which order. writeFile stores the XML, deviceFile
 * wraps sections in a single Device, and Harness owns the reader and its results and records the
 * signals as prefixed strings. Tests compare the whole list of events, so a surplus message or an
 * absent end signal fails them too. A fault that stops the loading of a device gives an error and
 * no end signal; lesser ones leave an element out, with or without a log line. The tests share one
 * file name, so each test that depends on the content writes it before it parses.
 */
#include "config/command.h"
#include "config/devicelimit.h"
#include "config/xmlreader.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Relative, so the file is made in and read from the current directory, the same folder that
// missingFileLine quotes.
const QString fileName = QStringLiteral("DDBconfig.xml");

// Truncating matters because the tests reuse the file and a longer earlier text would otherwise
// leave its tail behind. On failure the macros return from this helper only: the test is marked as
// failed, but its body runs on.
void writeFile(const QByteArray &content)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// One Device of ID 0x0A1B holding the given sections. The sections start on
// line 3 of the file.
QByteArray deviceFile(const QByteArray &sections)
{
    return "<?xml version=\"1.0\"?>\n<Config><Device id=\"0A1B\" name=\"Board\">\n" + sections
        + "\n</Device></Config>\n";
}

// Takes the wording from a failed open of the same path instead of a fixed string, so the expected
// message follows the platform and its language.
QString fileErrorText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    return file.errorString();
}

// The line that follows the system's words for a file that is not there.
QString missingFileLine(const QString &name)
{
    // The two-argument arg() fills both places in one pass, so a percent sign in the file name is
    // not taken for a placeholder. %1 stands twice in the text and both are replaced.
    return QStringLiteral("error: CONFIG: %1 was not found in %2. Put the board's %1 (it comes with the board) into "
                          "that folder, or start the program in the folder that holds it.")
        .arg(name, QDir::toNativeSeparators(QDir::currentPath()));
}

// Polling interval as the register's polling turns show it: due on the
// first turn, then again after `interval` turns.
int pollingInterval(Command *command)
{
    // Each call of isTimeToPoll counts as one turn, so the register must not have been polled
    // before. With an interval of 10 the first call is true, the next nine are false and the tenth
    // after the first is true again, which returns 10. The search ends at 200 turns, well above
    // the 100 that the reader allows, and -1 means that no interval was found.
    if (!command->isTimeToPoll())
        return -1;
    for (int turn = 1; turn <= 200; ++turn) {
        if (command->isTimeToPoll())
            return turn;
    }
    return -1;
}

// A reader wired the way the main window wires it, with every signal
// recorded in order of arrival.
struct Harness
{
    xmlReader reader;
    device_t device;
    QList<availableDev_t> devices;
    QList<quint32> bauds;
    QStringList events;

    Harness()
    {
        // The lambdas capture this and have no context object. The reader is a member of the same
        // Harness, so it cannot emit after the Harness is gone.
        QObject::connect(&reader, &xmlReader::errorHandler,
                         [this](const QString &text) { events << QStringLiteral("error: ") + text; });
        QObject::connect(&reader, &xmlReader::logger,
                         [this](const QString &text) { events << QStringLiteral("log: ") + text; });
        QObject::connect(&reader, &xmlReader::endOfLoadingConfig, [this](bool found) {
            events << QStringLiteral("device end: ") + (found ? QStringLiteral("true") : QStringLiteral("false"));
        });
        QObject::connect(&reader, &xmlReader::endOfLoadingProgramConfig, [this](bool ok) {
            events << QStringLiteral("program end: ") + (ok ? QStringLiteral("true") : QStringLiteral("false"));
        });
    }
    ~Harness() { releaseDescription(device); }

    // The default ID is the one deviceFile writes, so a plain parseDevice() asks for that model.
    void parseDevice(quint16 id = 0x0A1B, const QString &path = fileName)
    {
        reader.parseDeviceConfig(path, device, id);
    }
    void parseCommon(const QString &path = fileName) { reader.parseCommonConfig(path, devices, bauds); }
};

// Harness adds "log: " when it records the signal; the rest is the reader's own prefix.
const QString info = QStringLiteral("log: [INFO][xmlReader] ");

} // namespace

class tst_XmlReader : public QObject
{
    Q_OBJECT
private slots:
    // --- model list and baud rates ---

    void commonConfigLists()
    {
        writeFile("<?xml version=\"1.0\"?>\n"
                  "<Config>\n"
                  "  <BaudRate value=\"9600\"/>\n"
                  "  <BaudRate value=\"fast\"/>\n"
                  "  <BaudRate/>\n"
                  "  <BaudRate value=\"115200\"/>\n"
                  "  <CommonIDDevices>\n"
                  "    <CIDD id=\"0702\">X</CIDD>\n"
                  "    <CIDD id=\"10703\"> Spaced name </CIDD>\n"
                  "    <CIDD>No id</CIDD>\n"
                  "    <CIDD id=\"0702\">Twin</CIDD>\n"
                  "    <CIDD id=\"zz\">Bad id</CIDD>\n"
                  "  </CommonIDDevices>\n"
                  "  <BaudRate value=\"19200\"/>\n"
                  "  <CIDD id=\"0999\">After the list</CIDD>\n"
                  "</Config>\n");
        Harness h;
        // The lists are filled beforehand to show that a parse replaces them and does not append
        // to them.
        h.devices = {availableDev_t{QStringLiteral("old"), 1}};
        h.bauds = {1};
        h.parseCommon();

        QCOMPARE(h.events, QStringList{QStringLiteral("program end: true")});
        // Reading ends with the model list, so the rate of 19200 behind it is absent. Two of the
        // four rates before that end carry no number, yet only one 0 is stored.
        QCOMPARE(h.bauds, (QList<quint32>{9600, 0, 115200}));
        QCOMPARE(h.devices.size(), 4);
        // An ID keeps its low 16 bits, so 10703 becomes 0x0703, and one that does not parse
        // becomes 0. A CIDD without an ID is left out, two models may share an ID, and blanks
        // around a name are kept. The entry after the closing tag of the list is not read.
        const QList<QPair<QString, quint16>> expected{{QStringLiteral("X"), 0x0702},
                                                      {QStringLiteral(" Spaced name "), 0x0703},
                                                      {QStringLiteral("Twin"), 0x0702},
                                                      {QStringLiteral("Bad id"), 0}};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(h.devices[i].name, expected[i].first);
            QCOMPARE(h.devices[i].id, expected[i].second);
        }
    }

    void commonConfigWithoutBauds()
    {
        // Reading stops at the end of the model list, so these rates are
        // never seen.
        writeFile("<Config><CommonIDDevices><CIDD id=\"0A1B\">A</CIDD></CommonIDDevices>\n"
                  "<BaudRate value=\"9600\"/></Config>\n");
        Harness h;
        h.parseCommon();
        // An empty list of rates is only noted in the log; the end signal still reports success.
        QCOMPARE(h.events, (QStringList{info + QStringLiteral("Bauds is empty!"), QStringLiteral("program end: true")}));
        QVERIFY(h.bauds.isEmpty());
        QCOMPARE(h.devices.size(), 1);
    }

    // The names column holds what survives the break: an entry is kept once its CIDD has been read
    // to the end.
    void commonConfigBroken_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("truncated") << QByteArray("<Config><BaudRate value=\"9600\"/>\n"
                                                 "<CommonIDDevices><CIDD id=\"1\">A</CIDD>\n"
                                                 "<CIDD id=\"2\">B</CIDD>\n")
                                   << QStringLiteral("Premature end of document.") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        // The nested element breaks the reading of B's text, so B is not stored, and C behind it
        // is not reached.
        QTest::newRow("element inside CIDD")
            << QByteArray("<Config><BaudRate value=\"9600\"/>\n"
                          "<CommonIDDevices><CIDD id=\"1\">A</CIDD>\n"
                          "<CIDD id=\"2\">B<b/></CIDD><CIDD id=\"3\">C</CIDD>\n"
                          "</CommonIDDevices></Config>\n")
            << QStringLiteral("Expected character data.") << QStringList{QStringLiteral("A")};
        // A was closed before the wrong end tag, so it is kept.
        QTest::newRow("mismatched tags")
            << QByteArray("<Config><BaudRate value=\"9600\"/>\n"
                          "<CommonIDDevices><CIDD id=\"1\">A</CIDD></Devices></Config>\n")
            << QStringLiteral("Opening and ending tag mismatch.") << QStringList{QStringLiteral("A")};
    }
    void commonConfigBroken()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(QStringList, names);

        writeFile(content);
        Harness h;
        h.parseCommon();
        // A file that opens but breaks gives both an error and an end signal of false. What was
        // read up to the break stays in the lists, so a caller must look at the signal and not at
        // whether the lists are empty.
        QCOMPARE(h.events, (QStringList{QStringLiteral("error: Program CONFIG: ") + error, QStringLiteral("program end: false")}));
        QStringList read;
        for (const availableDev_t &d : qAsConst(h.devices))
            read << d.name;
        QCOMPARE(read, names);
        QCOMPARE(h.bauds, QList<quint32>{9600});
    }

    // A file that cannot be opened leaves the lists as they were, whereas one that opens replaces
    // them. No end signal follows the two error lines.
    void commonConfigMissingFileKeepsLists()
    {
        Harness h;
        h.devices = {availableDev_t{QStringLiteral("kept"), 0x0A1B}};
        h.bauds = {9600};
        h.parseCommon(QStringLiteral("absent.xml"));

        const QString fileError = fileErrorText(QStringLiteral("absent.xml"));
        QVERIFY(!fileError.isEmpty());
        // The system's words, then which file was looked for where, and what to do.
        QCOMPARE(h.events, (QStringList{QStringLiteral("error: CONFIG: ") + fileError, missingFileLine(QStringLiteral("absent.xml"))}));
        QCOMPARE(h.devices.size(), 1);
        QCOMPARE(h.devices[0].name, QStringLiteral("kept"));
        QCOMPARE(h.bauds, QList<quint32>{9600});
    }

    // A FIFO named DDBconfig.xml would hold the program up in open(): it is
    // refused at once, naming the file and what it is.
    void fifoIsNoConfiguration()
    {
        Harness h;
        const QString path = QStringLiteral("fifo.xml");
        // mkfifo fails on a path that exists, so a FIFO left by an aborted run has to go first.
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Nobody writes to this FIFO, so a plain open for reading would block here and the test
        // would hang instead of failing.
        h.parseCommon(path);
        QCOMPARE(h.events, QStringList{QStringLiteral("error: CONFIG: fifo.xml: Not a regular file (a FIFO)")});
        QFile::remove(path);
    }

    // --- choosing the Device element ---

    void deviceSelection_data()
    {
        QTest::addColumn<int>("wanted");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codes");

        QTest::newRow("first") << 0x0702 << true << QStringLiteral("First") << QStringList{QStringLiteral("0100")};
        QTest::newRow("second") << 0x0703 << true << QStringLiteral("Second") << QStringList{QStringLiteral("0200")};
        QTest::newRow("unknown") << 0x0704 << false << "" << QStringList();
        // An absent attribute would convert to 0 as well, so the reader has to tell a Device
        // without an ID from one that matches the wanted ID 0.
        QTest::newRow("element without id never matches") << 0 << false << "" << QStringList();
    }
    void deviceSelection()
    {
        QFETCH(int, wanted);
        QFETCH(bool, found);
        QFETCH(QString, name);
        QFETCH(QStringList, codes);

        writeFile("<Config>\n"
                  "<Device name=\"No id\"><Commands><Command code=\"0900\"/></Commands></Device>\n"
                  "<Device id=\"0702\" name=\"First\"><Commands><Command code=\"0100\"/></Commands>"
                  "</Device>\n"
                  "<Device id=\"0703\" name=\"Second\"><Commands><Command code=\"0200\"/></Commands>"
                  "</Device>\n"
                  "</Config>\n");
        Harness h;
        h.parseDevice(quint16(wanted));

        QCOMPARE(h.events, QStringList{QStringLiteral("device end: ") + (found ? QStringLiteral("true") : QStringLiteral("false"))});
        QCOMPARE(h.device.name, name);
        // Without a match the description keeps its defaults: an empty name, ID 0 and no
        // registers. The end signal still arrives, carrying false, and no error is reported.
        QCOMPARE(h.device.id, quint16(found ? wanted : 0));
        QCOMPARE(h.device.commands.keys(), codes);
    }

    void deviceAttributesAndFlagReset()
    {
        writeFile("<Config>\n"
                  "<Device id=\"0702\" minCommandDelayMs=\"20\" maxCommandDelayMs=\"500\""
                  " stopCommandDelayMs=\"1200\"/>\n"
                  "<Device id=\"0703\" stopCommandDelayMs=\"soon\"/>\n"
                  "</Config>\n");
        Harness h;
        // Values set before the parse show what it resets. The button flags and the on states are
        // cleared, while the name changes only when the element has a name attribute.
        h.device.name = QStringLiteral("kept");
        h.device.hasLaserButton = h.device.hasTecButton = true;
        h.device.laserOn = h.device.tecOn = true;
        h.parseDevice(0x0702);
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
        QCOMPARE(h.device.name, QStringLiteral("kept")); // no name attribute
        QVERIFY(!h.device.hasLaserButton && !h.device.hasTecButton);
        QVERIFY(!h.device.laserOn && !h.device.tecOn);
        QCOMPARE(h.device.minCommandDelayMs, 20u);
        QCOMPARE(h.device.maxCommandDelayMs, 500u);
        QCOMPARE(h.device.stopCommandDelayMs, 1200u);

        // A new parse starts from the defaults; a number that does not parse is 0.
        h.parseDevice(0x0703);
        // This Device names neither of these two delays, so 50 and 1000 show that the 20 and 500
        // of the first parse are not carried over. Its stop delay is present but unreadable, which
        // gives 0 and not the default of 900.
        QCOMPARE(h.device.minCommandDelayMs, 50u);
        QCOMPARE(h.device.maxCommandDelayMs, 1000u);
        QCOMPARE(h.device.stopCommandDelayMs, 0u);
    }

    void missingFileResetsFlagsAndDelaysOnly()
    {
        Harness h;
        h.device.name = QStringLiteral("kept");
        h.device.hasLaserButton = h.device.hasTecButton = true;
        h.device.laserOn = h.device.tecOn = true;
        // 7 differs from each of the three defaults, so the values expected below can only come
        // from a reset. That reset cannot depend on the file, since there is none to read.
        h.device.stopCommandDelayMs = h.device.minCommandDelayMs = h.device.maxCommandDelayMs = 7;
        h.parseDevice(0x0A1B, QStringLiteral("absent.xml"));

        QCOMPARE(h.events, (QStringList{QStringLiteral("error: CONFIG: ") + fileErrorText(QStringLiteral("absent.xml")),
                                        missingFileLine(QStringLiteral("absent.xml"))}));
        QVERIFY(!h.device.hasLaserButton && !h.device.hasTecButton);
        QVERIFY(!h.device.laserOn && !h.device.tecOn);
        QCOMPARE(h.device.stopCommandDelayMs, 900u);
        QCOMPARE(h.device.minCommandDelayMs, 50u);
        QCOMPARE(h.device.maxCommandDelayMs, 1000u);
        QCOMPARE(h.device.name, QStringLiteral("kept"));
    }

    void straySectionsOutsideTheDevice()
    {
        // Sections are recognised wherever they stand outside a skipped
        // Device element, even when the wanted model is absent.
        writeFile("<Config>\n"
                  "<Content><Image>stray.png</Image></Content>\n"
                  "<Device id=\"0702\"><Content><Image>other.png</Image></Content></Device>\n"
                  "</Config>\n");
        Harness h;
        h.parseDevice(0x0A1B);
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: false")});
        // The Device that was not asked for is skipped as a whole. Otherwise its other.png, which
        // comes later in the file, would have replaced stray.png.
        QCOMPARE(h.device.image, QStringLiteral("stray.png"));
    }

    void content()
    {
        writeFile(deviceFile("<Content><Image>first.png</Image><Image>pic.png</Image>"
                             "<Description> Two\nlines </Description>"
                             "<Link>https://example.com/p</Link><Other>x</Other></Content>"));
        Harness h;
        h.parseDevice();
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
        // A repeated element replaces the earlier one, so the second Image counts. Text is kept
        // with its blanks and line break, and an unknown element such as Other is passed over
        // without a message.
        QCOMPARE(h.device.image, QStringLiteral("pic.png"));
        QCOMPARE(h.device.description, QStringLiteral(" Two\nlines "));
        QCOMPARE(h.device.link, QStringLiteral("https://example.com/p"));
    }

    // --- registers ---

    void commandAttributes_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<bool>("isTemperature");
        QTest::addColumn<double>("divider");
        QTest::addColumn<QString>("unit");

        const QString deg(QChar(0x00B0));
        QTest::newRow("plain") << QByteArray() << false << false << 1.0 << "";
        QTest::newRow("signed 1") << QByteArray("isSigned=\"1\"") << true << false << 1.0 << "";
        // The presence of the attribute decides and not its value: "0" and "false" make a register
        // signed just as "1" does. The same goes for isTemperature in the row after next.
        QTest::newRow("signed 0") << QByteArray("isSigned=\"0\"") << true << false << 1.0 << "";
        QTest::newRow("signed false") << QByteArray("isSigned=\"false\"") << true << false << 1.0 << "";
        QTest::newRow("temperature 0")
            << QByteArray("isTemperature=\"0\" unit=\"(deg)\"") << false << true << 1.0 << deg + QStringLiteral("C");
        // Each "(deg)" turns into a degree sign, here twice. The C in the row above comes on top
        // of that because the register is a temperature; this one is not, so nothing is added.
        QTest::newRow("deg without temperature")
            << QByteArray("unit=\"a(deg)b(deg)\"") << false << false << 1.0 << QStringLiteral("a") + deg + QStringLiteral("b") + deg;
        QTest::newRow("deg is case-sensitive") << QByteArray("unit=\"(DEG)\"") << false << false << 1.0
                                               << "(DEG)";
        QTest::newRow("divider") << QByteArray("divider=\"10\"") << false << false << 10.0 << "";
        // Dividers are read as floating-point numbers, so an exponent works and 0.5 is not cut to
        // 0.
        QTest::newRow("divider exponent") << QByteArray("divider=\"1e2\"") << false << false << 100.0
                                          << "";
        QTest::newRow("divider fraction") << QByteArray("divider=\"0.5\"") << false << false << 0.5
                                          << "";
    }
    void commandAttributes()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(bool, isSigned);
        QFETCH(bool, isTemperature);
        QFETCH(double, divider);
        QFETCH(QString, unit);

        writeFile(deviceFile("<Commands><Command code=\"0500\" " + attributes + "/></Commands>"));
        Harness h;
        h.parseDevice();
        Command *c = h.device.commands.value(QStringLiteral("0500"));
        QVERIFY(c);
        QCOMPARE(c->getCode(), QStringLiteral("0500"));
        QCOMPARE(c->isSigned(), isSigned);
        // The flag and the type have to agree, since SignedCommand is the class that handles
        // negative values.
        QCOMPARE(dynamic_cast<SignedCommand *>(c) != nullptr, isSigned);
        QCOMPARE(c->isTemperature(), isTemperature);
        QCOMPARE(c->getDivider(), divider);
        QCOMPARE(c->getUnit(), unit);
        // No QObject parent will delete the register, so it lives until the description that holds
        // it is released.
        QVERIFY(!c->parent());
    }

    void intervalClamping_data()
    {
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<int>("interval");
        // The interval ends up between 1 and 100. An attribute that is absent, zero, negative or
        // not a number gives 1, which means a poll on each turn, and larger numbers are cut to
        // 100.
        QTest::newRow("absent") << QByteArray() << 1;
        QTest::newRow("0") << QByteArray("interval=\"0\"") << 1;
        QTest::newRow("1") << QByteArray("interval=\"1\"") << 1;
        QTest::newRow("10") << QByteArray("interval=\"10\"") << 10;
        QTest::newRow("100") << QByteArray("interval=\"100\"") << 100;
        QTest::newRow("150") << QByteArray("interval=\"150\"") << 100;
        // 300 would wrap to 44 if narrowed to 8 bits before clamping.
        QTest::newRow("300") << QByteArray("interval=\"300\"") << 100;
        QTest::newRow("negative") << QByteArray("interval=\"-5\"") << 1;
        QTest::newRow("unparsable") << QByteArray("interval=\"often\"") << 1;
    }
    void intervalClamping()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(int, interval);
        writeFile(deviceFile("<Commands><Command code=\"0100\" " + attribute + "/></Commands>"));
        Harness h;
        h.parseDevice();
        // value() returns a null pointer for an unknown code, and pollingInterval uses its
        // argument without a check.
        QVERIFY(h.device.commands.contains(QStringLiteral("0100")));
        QCOMPARE(pollingInterval(h.device.commands.value(QStringLiteral("0100"))), interval);
    }

    void commandsOrderDuplicatesAndBadCodes()
    {
        writeFile(deviceFile("<Commands>\n"                                       // line 3
                             "<Command code=\"0A1A\"/>\n"                         // 4
                             "<Command code=\"0100\" unit=\"Hz\"/>\n"             // 5
                             "<Command unit=\"V\"/>\n"                            // 6
                             "<Command code=\"\"/>\n"                             // 7
                             "<Command code=\"0100\" unit=\"kHz\" isSigned=\"\"/>\n" // 8
                             "<Command code=\"0050\"/>\n"                         // 9
                             "</Commands>"));
        Harness h;
        h.parseDevice();
        // A Command with no code or an empty one is logged with its line and skipped, and loading
        // goes on. This is milder than for an empty limitCode, which codesAndValuesAreChecked
        // expects to stop the load.
        QCOMPARE(h.events,
                 (QStringList{info + QStringLiteral("Parse incorrect command. Line number 6: "),
                              info + QStringLiteral("Parse incorrect command. Line number 7: "), QStringLiteral("device end: true")}));
        // QMap sorts by key, so 0050 comes first although it stands last in the file. Code that
        // needs the order of the file cannot get it from here.
        QCOMPARE(h.device.commands.keys(), (QStringList{QStringLiteral("0050"), QStringLiteral("0100"), QStringLiteral("0A1A")}));

        Command *later = h.device.commands.value(QStringLiteral("0100"));
        QCOMPARE(later->getUnit(), QStringLiteral("kHz"));
        // The attribute is empty here, which is enough, as its presence decides.
        QVERIFY(later->isSigned());
        // The replaced register stays alive with its successor, which owns it.
        const QList<Command *> replaced = later->findChildren<Command *>();
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced[0]->getUnit(), QStringLiteral("Hz"));
    }

    void duplicateButtons()
    {
        writeFile(deviceFile("<Buttons>"
                             "<Button code=\"0100\" onCommand=\"0001\" offCommand=\"0000\"/>"
                             "<Button code=\"0200\" onCommand=\"0002\" offCommand=\"0003\"/>"
                             "<Button name=\"laser\" code=\"0700\" onCommand=\"0008\" offCommand=\"0010\"/>"
                             "<Button name=\"laser\" code=\"0701\" onCommand=\"0009\" offCommand=\"0011\"/>"
                             "<Button name=\"Tec\" code=\"0A1A\" onCommand=\"0008\" offCommand=\"0010\"/>"
                             "</Buttons>"));
        Harness h;
        h.parseDevice();
        // A Button without a name is filed under "noname", so the first two share a key and the
        // later one replaces the earlier, just as with the two laser buttons. Upper case sorts
        // before lower case, which puts Tec first.
        QCOMPARE(h.device.buttons.keys(), (QStringList{QStringLiteral("Tec"), QStringLiteral("laser"), QStringLiteral("noname")}));
        const button_t noname = h.device.buttons.value(QStringLiteral("noname"));
        QCOMPARE(noname.code, QStringLiteral("0200"));
        QCOMPARE(noname.onCommand, QStringLiteral("0002"));
        QCOMPARE(noname.offCommand, QStringLiteral("0003"));
        const button_t laser = h.device.buttons.value(QStringLiteral("laser"));
        QCOMPARE(laser.code, QStringLiteral("0701"));
        QCOMPARE(laser.onCommand, QStringLiteral("0009"));
        QCOMPARE(laser.offCommand, QStringLiteral("0011"));
        QVERIFY(h.device.hasLaserButton);
        QVERIFY(!h.device.hasTecButton); // names are case-sensitive
    }

    // --- parameter controls ---

    void paramCreation_data()
    {
        QTest::addColumn<QByteArray>("param");
        QTest::addColumn<bool>("created");
        // Which registers reach the controller, as "min max value real" with
        // a code or "-" for none.
        QTest::addColumn<QString>("registers");
        QTest::addColumn<QString>("title");

        // In these rows a control is made as soon as its value or its real register is known;
        // bounds alone are not enough. A code that names no register leaves its place null, shown
        // as "-", and does not spoil the rest of the control.
        QTest::newRow("measured only")
            << QByteArray("<Param real=\"0103\">Temp</Param>") << true << "- - - 0103" << "Temp";
        QTest::newRow("set-point")
            << QByteArray("<Param min=\"0101\" max=\"0102\" value=\"0100\">F</Param>") << true
            << "0101 0102 0100 -" << "F";
        QTest::newRow("set-point and measured, empty name")
            << QByteArray("<Param min=\"0101\" max=\"0102\" value=\"0100\" real=\"0103\"/>") << true
            << "0101 0102 0100 0103" << "";
        QTest::newRow("set-point, unknown measured")
            << QByteArray("<Param min=\"0101\" max=\"0102\" value=\"0100\" real=\"0999\">F</Param>")
            << true << "0101 0102 0100 -" << "F";
        QTest::newRow("measured, unknown bounds")
            << QByteArray("<Param min=\"0999\" max=\"0102\" real=\"0103\">T</Param>") << true
            << "- 0102 - 0103" << "T";
        QTest::newRow("bounds without value") << QByteArray("<Param min=\"0101\" max=\"0102\">F</Param>")
                                              << false << "" << "";
        QTest::newRow("unknown value")
            << QByteArray("<Param min=\"0101\" max=\"0102\" value=\"0999\">F</Param>") << false << ""
            << "";
        // Registers are looked up by their exact text, so 0a1a does not find 0A1A. As real is the
        // only attribute, nothing is left to build a control from.
        QTest::newRow("codes are case-sensitive") << QByteArray("<Param real=\"0a1a\">S</Param>") << false
                                                  << "" << "";
        QTest::newRow("no attributes") << QByteArray("<Param>Nothing</Param>") << false << "" << "";
    }
    void paramCreation()
    {
        QFETCH(QByteArray, param);
        QFETCH(bool, created);
        QFETCH(QString, registers);
        QFETCH(QString, title);

        writeFile(deviceFile("<Commands><Command code=\"0100\"/><Command code=\"0101\"/>"
                             "<Command code=\"0102\"/><Command code=\"0103\"/><Command code=\"0A1A\"/>"
                             "</Commands><ParamControls>"
                             + param + "</ParamControls>"));
        Harness h;
        h.parseDevice();
        // Holds for the rows without a control too: a Param that is left out or names an unknown
        // register is not reported.
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
        QCOMPARE(h.device.parameters.size(), created ? 1 : 0);
        if (!created)
            return;
        const auto code = [](Command *c) { return c ? c->getCode() : QStringLiteral("-"); };
        const parameter_t &r = h.device.parameters.first();
        // Joining the four codes into one text makes a failed comparison show all of them at once.
        QCOMPARE(QStringList({code(r.min), code(r.max), code(r.value), code(r.real)}).join(QLatin1Char(' ')), registers);
        QCOMPARE(r.name, title);
    }

    void checkBoxes()
    {
        writeFile(deviceFile("<BinaryOptions>"
                             "<CheckBox code=\"0800\" mask=\"80000001\" onCommand=\"0001\""
                             " offCommand=\"0000\">External modulation</CheckBox>"
                             "<CheckBox code=\"0801\" onCommand=\"0002\" offCommand=\"0000\"/>"
                             "<CheckBox code=\"0A00\" mask=\"x\" onCommand=\"0004\" offCommand=\"0000\">Twice</CheckBox>"
                             "</BinaryOptions>"));
        Harness h;
        h.parseDevice();
        QCOMPARE(h.device.checkBoxes.size(), 3);
        const checkBox_t &first = h.device.checkBoxes[0];
        QCOMPARE(first.code, QStringLiteral("0800"));
        // The mask is hexadecimal and 32 bits wide, so the top bit of 80000001 survives. A mask
        // that is absent or does not parse is 0, as in the two other options. None of the three
        // codes is declared under Commands, so an option is kept without a known register.
        QCOMPARE(first.mask, 0x80000001u);
        QCOMPARE(first.onCommand, QStringLiteral("0001"));
        QCOMPARE(first.offCommand, QStringLiteral("0000"));
        QCOMPARE(first.text, QStringLiteral("External modulation"));
        QCOMPARE(h.device.checkBoxes[1].text, QString());
        QCOMPARE(h.device.checkBoxes[1].mask, 0u);
        QCOMPARE(h.device.checkBoxes[2].mask, 0u);
    }

    // --- limits ---

    void limitRows_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<bool>("created");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");

        // Registers: 0400 the limit, 0301 = 2.0 and 0302 = 1500.0 its bounds.
        QTest::newRow("two registers") << QByteArray("minCode=\"0301\" maxCode=\"0302\"") << true << 2.0
                                       << 1500.0;
        // A code takes precedence over a fixed value for the same end of the range.
        QTest::newRow("registers win over values")
            << QByteArray("minValue=\"1\" maxValue=\"9\" minCode=\"0301\" maxCode=\"0302\"") << true
            << 2.0 << 1500.0;
        QTest::newRow("min register, max value")
            << QByteArray("minCode=\"0301\" maxValue=\"99.5\"") << true << 2.0 << 99.5;
        QTest::newRow("min value, max register")
            << QByteArray("minValue=\"1.5\" maxCode=\"0302\"") << true << 1.5 << 1500.0;
        QTest::newRow("two values") << QByteArray("minValue=\"1.5\" maxValue=\"99.5\"") << true << 1.5
                                    << 99.5;
        // Once a code is given it has to name a known register. The fixed value beside it is not a
        // substitute, and the whole Limit is dropped, not just its upper end.
        QTest::newRow("unknown max register, no fallback to max value")
            << QByteArray("minCode=\"0301\" maxCode=\"0999\" maxValue=\"99.5\"") << false << 0.0 << 0.0;
        QTest::newRow("unknown min register with max value")
            << QByteArray("minCode=\"0999\" maxValue=\"99.5\"") << false << 0.0 << 0.0;
        QTest::newRow("min value with unknown max register")
            << QByteArray("minValue=\"1\" maxCode=\"0999\"") << false << 0.0 << 0.0;
        // Two sources for the lower end do not make up for having none for the upper end.
        QTest::newRow("only a lower end") << QByteArray("minValue=\"1\" minCode=\"0301\"") << false << 0.0
                                          << 0.0;
        QTest::newRow("unknown limit register")
            << QByteArray("minValue=\"1\" maxValue=\"2\" limitCode=\"0998\"") << false << 0.0 << 0.0;
    }
    void limitRows()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(bool, created);
        QFETCH(double, min);
        QFETCH(double, max);

        // Rows that say nothing about the limit register get the known 0400. The row that names
        // 0998 keeps it and so tests an unknown one.
        if (!attributes.contains("limitCode"))
            attributes += " limitCode=\"0400\"";
        writeFile(deviceFile("<Commands><Command code=\"0400\" divider=\"10\"/>"
                             "<Command code=\"0301\" divider=\"10\"/><Command code=\"0302\" divider=\"10\"/>"
                             "</Commands><Limits><Limit "
                             + attributes + ">Current limit</Limit></Limits>"));
        Harness h;
        h.parseDevice();
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")}); // drops are silent
        QCOMPARE(h.device.limits.size(), created ? 1 : 0);
        if (!created)
            return;
        // The raw values are set after the parse, so the limit has to ask its registers each time
        // and cannot have copied them on loading. At divider 10, raw 20 is 2.0 and raw 15000 is
        // 1500.0; ends given as fixed values do not move.
        h.device.commands.value(QStringLiteral("0301"))->setRawValue(20);
        h.device.commands.value(QStringLiteral("0302"))->setRawValue(15000);
        const DeviceLimit *limit = h.device.limits.first();
        QCOMPARE(limit->getName(), QStringLiteral("Current limit"));
        QCOMPARE(limit->getCode(), QStringLiteral("0400"));
        QCOMPARE(limit->getMin(), min);
        QCOMPARE(limit->getMax(), max);
    }

    // --- calibration coefficients ---

    void calibrate_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");

        QTest::newRow("complete") << QByteArray("<Calibrate code=\"0600\" min=\"90\" max=\"110.5\">Coef</Calibrate>")
                                  << true << 90.0 << 110.5;
        // The line feed in the text pushes the end tag to the next line of the file, which tells
        // apart the line where the element starts and the line where it ends.
        QTest::newRow("no max, known code")
            << QByteArray("<Calibrate code=\"0600\" min=\"90\">Coef\n</Calibrate>") << false << 0.0 << 0.0;
        QTest::newRow("no bounds") << QByteArray("<Calibrate code=\"0600\">Coef</Calibrate>") << false
                                   << 0.0 << 0.0;
        QTest::newRow("unknown code")
            << QByteArray("<Calibrate code=\"0999\" min=\"90\" max=\"110\">Coef</Calibrate>") << false
            << 0.0 << 0.0;
    }
    void calibrate()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, stored);
        QFETCH(double, min);
        QFETCH(double, max);

        // The element starts on line 4; the message names the line of its end tag.
        writeFile(deviceFile("<Commands><Command code=\"0600\" divider=\"100\"/></Commands>\n"
                             "<CalibrationKoefs>"
                             + element + "</CalibrationKoefs>"));
        Harness h;
        h.parseDevice();
        QCOMPARE(h.device.calibrations.size(), stored ? 1 : 0);
        if (stored) {
            QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
            const calibration_t &c = h.device.calibrations.first();
            // Compares pointers: the calibration refers to the register held in commands and not
            // to a copy, so it is usable only as long as that register lives.
            QCOMPARE(c.command, h.device.commands.value(QStringLiteral("0600")));
            QCOMPARE(c.name, QStringLiteral("Coef"));
            QCOMPARE(c.min, min);
            QCOMPARE(c.max, max);
        } else {
            const int endLine = 4 + element.count('\n');
            // A Calibrate that is left out is logged, whereas Param and Limit are dropped without
            // a word. Loading goes on and still ends with true.
            QCOMPARE(h.events,
                     (QStringList{info + QStringLiteral("Incorrect calibrate tag. Line %1 : ").arg(endLine),
                                  QStringLiteral("device end: true")}));
        }
    }

    // --- LED indicators ---

    void leds()
    {
        writeFile(deviceFile("<Commands><Command code=\"0701\"/><Command code=\"0A1A\"/></Commands>\n" // 3
                             "<Leds>\n"                                                                // 4
                             "<LedMask code=\"0701\" mask=\"1\">outside</LedMask>\n"                   // 5
                             "<Led label=\"Interlock\">\n"                                             // 6
                             " <LedMask code=\"0701\" mask=\"10001\" maskColor=\"#ff0000\">Open</LedMask>\n"
                             " <LedMask code=\"0999\" mask=\"2\">unknown register</LedMask>\n"
                             " <LedMask code=\"0A1A\" mask=\"2\" maskColor=\"bogus\" defaultColor=\"navy\"/>\n"
                             " <LedMask mask=\"4\">no register</LedMask>\n"
                             "</Led>\n"                                                                // 11
                             "<Led label=\"\"><LedMask code=\"0701\" mask=\"8\"/></Led>\n"             // 12
                             "<Led><LedMask code=\"0701\" mask=\"8\"/></Led>\n"                        // 13
                             "<Led label=\"Outer\"><Led label=\"Inner\"/></Led>\n"                     // 14
                             "</Leds>"));
        Harness h;
        h.parseDevice();
        QCOMPARE(h.events,
                 (QStringList{info + QStringLiteral("Some led has no label. Line 13: "), QStringLiteral("device end: true")}));

        QCOMPARE(h.device.leds.size(), 2);
        const leds_t &interlock = h.device.leds[0];
        QCOMPARE(interlock.label, QStringLiteral("Interlock"));
        QCOMPARE(interlock.masks.size(), 2);
        QCOMPARE(interlock.masks[0].code, QStringLiteral("0701"));
        // The mask of an LED is 16 bits wide, so 10001 keeps only its low part, 0001. The mask of
        // a CheckBox, in contrast, keeps 32 bits.
        QCOMPARE(interlock.masks[0].mask, quint16(0x0001));
        QCOMPARE(interlock.masks[0].maskColor, QColor(255, 0, 0));
        // The element names no default colour, and this dark grey is what the reader fills in.
        QCOMPARE(interlock.masks[0].defaultColor, QColor(0x17, 0x17, 0x17));
        QCOMPARE(interlock.masks[0].message, QStringLiteral("Open"));
        QCOMPARE(interlock.masks[1].code, QStringLiteral("0A1A"));
        // A colour name that Qt does not know is stored as an invalid QColor; it is neither
        // reported nor replaced. Code that paints with maskColor has to reckon with that.
        QVERIFY(!interlock.masks[1].maskColor.isValid());
        // Qt knows "navy" as 0, 0, 128, the same values as Qt::darkBlue.
        QCOMPARE(interlock.masks[1].defaultColor, QColor(Qt::darkBlue));
        QCOMPARE(interlock.masks[1].message, QString());
        // A Led opened inside another replaces it; the outer end tag then has
        // nothing to close.
        QCOMPARE(h.device.leds[1].label, QStringLiteral("Inner"));
        QVERIFY(h.device.leds[1].masks.isEmpty());
    }

    void ledsBeforeCommandsHaveNoRules()
    {
        writeFile(deviceFile("<Leds><Led label=\"Laser\"><LedMask code=\"0700\" mask=\"2\"/></Led></Leds>"
                             "<Commands><Command code=\"0700\"/></Commands>"));
        Harness h;
        h.parseDevice();
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
        QCOMPARE(h.device.leds.size(), 1);
        // The code of a rule is looked up while the rule is being read, so a register declared
        // further down is still unknown and the rule is dropped without a message. The LED itself
        // stays. A file therefore needs its Commands before its Leds; only the names in Safety are
        // looked up at the end.
        QVERIFY(h.device.leds[0].masks.isEmpty());
        QVERIFY(h.device.commands.contains(QStringLiteral("0700")));
    }

    // --- the supervisor's element ---

    void safetyElement()
    {
        // Placed before what it names: the names are looked up once the
        // whole device is read.
        writeFile(deviceFile("<Safety>\n"
                             "  <Ramp param=\"Current\" rate=\"200\"/>\n"
                             "  <LaserPermit param=\"Temperature\" tolerance=\"0.5\" seconds=\"10\"/>\n"
                             "  <Trip led=\"Overheat\"/>\n"
                             "  <Trip param=\"Temperature\" above=\"42\" seconds=\"2\"/>\n"
                             "  <Silence seconds=\"5\"/>\n"
                             "</Safety>\n"
                             "<Commands><Command code=\"0300\"/><Command code=\"0303\"/><Command code=\"0500\"/>"
                             "<Command code=\"0503\"/><Command code=\"0701\"/></Commands>\n"
                             "<ParamControls><Param min=\"0300\" max=\"0300\" value=\"0300\">Current</Param>"
                             "<Param min=\"0500\" max=\"0500\" value=\"0500\" real=\"0503\">Temperature</Param>"
                             "</ParamControls>\n"
                             "<Leds><Led label=\"Overheat\"><LedMask code=\"0701\" mask=\"0002\"/></Led></Leds>"));
        Harness h;
        h.parseDevice();
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
        const SafetyDescription &safety = h.device.safety;
        QVERIFY(safety.present);
        // Ramps and trips are lists and can occur several times, while the permit and the silence
        // time are single optional values.
        QCOMPARE(safety.ramps.size(), 1);
        QCOMPARE(safety.ramps.at(0).param, QStringLiteral("Current"));
        QVERIFY(safety.laserPermit.has_value());
        // A trip on an LED and a trip on a measured value land in the same list.
        QCOMPARE(safety.trips.size(), 2);
        QVERIFY(safety.silence.has_value());

        // A device without the element has none; the next parse starts empty.
        writeFile(deviceFile("<Commands><Command code=\"0300\"/></Commands>"));
        // Uses a second Harness because the first one's description is still needed for the
        // release check below.
        Harness plain;
        plain.parseDevice();
        QCOMPARE(plain.events, QStringList{QStringLiteral("device end: true")});
        QVERIFY(!plain.device.safety.present);
        // Releasing also clears the safety part. The Harness destructor releases the same
        // description once more, so a repeated call has to be allowed.
        releaseDescription(h.device);
        QVERIFY(!h.device.safety.present);
        QVERIFY(h.device.safety.trips.isEmpty());
    }

    void safetyOfAnotherDeviceIsPassedOver()
    {
        // Even a faulty one: it is not the loaded model's.
        writeFile("<Config>\n"
                  "<Device id=\"0702\"><Safety><Alarm/><Ramp param=\"Nothing\" rate=\"-1\"/></Safety></Device>\n"
                  "<Safety><Trip led=\"Nowhere\"/></Safety>\n"
                  "<Device id=\"0A1B\"><Commands><Command code=\"0100\"/></Commands></Device>\n"
                  "</Config>\n");
        // The file holds two faulty Safety elements, one inside another Device and one outside any
        // Device. Both are ignored, unlike a stray Content, which straySectionsOutsideTheDevice
        // shows being picked up.
        Harness h;
        h.parseDevice();
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
        QVERIFY(!h.device.safety.present);
    }

    void safetyFaults_data()
    {
        QTest::addColumn<QByteArray>("safety");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("error");

        // The Safety element's children start on line 7 of the file.
        QTest::newRow("unknown element")
            << QByteArray("<Ramp param=\"Current\" rate=\"200\"/>\n<Alarm seconds=\"5\"/>\n") << 8
            << "Unknown element \"Alarm\" in Safety (Ramp, LaserPermit, Trip or Silence)";
        // Ramp rates and silence times have to be above 0, so the sign is checked as well as the
        // number format.
        QTest::newRow("negative number") << QByteArray("<Ramp param=\"Current\" rate=\"-200\"/>\n") << 7
                                         << "Ramp rate \"-200\" is not a number above 0";
        QTest::newRow("not a number") << QByteArray("<Silence seconds=\"five\"/>\n") << 7
                                      << "Silence seconds \"five\" is not a number above 0";
        // The permit time may be 0, hence the different wording of the message.
        QTest::newRow("negative permit window")
            << QByteArray("<LaserPermit param=\"Temperature\" tolerance=\"0.5\" seconds=\"-10\"/>\n") << 7
            << "LaserPermit seconds \"-10\" is not a number of 0 or more";
        QTest::newRow("unknown parameter")
            << QByteArray("<Trip led=\"Overheat\"/>\n<Ramp param=\"Voltage\" rate=\"1\"/>\n") << 8
            << "Ramp param \"Voltage\" names no parameter of the device";
        QTest::newRow("unknown LED") << QByteArray("<Trip led=\"Overhead\"/>\n") << 7
                                     << "Trip led \"Overhead\" names no LED of the device";
        // Current has min, max and value but no real register in the file below. A trip compares a
        // measurement with its bound, so a known parameter is still refused when it has nothing
        // measured.
        QTest::newRow("trip on a parameter without a measured value")
            << QByteArray("<Trip param=\"Current\" above=\"1500\"/>\n") << 7
            << "Trip param \"Current\" names a parameter without a measured value";
        QTest::newRow("permit on a parameter without a measured value")
            << QByteArray("<LaserPermit param=\"Current\" tolerance=\"1\" seconds=\"1\"/>\n") << 7
            << "LaserPermit param \"Current\" names a parameter without a measured value";
    }
    void safetyFaults()
    {
        QFETCH(QByteArray, safety);
        QFETCH(int, line);
        QFETCH(QString, error);

        writeFile(deviceFile("<Commands><Command code=\"0300\"/><Command code=\"0500\"/><Command code=\"0503\"/>"
                             "<Command code=\"0701\"/></Commands>\n"
                             "<ParamControls><Param min=\"0300\" max=\"0300\" value=\"0300\">Current</Param>\n"
                             "<Param min=\"0500\" max=\"0500\" value=\"0500\" real=\"0503\">Temperature</Param>"
                             "</ParamControls>\n"
                             "<Leds><Led label=\"Overheat\"><LedMask code=\"0701\" mask=\"0002\"/></Led></Leds>\n"
                             "<Safety>"
                             + safety + "</Safety>"));
        Harness h;
        h.parseDevice();
        // The model is not loaded: no end of loading, only the error.
        QCOMPARE(h.events, QStringList{QStringLiteral("error: Error in config at line (%1): %2").arg(line).arg(error)});
    }

    // --- broken files ---

    void malformedDescription_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("error");

        const QByteArray head = "<Config><Device id=\"0A1B\">\n<Commands><Command code=\"0100\"/></Commands>\n";
        QTest::newRow("element inside Param")
            << head + "<ParamControls>\n<Param real=\"0100\">Name<b/></Param>\n</ParamControls></Device></Config>\n"
            << 4 << "Expected character data.";
        QTest::newRow("element inside Limit")
            << head + "<Limits><Limit limitCode=\"0100\" minValue=\"1\" maxValue=\"2\"><i/></Limit></Limits>\n"
                      "</Device></Config>\n"
            << 3 << "Expected character data.";
        QTest::newRow("truncated inside a section")
            << head + "<Buttons>\n<Button name=\"laser\" code=\"0700\" onCommand=\"0008\" offCommand=\"0010\"/>\n"
            << 5 << "Premature end of document.";
        QTest::newRow("mismatched tags")
            << head + "<Leds>\n<Led label=\"A\"></Leds>\n</Device></Config>\n" << 4
            << "Opening and ending tag mismatch.";
        // A Device that is not wanted is skipped, but its tags still go through the XML parser. A
        // mismatch in another model's section therefore stops the loading of this one.
        QTest::newRow("broken inside a skipped device")
            << QByteArray("<Config>\n<Device id=\"0001\">\n<Commands></Device>\n</Config>\n") << 3
            << "Opening and ending tag mismatch.";
    }
    void malformedDescription()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        QFETCH(QString, error);

        writeFile(content);
        Harness h;
        h.parseDevice();
        // The error takes the place of the end signal, so code waiting for the end of loading must
        // listen for errors too.
        QCOMPARE(h.events, QStringList{QStringLiteral("error: Error in config at line (%1): %2").arg(line).arg(error)});
        // The Param or Limit whose text was cut off by the nested element is not stored half read.
        QVERIFY(h.device.parameters.isEmpty());
        QVERIFY(h.device.limits.isEmpty());
        // What was read before the break stays.
        if (content.contains("0A1B"))
            QCOMPARE(h.device.commands.keys(), QStringList{QStringLiteral("0100")});
    }

    // --- codes and values that end up in requests to the board ---

    void codesAndValuesAreChecked_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("error");

        const QString code = QStringLiteral(" is not a register code of four hexadecimal digits");
        const QString value = QStringLiteral(" is not a value of four hexadecimal digits");
        // The character reference puts a real carriage return into the attribute; a plain line
        // break would be turned into a blank by the XML parser. The message shows it as the two
        // characters \r, so the error text stays on one line.
        QTest::newRow("CR and a second request inside a code")
            << QByteArray("<Commands><Command code=\"0101&#13;P0700 0008\"/></Commands>")
            << QStringLiteral("Command code \"0101\\rP0700 0008\"") + code;
        QTest::newRow("five digits") << QByteArray("<Commands><Command code=\"01000\"/></Commands>")
                                     << QStringLiteral("Command code \"01000\"") + code;
        QTest::newRow("three digits") << QByteArray("<Commands><Command code=\"100\"/></Commands>")
                                      << QStringLiteral("Command code \"100\"") + code;
        QTest::newRow("not hexadecimal") << QByteArray("<Commands><Command code=\"0G00\"/></Commands>")
                                         << QStringLiteral("Command code \"0G00\"") + code;
        // Of the 100 digits the message repeats 40, followed by dots.
        QTest::newRow("long text is cut short")
            << QByteArray("<Commands><Command code=\"" + QByteArray(100, '0') + "\"/></Commands>")
            << QStringLiteral("Command code \"") + QString(40, QLatin1Char('0')) + QStringLiteral("...\"") + code;
        QTest::newRow("divider not a number")
            << QByteArray("<Commands><Command code=\"0101\" divider=\"ten\"/></Commands>")
            << "Command divider \"ten\" is not a number";
        // Qt's text conversion accepts "inf" as a number, so a successful conversion is not enough
        // and the divider has to be finite as well.
        QTest::newRow("divider not finite")
            << QByteArray("<Commands><Command code=\"0101\" divider=\"inf\"/></Commands>")
            << "Command divider \"inf\" is not a number";
        // Codes are not trimmed: one trailing blank makes five characters and is refused.
        QTest::newRow("set value with a blank")
            << QByteArray("<ParamControls><Param min=\"0100\" max=\"0100\" value=\"0100 \">F</Param></ParamControls>")
            << QStringLiteral("Param value \"0100 \"") + code;
        // This text has four characters and a hexadecimal conversion would accept its prefix, but
        // x is not a hexadecimal digit. The check has to look at the characters and not at whether
        // a number comes out.
        QTest::newRow("measured value")
            << QByteArray("<ParamControls><Param real=\"0x10\">T</Param></ParamControls>") << QStringLiteral("Param real \"0x10\"") + code;
        // Empty is not the same as absent: a Limit without the attribute is just left out, as
        // absentOptionalCodesAreNoFault shows.
        QTest::newRow("empty limit code")
            << QByteArray("<Limits><Limit limitCode=\"\" minValue=\"1\" maxValue=\"2\">L</Limit></Limits>")
            << QStringLiteral("Limit limitCode \"\"") + code;
        // The line feed follows four valid digits. In many regular expressions $ also matches
        // before a final line feed, so the check has to cover the whole text.
        QTest::newRow("limit bound with a line feed")
            << QByteArray("<Limits><Limit limitCode=\"0100\" minCode=\"0100&#10;\" maxValue=\"2\">L</Limit></Limits>")
            << QStringLiteral("Limit minCode \"0100\\n\"") + code;
        QTest::newRow("calibration code")
            << QByteArray("<CalibrationKoefs><Calibrate code=\"06000\" min=\"1\" max=\"2\">C</Calibrate></CalibrationKoefs>")
            << QStringLiteral("Calibrate code \"06000\"") + code;
        // The third character is the letter O and not a zero.
        QTest::newRow("LED rule code")
            << QByteArray("<Leds><Led label=\"A\"><LedMask code=\"07O1\" mask=\"1\"/></Led></Leds>")
            << QStringLiteral("LedMask code \"07O1\"") + code;
        QTest::newRow("option code")
            << QByteArray("<BinaryOptions><CheckBox code=\"P0700\" onCommand=\"0001\" offCommand=\"0000\">X</CheckBox>"
                          "</BinaryOptions>")
            << QStringLiteral("CheckBox code \"P0700\"") + code;
        // For a CheckBox, and likewise for a Button, the values are required: an absent one stops
        // the load, where a Param or LedMask without a code would only be left out.
        QTest::newRow("option without code")
            << QByteArray("<BinaryOptions><CheckBox onCommand=\"0001\" offCommand=\"0000\">X</CheckBox></BinaryOptions>")
            << "CheckBox has no code (a register code of four hexadecimal digits)";
        // Values are not padded: "1" is refused although it would convert to the same number as
        // "0001".
        QTest::newRow("option value of one digit")
            << QByteArray("<BinaryOptions><CheckBox code=\"0800\" onCommand=\"1\" offCommand=\"0000\">X</CheckBox>"
                          "</BinaryOptions>")
            << QStringLiteral("CheckBox onCommand \"1\"") + value;
        QTest::newRow("option without off value")
            << QByteArray("<BinaryOptions><CheckBox code=\"0800\" onCommand=\"0001\">X</CheckBox></BinaryOptions>")
            << "CheckBox has no offCommand (a value of four hexadecimal digits)";
        QTest::newRow("button value carrying a second request")
            << QByteArray("<Buttons><Button name=\"laser\" code=\"0700\" onCommand=\"0008&#13;P0A1A 0008\""
                          " offCommand=\"0010\"/></Buttons>")
            << QStringLiteral("Button onCommand \"0008\\rP0A1A 0008\"") + value;
        QTest::newRow("button code with a value")
            << QByteArray("<Buttons><Button name=\"laser\" code=\"0700 0008\" onCommand=\"0008\" offCommand=\"0010\"/>"
                          "</Buttons>")
            << QStringLiteral("Button code \"0700 0008\"") + code;
        QTest::newRow("button without off value")
            << QByteArray("<Buttons><Button name=\"laser\" code=\"0700\" onCommand=\"0008\"/></Buttons>")
            << "Button has no offCommand (a value of four hexadecimal digits)";
    }
    void codesAndValuesAreChecked()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, error);

        // The element in question is on line 4.
        writeFile(deviceFile("<Commands><Command code=\"0100\"/><Command code=\"0700\"/></Commands>\n" + section
                             + "\n<Buttons><Button name=\"tec\" code=\"0A1A\" onCommand=\"0008\" offCommand=\"0010\"/>"
                               "</Buttons>"));
        Harness h;
        h.parseDevice();
        // The model is not loaded (no end signal), and nothing after the
        // fault was read.
        QCOMPARE(h.events, QStringList{QStringLiteral("error: Error in config at line (4): ") + error});
        QCOMPARE(h.device.commands.keys(), (QStringList{QStringLiteral("0100"), QStringLiteral("0700")}));
        QVERIFY(!h.device.hasTecButton);
        QVERIFY(h.device.limits.isEmpty() && h.device.calibrations.isEmpty() && h.device.checkBoxes.isEmpty());
    }

    void deviceIdIsChecked_data()
    {
        QTest::addColumn<QByteArray>("id");
        // The model list is more lenient: commonConfigLists expects a CIDD with five digits to be
        // cut to 16 bits. For the Device itself, whose ID selects the registers to use, the load
        // stops instead.
        QTest::newRow("five digits") << QByteArray("10A1B");
        QTest::newRow("three digits") << QByteArray("A1B");
        QTest::newRow("not hexadecimal") << QByteArray("0A1G");
        QTest::newRow("empty") << QByteArray("");
    }
    void deviceIdIsChecked()
    {
        QFETCH(QByteArray, id);
        // Read as 16 bits, "10A1B" would have matched 0A1B.
        writeFile("<Config>\n<Device id=\"" + id + "\" name=\"Wrong\"><Commands><Command code=\"0100\"/>"
                  "</Commands></Device>\n<Device id=\"0A1B\" name=\"Board\"/>\n</Config>\n");
        Harness h;
        h.parseDevice(0x0A1B);
        QCOMPARE(h.events, QStringList{QStringLiteral("error: Error in config at line (2): Device id \"%1\" is not "
                                                      "four hexadecimal digits")
                                           .arg(QString::fromLatin1(id))});
        QVERIFY(h.device.name.isEmpty());
        QVERIFY(h.device.commands.isEmpty());
    }

    void absentOptionalCodesAreNoFault()
    {
        writeFile(deviceFile("<Commands><Command code=\"0100\"/></Commands>"
                             "<ParamControls><Param>Nothing</Param></ParamControls>"
                             "<Limits><Limit minValue=\"1\" maxValue=\"2\">No register</Limit></Limits>"
                             "<Leds><Led label=\"A\"><LedMask mask=\"1\"/></Led></Leds>"
                             "<CalibrationKoefs><Calibrate min=\"1\" max=\"2\">C</Calibrate></CalibrationKoefs>"));
        Harness h;
        h.parseDevice();
        // Only the Calibrate is logged; the Param, the Limit and the LedMask go without a message.
        // All sections are joined without a line feed, so the line is 3.
        QCOMPARE(h.events, (QStringList{info + QStringLiteral("Incorrect calibrate tag. Line 3 : "), QStringLiteral("device end: true")}));
        QVERIFY(h.device.limits.isEmpty());
        QCOMPARE(h.device.leds.size(), 1);
        QVERIFY(h.device.leds[0].masks.isEmpty());
    }

    // Lower-case letters are hex digits too, and the send path upper-cases
    // every request; only the replies' upper-case codes miss such a register,
    // so the log says so.
    void lowerCaseCodesAreReadAndNoted()
    {
        writeFile(deviceFile("<Commands>\n<Command code=\"0a1a\"/>\n</Commands>"
                             "<ParamControls><Param real=\"0a1a\">T</Param></ParamControls>"
                             "<Buttons><Button name=\"tec\" code=\"0a1a\" onCommand=\"000a\" offCommand=\"0010\"/></Buttons>"));
        Harness h;
        h.parseDevice();
        // The note appears once, for the Command that declares the register. The Param and the
        // Button use the same code and add nothing.
        QCOMPARE(h.events, (QStringList{info + QStringLiteral("Register code 0a1a at line 4 has lower-case letters: the board's "
                                                              "replies name it in upper case and will not reach it."),
                                        QStringLiteral("device end: true")}));
        // The key keeps the spelling of the file. If it were put in upper case here, the Param
        // below, which is looked up by exact text, would no longer find it.
        QCOMPARE(h.device.commands.keys(), QStringList{QStringLiteral("0a1a")});
        QCOMPARE(h.device.parameters.size(), 1);
        // Values in lower case are taken as they are, without a note.
        QCOMPARE(h.device.buttons.value(QStringLiteral("tec")).onCommand, QStringLiteral("000a"));
    }

    void readerIsReusable()
    {
        // A broken parse leaves nothing behind that spoils the next one.
        writeFile("<Config><CommonIDDevices><CIDD id=\"1\">A<b/></CIDD>");
        Harness h;
        h.parseCommon();
        // Both kinds of parse run into the broken file, so state left behind by either of them
        // would show in the parse that follows.
        h.parseDevice();
        writeFile(deviceFile("<Commands><Command code=\"0100\"/></Commands>"));
        // Drops the errors of the broken parses, so that the list below holds the events of the
        // last parse alone.
        h.events.clear();
        h.parseDevice();
        QCOMPARE(h.events, QStringList{QStringLiteral("device end: true")});
        QCOMPARE(h.device.commands.keys(), QStringList{QStringLiteral("0100")});
    }
};

// A core application is enough: QColor is a plain value class and needs no GUI application.
QTEST_GUILESS_MAIN(tst_XmlReader)
#include "tst_xmlreader.moc"
