/*
 * Tests what the main window builds from a model's description and what the resulting controls
 * send: parameter forms, option boxes, LEDs, limit and calibration menus, dialogs and the laser
 * and TEC buttons. Two extra models are spliced into the configuration before each test, so that
 * cases the sample models don't give can be loaded too. A test either loads a description straight
 * into a window, or connects the window to a virtual board, stops polling, works the controls and
 * reads back the requests the board received. In the second kind settle() has to come before the
 * requests are compared, since writes are queued and go out later. The fixture, the application
 * settings and the cfgs folder outlive a single test, so init() and cleanup() bring them back to a
 * known state.
 */
#include "controls/theme.h"
#include "protocol/protocol.h"
#include "config/command.h"
#include "config/devicelimit.h"
#include "controls/bitslayout.h"
#include "controls/calibratedialog.h"
#include "controls/changelimitsdialog.h"
#include "controls/parametercontroller.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QSlider>
#include <QTextBlock>
#include <QtTest>

namespace {
// Two extra models beside the sample ones: one without parameter controls
// (but with everything else), and one whose temperature limit has divider 10
// and a negative range, and whose option register is written in lower case.
const char extraModels[] = R"xml(
    <Device id="0D01" name="Bare board" stopCommandDelayMs="900">
        <Commands>
            <Command code="0504" divider="10" interval="10" unit="(deg)" isSigned="1" isTemperature="1"/>
            <Command code="0600" divider="100" interval="10" unit="%"/>
            <Command code="0700" interval="1"/>
            <Command code="0701" interval="1"/>
            <Command code="0800" interval="1"/>
            <Command code="0A1A" interval="1"/>
        </Commands>
        <Limits>
            <Limit limitCode="0504" minValue="-20.0" maxValue="60.0">Cold limit</Limit>
        </Limits>
        <CalibrationKoefs>
            <Calibrate code="0600" min="95" max="105">Coefficient</Calibrate>
        </CalibrationKoefs>
        <Leds>
            <Led label="Interlock"><LedMask code="0701" mask="0001" maskColor="#ff0000">Interlock is open</LedMask></Led>
        </Leds>
        <BinaryOptions>
            <CheckBox code="0800" mask="0001" onCommand="0001" offCommand="0000">External modulation</CheckBox>
        </BinaryOptions>
        <Buttons>
            <Button name="laser" code="0700" onCommand="0008" offCommand="0010"/>
            <Button name="tec" code="0A1A" onCommand="0008" offCommand="0010"/>
        </Buttons>
    </Device>
    <Device id="0D02" name="Cold board" stopCommandDelayMs="900">
        <Commands>
            <Command code="0503" divider="10" interval="1" unit="(deg)" isSigned="1" isTemperature="1"/>
            <Command code="0504" divider="10" interval="10" unit="(deg)" isSigned="1" isTemperature="1"/>
            <Command code="0700" interval="1"/>
            <Command code="0a1a" interval="1"/>
        </Commands>
        <ParamControls>
            <Param real="0503">Temperature</Param>
        </ParamControls>
        <Limits>
            <Limit limitCode="0504" minValue="-20.0" maxValue="60.0">Cold limit</Limit>
        </Limits>
        <BinaryOptions>
            <CheckBox code="0a1a" mask="0001" onCommand="0001" offCommand="0000">Fan</CheckBox>
            <CheckBox code="0a1a" mask="0004" onCommand="0004" offCommand="0000">Pump</CheckBox>
        </BinaryOptions>
    </Device>
)xml";

// The model list entries of the two extra models.
const char extraEntries[] = R"xml(
        <CIDD id="0D01">Bare board</CIDD>
        <CIDD id="0D02">Cold board</CIDD>
)xml";

// Ties the name a model is picked by to the id its description must load under. load() checks
// both, so a list entry that leads to the wrong description fails there and not in some later
// check of the panel.
struct Model
{
    const char *name;
    quint16 id;
};
constexpr Model ldd1500{"LDD-1500 TEC", 0x0A1B};
constexpr Model tec300{"TEC-300", 0x0B02};
// The names and ids of these two must agree with both extraEntries and the Device elements in
// extraModels. For example 0x0D01 stands there as id="0D01", once in the model list and once on
// the description.
constexpr Model bareBoard{"Bare board", 0x0D01};
constexpr Model coldBoard{"Cold board", 0x0D02};

using ConsoleLine = MainWindowFixture::ConsoleLine;
} // namespace

