/*
 * Checks how the main window starts and how it reacts to stored settings, to the configuration
 * file and to a connected board: its menus and their marks, button colours, fonts, position, and
 * which messages reach the console or just the log. init() writes a small configuration with three
 * rates and one model; tests that need another one replace or delete it before they make the
 * window. The same goes for values in the global appSettings. Tests then read widgets by object
 * name through the fixture, and wait for signals or messages where the result depends on polling.
 */
#include "controls/theme.h"
#include "log/consolelogger.h"
#include "mainwindow/mainwindow.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QAction>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScopedPointer>
#include <QtTest>

namespace {
// Lets tests leave the models out, which writes a configuration with none. Like any change to the
// configuration, it has to come before makeWindow().
void writeCommonConfig(const QList<quint32> &bauds, const QList<QPair<QString, QString>> &models = {})
{
    MainWindowFixture::writeCommonConfig(bauds, models);
}
} // namespace

// Qt Test calls init() and cleanup() around each data row, so rows do not share a window.
class tst_MainWindow : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    // The fixture hands out a reference, so the pointer is for use only and is not deleted by the
    // tests.
    MainWindow *makeWindow() { return &f.make(); }
    template<typename T>
    T *child(const char *name) { return f.child<T>(name); }
    QAction *action(const char *name) { return child<QAction>(name); }
    // Goes through shownConsole(), so lines still waiting to be shown are included. Blocks are
    // joined by line feeds, and an empty console gives a list with one empty string, not an empty
    // list.
    QStringList consoleLines()
    {
        return f.shownConsole()->toPlainText().split(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        // As the program's entry does.
        QApplication::setFont(appFont);
    }
    void init()
    {
        QVERIFY(f.init(false));
        // Written afresh before each test, so one that deletes or rewrites the file leaves nothing
        // behind for the next.
        writeCommonConfig({9600, 19200, 115200}, {{QStringLiteral("Demo board"), QStringLiteral("0702")}});
    }
    void cleanup() { f.cleanup(); }

    void startsDisconnectedWithoutDevice()
    {
        // Plays the part of a model left over from an earlier run. The last check of this test
        // expects making the window to have set it back to 0.
        appSettings.setLastSelectedDeviceId(0x702);
        makeWindow();
        QCOMPARE(f.window().windowTitle(), QStringLiteral("Ostrel Lumatic v.1.0.5"));
        auto *connectButton = child<QPushButton>("comPortConnectButton");
        QCOMPARE(connectButton->text(), QStringLiteral("Disconnected"));
        // The connect button is checked while there is no connection, the reverse of what one
        // might expect.
        QVERIFY(connectButton->isChecked());
        // The name is passed as the failure message, since the line alone would not tell which of
        // the five widgets was showing.
        for (const char *name : {"devNameLabel", "devAboutButton", "devSelectButton", "laserButton", "tecButton"})
            QVERIFY2(child<QWidget>(name)->isHidden(), name);
        auto *controls = child<QPushButton>("controlsVisibleButton");
        QVERIFY(!controls->isChecked());
        QCOMPARE(controls->text(), QStringLiteral("Hide controls"));
        auto *autosend = child<QPushButton>("consoleStartStopButton");
        QVERIFY(!autosend->isEnabled());
        QCOMPARE(autosend->text(), QStringLiteral("Stop autosend"));
        QVERIFY(!child<QPushButton>("consoleNextCommandButton")->isEnabled());
        QCOMPARE(child<QPlainTextEdit>("comPortConsole")->maximumBlockCount(), 1000);
        // A new run starts with no model chosen.
        QCOMPARE(appSettings.store().value(QLatin1String(SettingsKeys::lastSelectedDeviceId)).toUInt(), 0u);
    }

    void consoleShownOnlyInDebugMode_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal start") << false;
        QTest::newRow("-d") << true;
    }
    void consoleShownOnlyInDebugMode()
    {
        QFETCH(bool, debug);
        // A global that the window looks at while it is built, so it has to be set first. Setting
        // it later would not test the start.
        debugMode = debug;
        makeWindow();
        QCOMPARE(child<QGroupBox>("consoleGroupBox")->isHidden(), !debug);
        QCOMPARE(child<QPushButton>("hideConsoleButton")->isChecked(), debug);
    }

    void menusAndShortcuts()
    {
        makeWindow();
        QStringList titles;
        for (QAction *entry : f.window().menuBar()->actions())
            titles << entry->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("File"), QStringLiteral("View"), QStringLiteral("Port"), QStringLiteral("Limits"), QStringLiteral("Calibrate"), QStringLiteral("Help")}));
        // With no model loaded there is nothing to limit or calibrate, so both menus are present
        // but disabled.
        QVERIFY(!child<QMenu>("menuLimits")->isEnabled());
        QVERIFY(!child<QMenu>("menuCalibrate")->isEnabled());

        QAction *load = action("actionLoad_settings");
        QCOMPARE(load->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        // The application-wide context lets Ctrl+O work while another window of the program has
        // the focus. The default context would tie it to this window.
        QCOMPARE(load->shortcutContext(), Qt::ApplicationShortcut);
        QCOMPARE(action("actionSave_settings")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QAction *keep = action("actionKeep_checkboxes");
        QCOMPARE(keep->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
        QVERIFY(keep->isCheckable());
        QCOMPARE(action("actionExit")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        // Nothing to load or save before a board is connected.
        QVERIFY(!load->isEnabled());
        QVERIFY(!action("actionSave_settings")->isEnabled());
        QVERIFY(!keep->isEnabled());

        const QList<QAction *> file = child<QMenu>("menuFile")->actions();
        // Compares the actions themselves, not their texts, and only the first four, so entries
        // added after Exit do not break the test.
        QCOMPARE(file.mid(0, 4), (QList<QAction *>{load, action("actionSave_settings"), keep, action("actionExit")}));

        // The form's entries first; the Trends view's entry follows them.
        QStringList view;
        for (QAction *entry : child<QMenu>("menuView")->actions().mid(0, 3)) {
            view << entry->text();
            QVERIFY(entry->isCheckable());
        }
        QCOMPARE(view, (QStringList{QString::fromUtf8("Temperature in °C"), QString::fromUtf8("Temperature in °F"), QStringLiteral("Compact view")}));

        QStringList port;
        for (QAction *entry : child<QMenu>("menuPort")->actions())
            port << entry->text();
        // The designed entries, then after a separator publishing to MQTT and
        // the command server's switch.
        QCOMPARE(port.mid(0, 4), (QStringList{QStringLiteral("Select port"), QStringLiteral("Select baudrate"), QStringLiteral("Stop bits"), QStringLiteral("Autoconnect")}));
        // The empty string is the separator, which is an action without text.
        QCOMPARE(port.mid(4), (QStringList{QString(), QStringLiteral("Publish to MQTT\u2026"), QStringLiteral("Command server (SCPI)")}));
        QVERIFY(action("actionAutoconnect")->isCheckable());

        QStringList help;
        for (QAction *entry : child<QMenu>("menuHelp")->actions())
            help << entry->text();
        QCOMPARE(help, (QStringList{QStringLiteral("About"), QStringLiteral("Help"), QStringLiteral("Check for updates"), QStringLiteral("Open logs folder")}));
        // Although it is in the list above, the entry is not offered to the user: actions()
        // returns hidden entries too.
        QVERIFY(!action("actionHelp")->isVisible());
    }

    void menuMarksFollowTheSettings_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("celsius");
        QTest::newRow("C, big, keep") << "C" << false << true << true;
        QTest::newRow("c lower case") << "c" << true << false << true;
        QTest::newRow("F") << "F" << false << true << false;
        // Anything other than C in either case falls to Fahrenheit, so an unknown symbol such as
        // "K" still leaves one of the two entries ticked.
        QTest::newRow("anything else") << "K" << true << true << false;
    }
    void menuMarksFollowTheSettings()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, compact);
        QFETCH(bool, keep);
        QFETCH(bool, celsius);
        appSettings.setTemperatureSymbol(symbol);
        appSettings.setCompactModeFlag(compact);
        appSettings.setKeepCheckboxesFlag(keep);
        makeWindow();
        QCOMPARE(action("actionTemperature_in_C")->isChecked(), celsius);
        // Exactly one of the two temperature entries may be ticked, hence the negated value
        // instead of a column of its own.
        QCOMPARE(action("actionTemperature_in_F")->isChecked(), !celsius);
        QCOMPARE(action("actionCompact_view")->isChecked(), compact);
        QCOMPARE(action("actionKeep_checkboxes")->isChecked(), keep);
    }

    void keepCheckboxesChoiceIsStored()
    {
        makeWindow();
        QAction *keep = action("actionKeep_checkboxes");
        // The entry is disabled without a board, and trigger() does nothing on a disabled action,
        // so the test enables it by hand.
        keep->setEnabled(true);
        keep->trigger();
        // The first trigger has to untick the entry, which relies on the setting being true when
        // nothing is stored. The second trigger covers the way back.
        QCOMPARE(keep->isChecked(), false);
        QCOMPARE(appSettings.getKeepCheckboxesFlag(), false);
        keep->trigger();
        QCOMPARE(appSettings.getKeepCheckboxesFlag(), true);
    }

    void laserAndTecButtonsRedOffGreenOn()
    {
        makeWindow();
        for (const char *name : {"laserButton", "tecButton"}) {
            auto *button = child<QPushButton>(name);
            // The window is not shown here, so no layout pass can be relied on to size the button.
            // Its size hint makes room for the padding that the next line samples.
            button->resize(button->sizeHint());
            const QPoint inside(3, button->height() / 2); // in the padding, clear of the text
            button->setChecked(false);
            // grab() paints the button into a pixmap even though it is not on the screen, so the
            // colour is read from what is really drawn, not from a style property.
            QCOMPARE(button->grab().toImage().pixelColor(inside), QColor(189, 1, 2));
            button->setChecked(true);
            QCOMPARE(button->grab().toImage().pixelColor(inside), QColor(0, 102, 52));
        }
    }

    void embeddedFontIsUsed()
    {
        makeWindow();
        auto *console = child<QPlainTextEdit>("comPortConsole");
        // The font is an optional resource. With it, its family must be in use throughout; without
        // it, the console must still end up with a fixed-pitch font so that columns line up.
        if (QFile::exists(QStringLiteral(":/font/ShareTechMono.ttf"))) {
            QVERIFY(QFontDatabase().families().contains(QStringLiteral("Share Tech Mono")));
            // The sizes the form uses must resolve to the font too, not to a
            // fallback looked up while the form was built.
            QCOMPARE(QFontInfo(console->font()).family(), QStringLiteral("Share Tech Mono"));
            QCOMPARE(QFontInfo(child<QPushButton>("laserButton")->font()).family(), QStringLiteral("Share Tech Mono"));
            QCOMPARE(QFontInfo(f.window().font()).family(), QStringLiteral("Share Tech Mono"));
        } else {
            QCOMPARE(QFontInfo(console->font()).fixedPitch(), true);
        }
    }

    void unusableSettingsFileIsReported()
    {
        // A window on a store of its own whose file is a folder.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // mkpath() creates the last part as a folder as well, so the name of the settings file is
        // taken by something that cannot be opened as a file.
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/OstrelElectronics/Lumatic.conf")));
        // QSettings can set this path but has no call to read it, so the value to restore comes
        // from the environment.
        const QString defaultHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        // setPath() affects only QSettings objects created afterwards. It therefore needs to
        // surround just the construction of settings, and is put back before the checks, which may
        // return early.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        AppSettings settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, defaultHome);
        const QString problem = settings.storeProblem();
        QVERIFY(problem.startsWith(QStringLiteral("Settings file ")));

        // The order of these locals matters: they are destroyed in reverse, so the window goes
        // before the station it points to, and the station before its settings.
        Station station(&settings);
        QScopedPointer<MainWindow> w(new MainWindow(&station));
        const QStringList lines =
            MainWindowFixture::shownConsoleOf(*w)->toPlainText().split(QLatin1Char('\n'));
        // Counts instead of searching, because the problem must be reported exactly once.
        QCOMPARE(lines.count(problem), 1);

        // A sound store says nothing.
        makeWindow();
        QVERIFY(consoleLines().filter(QStringLiteral("Settings file")).isEmpty());
    }

    void commonConfigFillsTheBaudMenu()
    {
        appSettings.setComBaudrate(19200);
        makeWindow();
        QCOMPARE(f.session().baudRates(), (QList<quint32>{9600, 19200, 115200}));
        // This is the one model that init() wrote along with the rates.
        QCOMPARE(f.session().models().size(), 1);
        QStringList rates;
        QStringList ticked;
        for (QAction *entry : child<QMenu>("menuSelectBaudrate")->actions()) {
            rates << entry->text();
            QVERIFY(entry->isCheckable());
            if (entry->isChecked())
                ticked << entry->text();
        }
        QCOMPARE(rates, (QStringList{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("115200")}));
        // Comparing the whole list proves that 19200 is ticked and that no other rate is.
        QCOMPARE(ticked, QStringList{QStringLiteral("19200")});
        QVERIFY(consoleLines().contains(QStringLiteral("Program config is loaded success!")));
    }

    void missingCommonConfigIsReported()
    {
        // Takes away what init() has just written. It must happen before the window is made, since
        // the configuration is read during its construction.
        QFile::remove(QStringLiteral("DDBconfig.xml"));
        makeWindow();
        QVERIFY(f.session().baudRates().isEmpty());
        QVERIFY(child<QMenu>("menuSelectBaudrate")->actions().isEmpty());
        const QStringList lines = consoleLines();
        QVERIFY(!lines.contains(QStringLiteral("Program config is loaded success!")));
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [](const QString &l) { return l.startsWith(QLatin1String("CONFIG: ")); }),
                 qPrintable(lines.join(QLatin1Char('|'))));
        // Which file, looked for where, and what to do, in red.
        const QString named = QStringLiteral("CONFIG: DDBconfig.xml was not found in %1. Put the board's DDBconfig.xml "
                                             "(it comes with the board) into that folder, or start the program in the "
                                             "folder that holds it.")
                                  .arg(QDir::toNativeSeparators(QDir::currentPath()));
        QVERIFY2(f.consoleErrors().contains(named), qPrintable(lines.join(QLatin1Char('|'))));
    }

    void firstWindowSaysWhatToDo()
    {
        // Replaces the small configuration from init() with the sample, which describes a model
        // the window can load once the board answers.
        QVERIFY(MainWindowFixture::copySampleConfig());
        QVERIFY(f.startBoard());
        MainWindow &window = *makeWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMs));
        auto *hint = child<QLabel>("firstStepsLabel");
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("Choose the board's port in Port, then connect"));
        QVERIFY(hint->isVisible());
        // docs/screenshots/main-window.png is made this way.
        const QByteArray dir = qgetenv("LUMATIC_SCREENSHOT_DIR");
        // Writes a picture only when the variable names a folder, so an ordinary run leaves no
        // file behind. It is taken before connecting, while the hint is still visible.
        if (!dir.isEmpty())
            QVERIFY(window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/main-window.png")));
        // Until a model is loaded.
        f.click("comPortConnectButton");
        // Connecting and loading go on in the event loop, so the message is the sign that the
        // model is in. Checking the hint any earlier would find it still there.
        QTRY_VERIFY_WITH_TIMEOUT(f.consoleTexts().contains(QStringLiteral("CONFIG: Config is loaded successful!")), 20000);
        QVERIFY(!hint->isVisible());
    }

    void readerInformationGoesOnlyToTheLog()
    {
        // The empty list of rates is what makes the reader write its note.
        writeCommonConfig({}, {{QStringLiteral("Demo board"), QStringLiteral("0702")}});
        makeWindow();
        // Read while the window still exists, so the line has to be in the file by now and not
        // just in a buffer of the logger.
        QFile log(logsDirPath + consoleLogFileName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("] [INFO][xmlReader] Bauds is empty!\r\n"));
        // Finding nothing is only meaningful because shownConsole() first lets the waiting lines
        // appear.
        QVERIFY(!f.shownConsole()->toPlainText().contains(QStringLiteral("Bauds is empty!")));
    }

    // The device information dialog's notes (a product link it does not
    // offer) reach the log file, not the console.
    void deviceDialogNotesGoOnlyToTheLog()
    {
        QVERIFY(MainWindowFixture::copySampleConfig());
        QFile config(QStringLiteral("DDBconfig.xml"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        QByteArray xml = config.readAll();
        config.close();
        const QByteArray link = "<Link>https://ostrel-electronics.example.com/products/ldd-1500-tec</Link>";
        // Guards the replacement below: if the sample's link ever changes, the test stops here
        // instead of going on with an unmodified file.
        QVERIFY(xml.contains(link));
        xml.replace(link, "<Link>file:///bin/sh</Link>");
        // The new link is shorter than the old one, so without truncation the tail of the former
        // content would follow the new end and spoil the XML.
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(xml);
        config.close();
        makeWindow();
        // Choosing the model is enough to bring out the note about the link, with no board and
        // without opening the dialog.
        QVERIFY(f.session().selectModel(QStringLiteral("LDD-1500 TEC")));
        QFile log(logsDirPath + consoleLogFileName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QVERIFY2(logged.contains("] [INFO][AboutDeviceDialog] Product link \"file:///bin/sh\" is not shown"),
                 logged.right(400).constData());
        QVERIFY(!child<QPlainTextEdit>("comPortConsole")->toPlainText().contains(QStringLiteral("AboutDeviceDialog")));
    }

    void descriptionsGetTheirWidgets()
    {
        // The sample configuration: its first model has parameter controls
        // and option boxes, which the panel makes from the description.
        QVERIFY(MainWindowFixture::copySampleConfig());
        makeWindow();
        QVERIFY(f.session().selectModel(QStringLiteral("LDD-1500 TEC")));
        const device_t &device = f.device();
        // QCOMPARE wants both sides to be of the same type, hence the cast of the literal.
        QCOMPARE(device.id, quint16(0x0A1B));
        QCOMPARE(f.controllers().size(), device.parameters.size());
        // Without this, the comparison of sizes would also pass with 0 controllers for 0
        // parameters.
        QVERIFY(!f.controllers().isEmpty());
        // Makes sure that the loop below runs at least once.
        QVERIFY(!device.checkBoxes.isEmpty());
        for (int option = 0; option < device.checkBoxes.size(); ++option)
            QVERIFY(f.optionBox(option));
    }

    void windowPositionRestored_data()
    {
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<QString>("placed"); // "unmoved", "stored" or "inside"
        QTest::newRow("nothing stored") << QPoint() << "unmoved";
        // Treated like a missing value, although (-1, -1) could be a real position.
        QTest::newRow("(-1, -1) stored") << QPoint(-1, -1) << "unmoved";
        QTest::newRow("on the screen") << QPoint(40, 50) << "stored";
        // A window partly off the screen is brought inside it, by as little
        // as needed.
        QTest::newRow("partly off the left edge") << QPoint(-100, 50) << "inside";
        QTest::newRow("partly off the bottom right") << QPoint(700, 550) << "inside";
        QTest::newRow("off every screen") << QPoint(-30000, -30000) << "unmoved";
    }
    void windowPositionRestored()
    {
        QFETCH(QPoint, stored);
        QFETCH(QString, placed);
        // QPoint() is (0, 0) and counts as null, so the first row leaves the setting unwritten.
        if (!stored.isNull())
            appSettings.setWindowPosition(stored);
        // The place the platform gives a plain window that nobody has moved serves as the
        // reference for "unmoved", so no coordinates are assumed.
        const QPoint unmoved = QMainWindow().pos();
        MainWindow &w = *makeWindow();
        if (placed == QLatin1String("unmoved")) {
            QCOMPARE(w.pos(), unmoved);
        } else if (placed == QLatin1String("stored")) {
            QCOMPARE(w.pos(), stored);
        } else {
            // Against the edges it crossed; a coordinate that was fine stays.
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect frame = w.frameGeometry();
            QVERIFY(screen.contains(frame));
            // Where the frame would lie without correction. Its size comes from the real window,
            // because that decides whether the right or bottom edge is crossed.
            const QRect asStored(stored, frame.size());
            // QRect::right() is left + width - 1, hence the + 1. If the screen ends at 799 and the
            // frame is 300 wide, left becomes 799 - 300 + 1 = 500. For the stored (-100, 50) on a
            // screen starting at 0, left becomes 0 and top stays 50.
            QCOMPARE(frame.left(), asStored.left() < screen.left() ? screen.left()
                                   : asStored.right() > screen.right() ? screen.right() - frame.width() + 1
                                                                       : stored.x());
            QCOMPARE(frame.top(), asStored.top() < screen.top() ? screen.top()
                                  : asStored.bottom() > screen.bottom() ? screen.bottom() - frame.height() + 1
                                                                        : stored.y());
        }
    }

    void windowPositionSavedOnCloseAndExit()
    {
        makeWindow();
        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window(), TestSupport::eventWaitMs));
        f.window().move(60, 70);
        // Moving a shown window is up to the window system and may take a while. Closing before
        // the new position is reported could store the old one.
        QTRY_COMPARE_WITH_TIMEOUT(f.window().pos(), QPoint(60, 70), TestSupport::eventWaitMs);
        QVERIFY(f.window().close());
        QCOMPARE(appSettings.getWindowPosition(), QPoint(60, 70));

        // Exit leaves without the running-device question, also while the
        // board reports a running laser.
        appSettings.store().clear();
        QVERIFY(MainWindowFixture::copySampleConfig());
        QVERIFY(f.startBoard());
        f.board().board().setRegister(QStringLiteral("0700"), 0x0002);
        makeWindow();
        // Set up before the click, so that not even the first reading can slip past.
        QSignalSpy laserRead(f.session().outputs(), &OutputSwitches::laserStateRead);
        QVERIFY(laserRead.isValid());
        f.click("comPortConnectButton");
        QVERIFY(laserRead.wait(20000));
        QVERIFY(f.session().outputs()->isLaserOn());
        // This window is not shown, so there is no window system to wait for as in the first half.
        f.window().move(80, 90);
        // Cancel is the telling answer: if Exit did ask, the box would be answered instead of
        // blocking the run, and seen would give it away.
        auto answer = TestSupport::answerNextMessageBox(QStringLiteral("Cancel"));
        // No event loop runs here for Exit to end, so trigger() returns and the stored position
        // can be checked at once.
        action("actionExit")->trigger();
        QCOMPARE(appSettings.getWindowPosition(), QPoint(80, 90));
        QVERIFY(!answer->seen);
        answer->stop();
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