// Holds one fixture for the whole run and gives the tests short names for what it offers. A test
// calls makeWindow() or makeWindowOnBoard() before it touches the session, the device or the
// widgets. Pointers to controllers and menu entries belong to the loaded description and have to
// be fetched again after another load().
class tst_Panel : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    MainWindow &makeWindow() { return f.make(); }
    BoardFixture &board() { return f.board(); }
    DeviceSession &session() { return f.session(); }
    // A model's description loaded as when the operator picks it, and its
    // panel built.
    bool load(const Model &model)
    {
        // The order matters: the configuration and the model id are looked at only once the
        // selection has succeeded. A false result therefore covers a refused name, a description
        // that did not load and one loaded under another id.
        return session().selectModel(QLatin1String(model.name)) && session().isConfigLoaded()
            && session().modelId() == model.id;
    }
    // A window connected to a virtual board that says it is the model,
    // with its description loaded and polling stopped by the operator; the
    // board's requests start empty, so that it sees only what the panel sends.
    bool makeWindowOnBoard(const Model &model)
    {
        if (!f.startBoard())
            return false;
        // The profile is taken as a copy, changed and handed back whole, so the board's other
        // settings stay as they were. It has to happen before the connect button is clicked,
        // because the description that gets loaded depends on the id the board reports.
        BoardProfile profile = board().board().profile();
        profile.deviceId = model.id;
        board().board().setProfile(profile);
        makeWindow().show();
        // The spy is set up before the click, so the signal is caught even if it comes at once.
        // After the wait the model id is compared as well, since the signal alone does not tell
        // which description was loaded.
        QSignalSpy loaded(&session(), &DeviceSession::descriptionLoaded);
        if (!loaded.isValid())
            return false;
        f.click("comPortConnectButton");
        if (!loaded.wait(10000) || session().modelId() != model.id)
            return false;
        // Polling runs after connecting, and this click turns it off, which the next check
        // confirms. If it stayed on, poll requests would mix with those the panel sends.
        f.click("consoleStartStopButton");
        if (session().isAutosendEnabled() || !settle())
            return false;
        // The order is stop polling, settle, then clear. Requests still queued when polling stops
        // are thereby received first and thrown away here; clearing earlier would let them turn up
        // among those of the test.
        board().board().clearRequests();
        return true;
    }
    // Requests the board received that write something.
    QStringList writesSeen()
    {
        // Request texts start with P for a write and J for a read, as in "P0504 00FA" and "J0100".
        // The filter keeps the order of arrival, which the tests compare along with the contents.
        return board().requestTexts().filter(QRegularExpression(QStringLiteral("^P")));
    }
    // Waits until everything queued so far has reached the board: a read
    // goes behind every queued write.
    bool settle()
    {
        // Counting first keeps earlier reads of the same register from ending the wait. If the
        // board has already seen two J0100 requests, the wait ends at the third. It shows that the
        // request has arrived, and gives false after ten seconds without it.
        const int before = board().requestTexts().count(QStringLiteral("J0100"));
        session().sendDataToPort(QStringLiteral("J0100"));
        return QTest::qWaitFor([&] { return board().requestTexts().count(QStringLiteral("J0100")) > before; },
                               10000);
    }
    template<typename T>
    T *child(const char *name) { return f.child<T>(name); }
    const device_t &device() { return f.device(); }
    const QList<ParameterController *> &controllers() { return f.controllers(); }
    ParameterController *controller(const QString &title)
    {
        // Goes through the controllers of the loaded description and compares the full title, so
        // the result does not depend on how wide the form is. With no match it warns and returns
        // null; most tests use the result directly, so a wrong title shows up as that warning just
        // before the failure.
        for (ParameterController *c : controllers()) {
            auto *label = c->getBigWidget()->findChild<QLabel *>(QStringLiteral("titleLabel"));
            // The label may show the title elided; its tip has all of it.
            if (label && label->toolTip() == title)
                return c;
        }
        qWarning("no controller %s", qPrintable(title));
        return nullptr;
    }
    QList<ConsoleLine> console() { return f.consoleLines(); }
    QStringList consoleErrors() { return f.consoleErrors(); }
    QStringList menuEntries(const char *name)
    {
        QStringList texts;
        for (QAction *a : child<QMenu>(name)->actions())
            texts << a->text();
        return texts;
    }
    // Returns the first entry with exactly this text, or null after a warning. The entry lasts as
    // long as the menu is not rebuilt, so it is looked up after the description has been loaded.
    QAction *menuEntry(const char *menu, const QString &text)
    {
        for (QAction *a : child<QMenu>(menu)->actions()) {
            if (a->text() == text)
                return a;
        }
        qWarning("no entry %s", qPrintable(text));
        return nullptr;
    }
    QList<QCheckBox *> optionBoxes()
    {
        QList<QCheckBox *> boxes;
        // A box without a layout gives an empty list, which is how the tests see a model without
        // options.
        if (QLayout *layout = child<QGroupBox>("specialParamBox")->layout()) {
            for (int i = 0; i < layout->count(); ++i) {
                // Layout items without a widget, such as spacers, give a null pointer here and are
                // passed over, as are widgets of other types. The list follows the layout's order,
                // so at(0) is the first option placed in the box.
                if (auto *box = qobject_cast<QCheckBox *>(layout->itemAt(i)->widget()))
                    boxes << box;
            }
        }
        return boxes;
    }
    static QByteArray fileContents(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened and an empty one both give an empty array. Tests that need
        // to tell them apart ask QFile::exists() as well.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Edits the configuration in the current directory, so DDBconfig.xml has to be there already.
    // QVERIFY records a failure and returns from this function alone.
    static void addExtraModels()
    {
        QFile file(QStringLiteral("DDBconfig.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray xml = file.readAll();
        file.close();
        // The descriptions go in just before the closing tag of the document. The place for the
        // list entries is looked up after this insertion, so the found position is right whichever
        // of the two sections comes first.
        const int end = xml.lastIndexOf("</Config>");
        QVERIFY(end > 0);
        xml.insert(end, extraModels);
        const int listEnd = xml.indexOf("</CommonIDDevices>");
        QVERIFY(listEnd > 0);
        xml.insert(listEnd, extraEntries);
        // The file is reopened with Truncate and written in full from the changed copy in memory.
        // That is why the reading handle is closed first.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
    }

private slots:
    void initTestCase()
    {
        QApplication::setFont(appFont);
        // Numbers on the forms in a known notation.
        systemLocale = QLocale::c();
        // The default applies to QLocale objects created afterwards, so it is set once before the
        // first window exists. Expected texts such as "max=45.00" rely on the point as decimal
        // separator.
        QLocale::setDefault(QLocale::c());
    }
    void init()
    {
        QVERIFY(f.init());
        addExtraModels();
        // Both removals are needed. The first clears a folder of saved option states, the second a
        // plain file of that name, which checkboxFileThatCannotBeWritten() leaves behind. Either
        // leftover would change what the next test finds when it loads a description.
        QDir(QStringLiteral("cfgs")).removeRecursively();
        QFile::remove(QStringLiteral("cfgs"));
    }
    void cleanup() { f.cleanup(); }

    // ---- Placement ---------------------------------------------------------

    void placementOfTheFullPanel()
    {
        MainWindow &w = makeWindow();
        // isVisible() is true only if the parents are shown too, so the window has to be on screen
        // for the checks below. isHidden() looks at the widget's own state and would work without
        // it.
        w.show();
        QVERIFY(load(ldd1500));

        auto *grid = qobject_cast<QGridLayout *>(child<QGroupBox>("parametersGroupBox")->layout());
        QVERIFY(grid);
        auto *texts = qobject_cast<QGridLayout *>(child<QGroupBox>("actualParameters")->layout());
        QVERIFY(texts);
        // The order here is the expected order of the forms, and the index gives their places. The
        // big forms fill row 0 from left to right, the compact ones share that grid from row 1
        // down, and the text lines have a grid of their own. For TEC temperature, index 3, that
        // makes column 3 of row 0, row 4 and row 3.
        const QStringList titles{QStringLiteral("Frequency"), QStringLiteral("Duration"), QStringLiteral("Current"), QStringLiteral("TEC temperature")};
        QCOMPARE(controllers().size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            ParameterController *c = controller(titles.at(i));
            QVERIFY(c);
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(grid->indexOf(c->getBigWidget()), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QPoint(column, row), QPoint(i, 0));
            grid->getItemPosition(grid->indexOf(c->getCompactWidget()), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QPoint(column, row), QPoint(0, i + 1));
            texts->getItemPosition(texts->indexOf(c->getTextWidget()), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QPoint(column, row), QPoint(0, i));
            // Big view: only the big forms show.
            QTRY_VERIFY_WITH_TIMEOUT(c->getBigWidget()->isVisible(), TestSupport::eventWaitMs);
            QVERIFY(c->getCompactWidget()->isHidden());
            QVERIFY(c->getTextWidget()->isHidden());
        }
        // Without a measured value the big form's headline reads "Set".
        QCOMPARE(controller(QStringLiteral("Duration"))->getBigWidget()->findChild<QLabel *>(QStringLiteral("typeLabel"))->text(), QStringLiteral("Set"));
        QCOMPARE(controller(QStringLiteral("Current"))->getBigWidget()->findChild<QLabel *>(QStringLiteral("typeLabel"))->text(), QStringLiteral("Real"));

        const QList<QCheckBox *> boxes = optionBoxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0)->text(), QStringLiteral("External modulation"));
        QCOMPARE(boxes.at(1)->text(), QStringLiteral("Soft start"));
        QVERIFY(boxes.at(0)->styleSheet().contains(QStringLiteral("color: #fff")));

        BitsLayout *leds = MainWindowProbe::bits(w);
        QStringList labels;
        for (int i = 0; i < leds->count(); ++i)
            labels << leds->name(i);
        QCOMPARE(labels, (QStringList{QStringLiteral("Link"), QStringLiteral("Interlock"), QStringLiteral("Overheat"), QStringLiteral("I-limit"), QStringLiteral("TEC fault"), QStringLiteral("TEC"), QStringLiteral("Laser")}));
        // Nothing has been heard from a board: the states are not known.
        QCOMPARE(leds->label(1)->text(), QStringLiteral("Interlock"));
        // The numbers are positions in the list of names checked above: 5 is TEC and 6 is Laser.
        // The name stays plain while the label adds the state, so lookups by name go on working
        // when the shown text changes.
        QCOMPARE(leds->label(5)->text(), QStringLiteral("TEC: unknown"));
        QCOMPARE(leds->label(6)->text(), QStringLiteral("Laser: unknown"));

        QCOMPARE(menuEntries("menuLimits"), (QStringList{QStringLiteral("Current limit"), QStringLiteral("TEC max temperature")}));
        QCOMPARE(menuEntries("menuCalibrate"), (QStringList{QStringLiteral("Current coefficient"), QStringLiteral("Temperature coefficient")}));
        // A menu itself is visible only while it is popped up. Whether it is offered in the menu
        // bar is a matter of its menuAction(), so that is what gets checked.
        QVERIFY(child<QMenu>("menuLimits")->menuAction()->isVisible());
        QVERIFY(child<QMenu>("menuLimits")->isEnabled());

        QCOMPARE(child<QLabel>("devNameLabel")->text(), QStringLiteral("LDD-1500 TEC"));
        QVERIFY(child<QLabel>("devNameLabel")->isVisible());
        QVERIFY(child<QPushButton>("devAboutButton")->isVisible());
        QVERIFY(child<QPushButton>("laserButton")->isVisible());
        QVERIFY(child<QPushButton>("tecButton")->isVisible());

        // The text forms of a display-only model are its whole panel.
        QVERIFY(load(tec300));
        // Loading a second model into the same window replaces the four controllers by three. The
        // checks that follow also show that the options, the calibration menu and the laser button
        // of the first model do not linger.
        QCOMPARE(controllers().size(), 3);
        for (ParameterController *c : controllers()) {
            QTRY_VERIFY_WITH_TIMEOUT(c->getTextWidget()->isVisible(), TestSupport::eventWaitMs);
            QCOMPARE(c->getTextWidget()->parentWidget(), child<QWidget>("actualParameters"));
            QVERIFY(!c->getBigWidget()->isVisible());
        }
        QVERIFY(optionBoxes().isEmpty());
        QCOMPARE(menuEntries("menuLimits"), QStringList{QStringLiteral("TEC max temperature")});
        QVERIFY(!child<QMenu>("menuCalibrate")->menuAction()->isVisible());
        QVERIFY(child<QPushButton>("laserButton")->isHidden());
        QVERIFY(child<QPushButton>("tecButton")->isVisible());
    }

    // The description has limits, a calibration, an LED and an option but no ParamControls
    // element, and without that none of the four gets onto the panel. The name and the buttons do
    // not depend on it.
    void descriptionWithoutParametersGetsOnlyNameAndButtons()
    {
        MainWindow &w = makeWindow();
        w.show();
        // A model with a full panel first: nothing of it may stay.
        QVERIFY(load(ldd1500));
        QVERIFY(load(bareBoard));

        // The one indicator left is Link, which no description has to supply. The Interlock LED
        // that this model describes is not built.
        QCOMPARE(MainWindowProbe::bits(w)->count(), 1);
        QCOMPARE(MainWindowProbe::bits(w)->label(0)->text(), QStringLiteral("Link"));
        QVERIFY(optionBoxes().isEmpty());
        QVERIFY(!child<QMenu>("menuLimits")->menuAction()->isVisible());
        QVERIFY(!child<QMenu>("menuCalibrate")->menuAction()->isVisible());
        QVERIFY(menuEntries("menuLimits").isEmpty());
        QVERIFY(menuEntries("menuCalibrate").isEmpty());

        QCOMPARE(child<QLabel>("devNameLabel")->text(), QStringLiteral("Bare board"));
        QVERIFY(child<QLabel>("devNameLabel")->isVisible());
        QVERIFY(child<QPushButton>("devAboutButton")->isVisible());
        QVERIFY(child<QPushButton>("laserButton")->isVisible());
        QVERIFY(child<QPushButton>("tecButton")->isVisible());
        // The old forms are gone with their controllers.
        QTRY_COMPARE_WITH_TIMEOUT(child<QGroupBox>("parametersGroupBox")->findChildren<QWidget *>(QStringLiteral("parameterForm")).size(), 0, TestSupport::eventWaitMs);
        // The retrying form lets the event loop run between attempts. Forms whose deletion is
        // deferred are still found as children until then, so a plain comparison could fail too
        // early.
        QTRY_COMPARE_WITH_TIMEOUT(child<QGroupBox>("actualParameters")->findChildren<QWidget *>(QStringLiteral("parameterForm")).size(), 0, TestSupport::eventWaitMs);
    }

    // ---- LEDs --------------------------------------------------------------

    void ledsColouredFromRegisterValues()
    {
        MainWindow &w = makeWindow();
        QVERIFY(load(ldd1500));
        BitsLayout *leds = MainWindowProbe::bits(w);
        // Looks the indicator up by name and then asks for its colour by position, so the checks
        // don't depend on the order of the LEDs.
        const auto colorOf = [leds](const char *label) { return leds->color(leds->getElementId(QLatin1String(label))); };
        const QColor off(QStringLiteral("#171717"));

        // 0x0003 has bits 0 and 1 set, which light Interlock and Overheat, while the other two
        // indicators of this register stay off. No board is needed, as the value goes straight
        // into the session.
        session().setLedState(QStringLiteral("0701"), 0x0003);
        QCOMPARE(colorOf("Interlock"), QColor(Qt::red));
        QCOMPARE(colorOf("Overheat"), QColor(Qt::red));
        QCOMPARE(colorOf("I-limit"), off);
        QCOMPARE(colorOf("TEC fault"), off);
        QVERIFY(leds->label(leds->getElementId(QStringLiteral("Overheat")))->styleSheet().contains(QStringLiteral("border-top: 2px solid #ff0000")));
        // The second lit indicator repeats the first one's message.
        QCOMPARE(consoleErrors(), (QStringList{QStringLiteral("Interlock is open"), QStringLiteral("Interlock is open + Over-temperature")}));

        // Another register leaves these alone; its own indicator follows it.
        session().setLedState(QStringLiteral("0700"), 0x0002);
        QCOMPARE(colorOf("Interlock"), QColor(Qt::red));
        QCOMPARE(colorOf("Laser"), QColor(Qt::green));
        // The count is still two: a lit Laser indicator is a state and adds no error line.
        QCOMPARE(consoleErrors().size(), 2);

        // 0x0004 clears bits 0 and 1 and sets bit 2, so one value has to switch two indicators off
        // and a third one on. An indicator that could only be lit, not cleared, would fail here.
        session().setLedState(QStringLiteral("0701"), 0x0004);
        QCOMPARE(colorOf("Interlock"), off);
        QCOMPARE(colorOf("Overheat"), off);
        QCOMPARE(colorOf("I-limit"), QColor(Qt::yellow));
        QCOMPARE(consoleErrors().last(), QStringLiteral("Current limit reached"));
        QCOMPARE(colorOf("Link"), off);
    }

    // ---- Dialogs -----------------------------------------------------------

    void dialogWritesReachTheBoard()
    {
        QVERIFY(makeWindowOnBoard(coldBoard));
        MainWindow &w = f.window();
        device().commands.value(QStringLiteral("0504"))->setRawValue(300); // 30.0 °C

        // In Fahrenheit: 77.0 °F is 25.0 °C, raw 250 with divider 10.
        child<QAction>("actionTemperature_in_F")->trigger();
        // The entry and the spin box found below serve for three openings of the dialog, with the
        // unit switched in between. Changing the unit must therefore not rebuild the menu or the
        // dialog's widgets.
        QAction *entry = menuEntry("menuLimits", QStringLiteral("Cold limit"));
        QVERIFY(entry);
        entry->trigger();
        ChangeLimitsDialog *limits = MainWindowProbe::limitsDialog(w);
        QVERIFY(limits->isVisible());
        auto *spin = limits->findChild<QDoubleSpinBox *>(QStringLiteral("valueSpinBox"));
        // The dialog opens with the register's present value in the chosen unit: raw 300 is 30.0
        // °C, and 30 × 1.8 + 32 gives 86.0.
        QCOMPARE(spin->value(), 86.0);
        spin->setValue(77.0);
        limits->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QVERIFY(limits->isHidden());

        // In Celsius, a value below zero goes out in two's complement.
        child<QAction>("actionTemperature_in_C")->trigger();
        entry->trigger();
        // -1.0 with divider 10 is raw -10, and 65536 - 10 is 65526, or FFF6. The unit was switched
        // back to Celsius beforehand, so this entry is not converted.
        spin->setValue(-1.0);
        limits->findChild<QPushButton *>(QStringLiteral("okButton"))->click();

        // Cancel sends nothing.
        entry->trigger();
        limits->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();

        QVERIFY(settle());
        // Comparing the whole list also proves the cancelled third opening, because one more write
        // would make it longer.
        QCOMPARE(writesSeen(), (QStringList{QStringLiteral("P0504 00FA"), QStringLiteral("P0504 FFF6")}));
        QCOMPARE(board().board().registerValue(QStringLiteral("0504")), quint16(0xFFF6));
    }

    void calibrationFromTheMenuReachesTheBoard()
    {
        QVERIFY(makeWindowOnBoard(ldd1500));
        MainWindow &w = f.window();
        device().commands.value(QStringLiteral("0600"))->setRawValue(10000);

        QAction *entry = menuEntry("menuCalibrate", QStringLiteral("Current coefficient"));
        QVERIFY(entry);
        entry->trigger();
        CalibrateDialog *dialog = MainWindowProbe::calibrateDialog(w);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Current coefficient"));
        auto *slider = dialog->findChild<QSlider *>(QStringLiteral("valueSlider"));
        // The slider works in raw register values, without the divider: it starts at the 10000
        // stored above. The 10125 set next goes out unchanged as hexadecimal 278D.
        QCOMPARE(slider->value(), 10000);
        slider->setValue(10125);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(settle());
        QCOMPARE(writesSeen(), QStringList{QStringLiteral("P0600 278D")});
        QCOMPARE(board().board().registerValue(QStringLiteral("0600")), quint16(10125));
    }

    void dialogOpenWhileTheDescriptionIsReloaded()
    {
        MainWindow &w = makeWindow();
        QVERIFY(load(ldd1500));
        ChangeLimitsDialog *limits = MainWindowProbe::limitsDialog(w);
        CalibrateDialog *calibrate = MainWindowProbe::calibrateDialog(w);
        // The spies listen to the dialogs themselves, so no board is needed to tell whether
        // something was sent. They are created before the first dialog opens and count through
        // both reloads.
        QSignalSpy limitSent(limits, &ChangeLimitsDialog::sendData);
        QSignalSpy calibrationSent(calibrate, &CalibrateDialog::sendData);
        QVERIFY(limitSent.isValid() && calibrationSent.isValid());

        menuEntry("menuLimits", QStringLiteral("Current limit"))->trigger();
        QVERIFY(limits->isVisible());
        QVERIFY(load(ldd1500)); // the board asked for a reload
        QVERIFY(limits->isHidden());
        // OK of the stale dialog reaches nothing of the old description.
        limits->saveResult();
        QCOMPARE(limitSent.count(), 0);

        menuEntry("menuCalibrate", QStringLiteral("Current coefficient"))->trigger();
        QVERIFY(calibrate->isVisible());
        QVERIFY(load(tec300)); // another model picked
        QVERIFY(calibrate->isHidden());
        // click() works on a hidden button too, so this stands for an OK that comes after the
        // description has been replaced.
        calibrate->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(calibrationSent.count(), 0);
    }

    // ---- Buttons and options -----------------------------------------------

    void laserAndTecButtonsSendTheirCommands()
    {
        QVERIFY(makeWindowOnBoard(ldd1500));
        auto *laser = child<QPushButton>("laserButton");
        auto *tec = child<QPushButton>("tecButton");
        QVERIFY(!laser->isChecked());

        // The three clicks follow one another without a wait, so that they meet in the send queue.
        // Waiting between them would hide the rule under test, that switching the laser off
        // overtakes what is still queued.
        laser->click(); // on
        tec->click();   // on
        laser->click(); // off
        QVERIFY(settle());
        // The laser's off goes ahead of the TEC's switch-on waiting for the
        // link; the laser's switch-on went out before it (the link was
        // idle), or not at all (it was still waiting: the off overrides it).
        const QStringList writes = writesSeen();
        QVERIFY2(writes == (QStringList{QStringLiteral("P0700 0010"), QStringLiteral("P0A1A 0008")})
                     || writes == (QStringList{QStringLiteral("P0700 0008"), QStringLiteral("P0700 0010"), QStringLiteral("P0A1A 0008")}),
                 qPrintable(writes.join(QLatin1Char(' '))));
        // The board runs the TEC now, not the laser.
        QCOMPARE(board().board().registerValue(QStringLiteral("0A1A")) & 0x2, 0x2);
        QCOMPARE(board().board().registerValue(QStringLiteral("0700")) & 0x2, 0);
    }

    void optionsOnOneRegister()
    {
        QVERIFY(makeWindowOnBoard(ldd1500));
        MainWindow &w = f.window();
        const QList<QCheckBox *> boxes = optionBoxes();
        QCOMPARE(boxes.size(), 2);

        // Traced on the register: 0101 sets bit 0, 0404 sets bit 2, and 0100 clears bit 0 again.
        // What remains is 4.
        boxes.at(0)->click();
        boxes.at(1)->click();
        boxes.at(0)->click();
        QVERIFY(settle());
        // Each option's own command: the high byte names its bit, so the
        // other option's bit stays as it is on the board.
        QCOMPARE(writesSeen(), (QStringList{QStringLiteral("P0800 0101"), QStringLiteral("P0800 0404"), QStringLiteral("P0800 0100")}));
        QCOMPARE(board().board().registerValue(QStringLiteral("0800")), quint16(4));

        // By text, ignoring case; the box's state decides the command.
        session().options()->sendOptionState(QStringLiteral("SOFT START"));
        // An unknown text sends nothing. mid(3) skips the writes of the three clicks, so exactly
        // one more is expected; it is 0404 since the Soft start box is still ticked.
        session().options()->sendOptionState(QStringLiteral("no such option"));
        QVERIFY(settle());
        QCOMPARE(writesSeen().mid(3), QStringList{QStringLiteral("P0800 0404")});

        // The clicks have the option states saved once their register has
        // been read back from the board: the laser state word does not do it.
        const QString saved = QStringLiteral("cfgs/checkboxes_a1b.cfg");
        QVERIFY(!QFile::exists(saved));
        session().readRegister(laserStateCode);
        QVERIFY(settle());
        QVERIFY(!QFile::exists(saved));
        session().readRegister(QStringLiteral("0800"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), 10000);
        QCOMPARE(fileContents(saved), QByteArray("0800:4\n"));
        QVERIFY(!writesSeen().isEmpty());
        // Reading the register back must not build the option boxes a second time.
        QCOMPARE(w.findChild<QGroupBox *>(QStringLiteral("specialParamBox"))->findChildren<QCheckBox *>().size(), 2);
    }

    // ---- Saved option states -------------------------------------------------

    void checkboxFileRoundTrip()
    {
        appSettings.setKeepCheckboxesFlag(false);
        makeWindow();
        QVERIFY(load(ldd1500));
        // No folder and no file yet: two notes in the console's normal colour.
        const QList<ConsoleLine> lines = console();
        QStringList notes;
        for (const ConsoleLine &line : lines) {
            if (line.text.contains(QStringLiteral("is not exists"))) {
                notes << line.text;
                QCOMPARE(line.color, QColor(Qt::yellow));
            }
        }
        QCOMPARE(notes, (QStringList{QStringLiteral("Dir (cfgs/) is not exists"), QStringLiteral("File (cfgs//checkboxes_a1b.cfg) is not exists")}));
        // With no file to read, nothing waits to be restored.
        QVERIFY(session().options()->pendingOptionValues().isEmpty());

        // The raw value is set by hand in place of a reply from a board. The test uses 4, 1 and 0
        // in turn, so the contents of the file tell which step wrote it last.
        device().commands.value(QStringLiteral("0800"))->setRawValue(4);
        session().options()->saveCheckboxes();
        QCOMPARE(fileContents(QStringLiteral("cfgs/checkboxes_a1b.cfg")), QByteArray("0800:4\n"));

        // The keep-checkboxes action writes the file when it is ticked.
        device().commands.value(QStringLiteral("0800"))->setRawValue(1);
        QAction *keep = child<QAction>("actionKeep_checkboxes");
        // trigger() does nothing on a disabled action, so it is enabled first; no board is
        // connected here.
        keep->setEnabled(true);
        keep->trigger();
        QVERIFY(keep->isChecked());
        QVERIFY(appSettings.getKeepCheckboxesFlag());
        QCOMPARE(fileContents(QStringLiteral("cfgs/checkboxes_a1b.cfg")), QByteArray("0800:1\n"));
        // Unticking only stores the choice.
        device().commands.value(QStringLiteral("0800"))->setRawValue(0);
        keep->trigger();
        QVERIFY(!appSettings.getKeepCheckboxesFlag());
        // The register holds 0 at this point and the file still says 1, which shows that unticking
        // did not write.
        QCOMPARE(fileContents(QStringLiteral("cfgs/checkboxes_a1b.cfg")), QByteArray("0800:1\n"));

        QVERIFY(load(ldd1500));
        // The saved value is loaded as pending although the keep flag is off by now. The flag does
        // not decide whether the file is read.
        QCOMPARE(session().options()->pendingOptionValues(), (QMap<QString, quint16>{{QStringLiteral("0800"), 1}}));
    }

    void checkboxFileThatCannotBeWritten()
    {
        makeWindow();
        QVERIFY(load(ldd1500));
        // A plain file where the folder should be.
        {
            QFile blocker(QStringLiteral("cfgs"));
            // Opening for writing creates the file, and the end of the block closes it. A folder
            // of the same name can then not be made, so saving has to fail.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const int before = consoleErrors().size();
        session().options()->saveCheckboxes();
        // Exactly one error line for one failed save. The last check makes sure that the save did
        // not replace the file standing in its way.
        QCOMPARE(consoleErrors().size(), before + 1);
        QVERIFY(!consoleErrors().last().isEmpty());
        QVERIFY(QFileInfo(QStringLiteral("cfgs")).isFile());
    }

    void upperCasedKeyNeverMatchesALowerCaseCode()
    {
        // The flag is set before the window exists, so that it already holds when the description
        // is loaded.
        appSettings.setKeepCheckboxesFlag(true);
        QVERIFY(makeWindowOnBoard(coldBoard));
        Command *lower = device().commands.value(QStringLiteral("0a1a"));
        QVERIFY(lower);
        // 5 is 0001 and 0004 together, so both options of this model, Fan and Pump, count as
        // switched on.
        lower->setRawValue(5);
        session().options()->saveCheckboxes();
        // The key is saved in upper case although the description writes the code as 0a1a. That
        // difference is what the rest of the test rests on.
        QCOMPARE(fileContents(QStringLiteral("cfgs/checkboxes_d02.cfg")), QByteArray("0A1A:5\n"));

        // Loaded again, with polling: the board's register is read several
        // times, and its replies name it in upper case.
        const int reloadedAt = board().requests().size();
        QVERIFY(load(coldBoard));
        QCOMPARE(session().options()->pendingOptionValues(), (QMap<QString, quint16>{{QStringLiteral("0A1A"), 5}}));
        QVERIFY(QTest::qWaitFor([&] { return board().requestTexts().mid(reloadedAt).count(QStringLiteral("J0A1A")) >= 2; },
                                10000));
        QVERIFY(settle());
        // The key is compared with the code as the description writes it.
        QCOMPARE(session().options()->pendingOptionValues().size(), 1);
        QVERIFY(writesSeen().isEmpty());
    }

    // ---- Views ---------------------------------------------------------------

    void hideControlsKeepsPinnedControllers()
    {
        MainWindow &w = makeWindow();
        w.show();
        QVERIFY(load(ldd1500));
        ParameterController *frequency = controller(QStringLiteral("Frequency"));
        ParameterController *current = controller(QStringLiteral("Current"));
        ParameterController *temperature = controller(QStringLiteral("TEC temperature"));
        auto *pin = current->getBigWidget()->findChild<QPushButton *>(QStringLiteral("pinButton"));
        // Pinning is done with a real mouse click on the button in the big form. Of the three
        // controllers followed here one is pinned, one has a measured value and one has none,
        // which gives the three outcomes checked below.
        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(current->isPinned());

        auto *hide = child<QPushButton>("controlsVisibleButton");
        hide->click();
        QVERIFY(hide->isChecked());
        QCOMPARE(hide->text(), QStringLiteral("Show controls"));
        QVERIFY(appSettings.getHideControlsFlag());
        // Only the first check waits. The others look at the same switch of view, so they can be
        // plain once the text line has appeared.
        QTRY_VERIFY_WITH_TIMEOUT(temperature->getTextWidget()->isVisible(), TestSupport::eventWaitMs);
        QVERIFY(current->getBigWidget()->isVisible());   // pinned: stays
        QVERIFY(current->getTextWidget()->isHidden());
        QVERIFY(temperature->getBigWidget()->isHidden());
        QVERIFY(frequency->getBigWidget()->isHidden());  // no measured value:
        QVERIFY(frequency->getTextWidget()->isHidden()); // no text line either

        hide->click();
        QCOMPARE(hide->text(), QStringLiteral("Hide controls"));
        QVERIFY(!appSettings.getHideControlsFlag());
        QTRY_VERIFY_WITH_TIMEOUT(frequency->getBigWidget()->isVisible(), TestSupport::eventWaitMs);
        QVERIFY(temperature->getBigWidget()->isVisible());
        QVERIFY(temperature->getTextWidget()->isHidden());
    }

    void compactViewWhileHidden()
    {
        MainWindow &w = makeWindow();
        w.show();
        QVERIFY(load(ldd1500));
        auto *hide = child<QPushButton>("controlsVisibleButton");
        hide->click();
        ParameterController *temperature = controller(QStringLiteral("TEC temperature"));
        QTRY_VERIFY_WITH_TIMEOUT(temperature->getTextWidget()->isVisible(), TestSupport::eventWaitMs);

        // Choosing the compact view brings hidden controls back: the hide flag is cleared, and the
        // button is released and gets its first text again. Otherwise the button would say one
        // thing and the panel show another.
        child<QAction>("actionCompact_view")->trigger();
        QVERIFY(appSettings.getCompactModeFlag());
        QVERIFY(!appSettings.getHideControlsFlag());
        QVERIFY(!hide->isChecked());
        QCOMPARE(hide->text(), QStringLiteral("Hide controls"));
        for (ParameterController *c : controllers()) {
            QTRY_VERIFY_WITH_TIMEOUT(c->getCompactWidget()->isVisible(), TestSupport::eventWaitMs);
            QVERIFY(c->getBigWidget()->isHidden());
        }
        // The text lines that hiding showed stay.
        QVERIFY(temperature->getTextWidget()->isVisible());
        // In compact view the size hint is the upper bound, so the group box does not grow beyond
        // its small forms. Going back to the big view, checked at the end, lets it expand again.
        QCOMPARE(child<QGroupBox>("parametersGroupBox")->sizePolicy(),
                 QSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum));

        // Hiding in compact view hides the compact forms.
        hide->click();
        QVERIFY(controller(QStringLiteral("Frequency"))->getCompactWidget()->isHidden());

        // The next panel starts in the stored view, with the controls shown.
        QVERIFY(load(ldd1500));
        // Loading a description resets the hiding but keeps the view: the button is released
        // although it was pressed just before, and the compact forms show.
        QVERIFY(!hide->isChecked());
        for (ParameterController *c : controllers()) {
            QTRY_VERIFY_WITH_TIMEOUT(c->getCompactWidget()->isVisible(), TestSupport::eventWaitMs);
            QVERIFY(c->getBigWidget()->isHidden());
        }

        child<QAction>("actionCompact_view")->trigger();
        QVERIFY(!appSettings.getCompactModeFlag());
        QTRY_VERIFY_WITH_TIMEOUT(controller(QStringLiteral("Frequency"))->getBigWidget()->isVisible(), TestSupport::eventWaitMs);
        QVERIFY(controller(QStringLiteral("Frequency"))->getCompactWidget()->isHidden());
        QCOMPARE(child<QGroupBox>("parametersGroupBox")->sizePolicy(),
                 QSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    }

    void fahrenheitSwitchRendersAtOnce()
    {
        makeWindow();
        QVERIFY(load(ldd1500));
        // The four reports fill the minimum, the maximum, the set value and the measured one. With
        // divider 100 they read 10.00, 45.00, 25.00 and 25.50 °C.
        f.report(QStringLiteral("0501"), 1000);
        f.report(QStringLiteral("0502"), 4500);
        f.report(QStringLiteral("0500"), 2500);
        f.report(QStringLiteral("0503"), 2550);
        QWidget *big = controller(QStringLiteral("TEC temperature"))->getBigWidget();
        const auto text = [big](const char *name) { return big->findChild<QLabel *>(QLatin1String(name))->text(); };
        auto *line = big->findChild<QLineEdit *>(QStringLiteral("currValueLine"));
        const QString celsius = QString::fromUtf8("°C");
        const QString fahrenheit = QString::fromUtf8("°F");
        QCOMPARE(line->text(), QStringLiteral("25.00"));
        QCOMPARE(text("maxLabel"), QStringLiteral("max=45.00") + celsius);
        QCOMPARE(text("currValueUnitLabel"), QStringLiteral("25.50") + celsius);

        child<QAction>("actionTemperature_in_F")->trigger();
        QCOMPARE(appSettings.getTemperatureSymbol(), QStringLiteral("F"));
        QVERIFY(child<QAction>("actionTemperature_in_F")->isChecked());
        QVERIFY(!child<QAction>("actionTemperature_in_C")->isChecked());
        // No reply came in between.
        QCOMPARE(line->text(), QStringLiteral("77.00"));
        QCOMPARE(text("maxLabel"), QStringLiteral("max=113.00") + fahrenheit);
        QCOMPARE(text("minLabel"), QStringLiteral("min=50.00") + fahrenheit);
        QCOMPARE(text("currValueUnitLabel"), QStringLiteral("77.90") + fahrenheit);
        // Registers without the temperature flag keep their unit.
        QCOMPARE(device().commands.value(QStringLiteral("0300"))->getUnit(), QStringLiteral("mA"));

        child<QAction>("actionTemperature_in_C")->trigger();
        QCOMPARE(line->text(), QStringLiteral("25.00"));
        QVERIFY(child<QAction>("actionTemperature_in_C")->isChecked());
    }
};

// Supplies main() with a QApplication and runs the private slots: initTestCase() once at the
// start, init() and cleanup() around each test. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_Panel)
#include "tst_panel.moc"
