/*
 * Drives a main window built by the shared fixture to check its console, the log file behind it,
 * the question asked on closing, and the logs folder action. Text enters through the session's
 * write calls or by typing into the command entry, and is read back from the console's document
 * and from the log on disk. The fixture member is shared by the tests, with init() and cleanup()
 * run around each data row. Board registers and blocking files are prepared before the window is
 * made. Tests about a running device then connect and wait for a polled reading before they assert
 * anything.
 */
#include "controls/theme.h"
#include "log/consoleline.h"
#include "log/consolelogger.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"
#include "session/portlifecycle.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QWindow>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

// Receives what the desktop would be asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival. The test compares the whole list, so a second request would fail
    // it as well as a missing one.
    QList<QUrl> urls;
public slots:
    // Has to stay a slot named open: QDesktopServices::setUrlHandler() is given the name as a
    // string and invokes it through the meta-object.
    void open(const QUrl &url) { urls.append(url); }
};

class tst_Console : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    // The fixture hands out a reference, so callers never delete the window. Whatever the window
    // reads while it is built has to be in place before this call.
    MainWindow *makeWindow() { return &f.make(); }
    template<typename T>
    T *child(const char *name) { return f.child<T>(name); }
    // The console as shown: once it has shown every line written so far.
    QPlainTextEdit *console() { return f.shownConsole(); }
    // Lines as the session reports them to the window.
    void write(const QString &text) { f.session().writeToConsole(text); }
    // Differs from write() in two ways the tests rely on: the console line is red, and the text
    // also goes to the status bar.
    void writeError(const QString &text) { f.session().writeToConsoleError(text); }
    // Colour of the text of a console block.
    static QColor blockColor(const QTextBlock &block)
    {
        // Looks at the first fragment only, which is enough because a console line is one span in
        // one colour. An empty block has no fragment to ask, so callers make sure that the block
        // holds text.
        return block.begin().fragment().charFormat().foreground().color();
    }
    static QByteArray logContent()
    {
        // Opened without QIODevice::Text, so the "\r\n" line ends the tests look for arrive
        // untranslated. A log that cannot be opened reads as empty, which makes the contains and
        // endsWith checks fail.
        QFile log(logsDirPath + consoleLogFileName);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Set before a window exists, so that widgets pick the font up while they are being built.
        QApplication::setFont(appFont);
    }
    // When this check fails, Qt Test reports it and skips the body of the test, so no test runs on
    // a half-prepared fixture.
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void lineMarkup_data()
    {
        // The colour travels as an int and is cast back to Qt::GlobalColor in the test, so the
        // column uses a type that QVariant already knows.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("html");
        QTest::newRow("notice") << "a<b" << int(Qt::yellow)
                                << R"(<span style="width: 100%; color: #ffff00;">a&lt;b</span>)";
        // The carriage return that ends a line on the wire passes through the markup unchanged. A
        // raw string literal cannot spell "\r", hence the escaped quotes in this row and the next.
        QTest::newRow("request") << "-> J0702\r" << int(Qt::white)
                                 << "<span style=\"width: 100%; color: #ffffff;\">-&gt; J0702\r</span>";
        QTest::newRow("reply") << "<- K0702 0115\r" << int(Qt::green)
                               << "<span style=\"width: 100%; color: #00ff00;\">&lt;- K0702 0115\r</span>";
        // The two kinds of quote are treated differently: the double quote becomes an entity, the
        // single quote stays as typed.
        QTest::newRow("error") << R"("x" & 'y')" << int(Qt::red)
                               << R"(<span style="width: 100%; color: #ff0000;">&quot;x&quot; &amp; 'y'</span>)";
    }
    void lineMarkup()
    {
        QFETCH(QString, text);
        QFETCH(int, color);
        QFETCH(QString, html);
        QCOMPARE(consoleHtmlLine(text, Qt::GlobalColor(color)), html);
    }

    void lineShownEscapedAndLoggedRaw()
    {
        makeWindow();
        write(QStringLiteral("a<b"));
        const QTextBlock last = console()->document()->lastBlock();
        // Getting the input back as the block's text proves the escaping. Unescaped, the rich text
        // parser would take "<b" for the start of a tag and the text would be lost.
        QCOMPARE(last.text(), QStringLiteral("a<b"));
        QCOMPARE(blockColor(last), QColor(Qt::yellow));
        // The log puts a prefix ending in "] " before the raw text. Matching only the end keeps
        // the test independent of what the prefix holds, and a failure prints just the last 60
        // bytes.
        QVERIFY2(logContent().endsWith("] a<b\r\n"), logContent().right(60).constData());
    }

    void errorIsRedAndInTheStatusBar()
    {
        makeWindow();
        writeError(QStringLiteral("COM [ERROR]: gone"));
        const QTextBlock last = console()->document()->lastBlock();
        QCOMPARE(last.text(), QStringLiteral("COM [ERROR]: gone"));
        QCOMPARE(blockColor(last), QColor(Qt::red));
        QCOMPARE(f.window().statusBar()->currentMessage(), QStringLiteral("COM [ERROR]: gone"));
        QVERIFY(logContent().endsWith("] COM [ERROR]: gone\r\n"));
    }

    void consoleKeepsTheLastThousandLines()
    {
        makeWindow();
        for (int i = 1; i <= 1001; ++i)
            write(QStringLiteral("line %1").arg(i));
        QTextDocument *doc = console()->document();
        QCOMPARE(doc->blockCount(), 1000);
        QCOMPARE(doc->firstBlock().text(), QStringLiteral("line 2"));
        QCOMPARE(doc->lastBlock().text(), QStringLiteral("line 1001"));
        // The log keeps everything.
        QVERIFY(logContent().contains("] line 1\r\n"));
    }

    void commandLineDroppedWhilePortClosed()
    {
        makeWindow();
        QVERIFY(!f.session().port()->isOpen());
        // Taken once the start-up lines are shown, so that a late one is not mistaken for an
        // answer to the command.
        const int blocks = console()->document()->blockCount();
        const QByteArray logBefore = logContent();
        auto *entry = child<QLineEdit>("comPortConsoleTextEdit");
        QTest::keyClicks(entry, QStringLiteral("p0702"));
        QTest::keyClick(entry, Qt::Key_Return);
        // Return uses up the typed text even though nothing is sent.
        QCOMPARE(entry->text(), QString());
        // Asks console() again instead of keeping the pointer's old state, so a line still waiting
        // to be shown would be counted.
        QCOMPARE(console()->document()->blockCount(), blocks);
        QCOMPARE(logContent(), logBefore);
    }

    void commandLineSentUpperCaseWhilePortOpen()
    {
        // No description of the board: nothing polls, and no load empties
        // the link's queue.
        MainWindowFixture::writeCommonConfig({115200});
        QVERIFY(f.startBoard());
        BoardFixture &board = f.board();
        makeWindow();
        f.click("comPortConnectButton");
        QVERIFY(f.session().port()->isOpen());

        auto *entry = child<QLineEdit>("comPortConsoleTextEdit");
        QTest::keyClicks(entry, QStringLiteral("p0702"));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(entry->text(), QString());
        // The write happens through the event loop, so this spins it until the board has received
        // the request. The typed "p0702" must arrive as "P0702".
        QTRY_VERIFY_WITH_TIMEOUT(board.requestTexts().contains(QStringLiteral("P0702")), 10000);
        // The link echoes what it wrote, in white.
        QTRY_VERIFY_WITH_TIMEOUT(console()->toPlainText().contains(QStringLiteral("-> P0702")), 10000);
    }

    void hideConsoleButtonHidesThePanel()
    {
        makeWindow();
        auto *panel = child<QGroupBox>("consoleGroupBox");
        auto *hide = child<QPushButton>("hideConsoleButton");
        // isHidden() reads the widget's own flag. The window is not shown in this test, so
        // isVisible() would be false from beginning to end and prove nothing.
        QVERIFY(!panel->isHidden());
        QTest::mouseClick(hide, Qt::LeftButton);
        QVERIFY(panel->isHidden());
        QVERIFY(!hide->isChecked());
        // Only the About dialog's console switch brings it back.
        AboutDialog *about = f.openAbout();
        QVERIFY(about);
        // Emitted by hand, without operating the dialog's own switch: what is tested is the
        // window's reaction to the signal.
        emit about->showConsoleSignal(true);
        about->hide();
        QVERIFY(!panel->isHidden());
        QVERIFY(hide->isChecked());
    }

    void exitAsksWhileTheDeviceRuns_data()
    {
        // In each row at least one output runs, and either one alone must raise the question. The
        // idle case is covered by exitWithoutQuestionWhenIdle().
        QTest::addColumn<bool>("laser");
        QTest::addColumn<bool>("tec");
        QTest::addColumn<QString>("answer"); // empty: Escape
        QTest::addColumn<bool>("closes");
        QTest::newRow("laser, Cancel") << true << false << "Cancel" << false;
        QTest::newRow("laser, Escape") << true << false << "" << false;
        QTest::newRow("laser, OK") << true << false << "OK" << true;
        QTest::newRow("TEC only, Cancel") << false << true << "Cancel" << false;
        QTest::newRow("TEC only, OK") << false << true << "OK" << true;
        QTest::newRow("both, OK") << true << true << "OK" << true;
    }
    void exitAsksWhileTheDeviceRuns()
    {
        QFETCH(bool, laser);
        QFETCH(bool, tec);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        // The board reports what runs; the window learns it from polling.
        QVERIFY(f.startBoard());
        // Both registers are written in each row, with 0 for an output that is off, so the result
        // does not depend on what the board starts with.
        f.board().board().setRegister(QStringLiteral("0700"), laser ? 0x0002 : 0);
        f.board().board().setRegister(QStringLiteral("0A1A"), tec ? 0x0002 : 0);
        MainWindow &window = *makeWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMs));
        f.click("comPortConnectButton");
        DeviceSession &session = f.session();
        QSignalSpy tecRead(session.outputs(), &OutputSwitches::tecStateRead);
        QVERIFY(tecRead.isValid());
        // The TEC state word is the last register of a turn.
        QVERIFY(tecRead.wait(20000));
        // One TEC reading is enough to check both outputs: as its word comes last, the laser state
        // of the same turn has been taken in by then.
        QCOMPARE(session.outputs()->isLaserOn(), laser);
        QCOMPARE(session.outputs()->isTecOn(), tec);

        // Has to be armed before close(). The box is modal, so close() does not return until
        // something has answered it.
        auto box = TestSupport::answerNextMessageBox(answer);
        QCOMPARE(window.close(), closes);
        QVERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("The device is still running!"));
        QCOMPARE(box->informativeText, QStringLiteral("Do you want to exit the app without stop the laser?"));
        QCOMPARE(box->icon, QMessageBox::Warning);
        // With Cancel as the default, a stray Return keeps the program running.
        QCOMPARE(box->defaultButtonText, QStringLiteral("Cancel"));
        QCOMPARE(window.isVisible(), !closes);
    }

    void everyWayOfClosingAsksWhileTheLaserRuns_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("closes");
        for (const char *way : {"title bar", "Alt+F4", "all windows"}) {
            // The row names are built from the way, for example "title bar, Cancel" and "title
            // bar, OK". Three ways with two answers give six rows, and File > Exit adds the
            // seventh.
            QTest::addRow("%s, Cancel", way) << way << "Cancel" << true << false;
            QTest::addRow("%s, OK", way) << way << "OK" << true << true;
        }
        // File > Exit leaves without the question, as designed.
        QTest::newRow("File > Exit") << "Exit" << "Cancel" << false << true;
    }
    void everyWayOfClosingAsksWhileTheLaserRuns()
    {
        QFETCH(QString, way);
        QFETCH(QString, answer);
        QFETCH(bool, asks);
        QFETCH(bool, closes);
        QVERIFY(f.startBoard());
        f.board().board().setRegister(QStringLiteral("0700"), 0x0002);
        MainWindow &window = *makeWindow();
        window.show();
        // Waits for the window to be active, not merely exposed, because Qt matches shortcuts
        // against the active window and one row sends Alt+F4.
        QVERIFY(QTest::qWaitForWindowActive(&window, TestSupport::eventWaitMs));
        f.click("comPortConnectButton");
        QSignalSpy laserRead(f.session().outputs(), &OutputSwitches::laserStateRead);
        QVERIFY(laserRead.isValid());
        QVERIFY(laserRead.wait(20000));
        QVERIFY(f.session().outputs()->isLaserOn());

        bool quitAsked = false;
        // Exit ends the event loop (none runs here): only note that it ran.
        QMetaObject::Connection exitWatch =
            connect(child<QAction>("actionExit"), &QAction::triggered, this, [&quitAsked] { quitAsked = true; });
        auto box = TestSupport::answerNextMessageBox(answer);
        if (way == QLatin1String("title bar")) {
            // What the window system sends for the title bar's close (and for
            // Alt+F4 where the window manager takes the key).
            window.windowHandle()->close();
        } else if (way == QLatin1String("Alt+F4")) {
            // The key reaching the program, as File > Exit's shortcut.
            QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
        } else if (way == QLatin1String("all windows")) {
            QApplication::closeAllWindows();
        } else {
            child<QAction>("actionExit")->trigger();
        }
        // The lambda refers to a local variable, so the connection must be gone before the test
        // returns. No check that could return early stands between connecting and this line.
        disconnect(exitWatch);
        QCOMPARE(box->seen, asks);
        // Without a question the helper is still waiting. Stopping it keeps it from answering a
        // box that belongs to a later test.
        if (!asks)
            box->stop();
        if (asks) {
            QCOMPARE(box->text, QStringLiteral("The device is still running!"));
            QCOMPARE(window.isVisible(), !closes);
            // Even when OK lets the window close, that must not have come about through the Exit
            // action.
            QVERIFY(!quitAsked);
        } else {
            QVERIFY(quitAsked);
        }
    }

    void exitWithoutQuestionWhenIdle()
    {
        MainWindow &window = *makeWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMs));
        // The prepared Cancel guards the run: an unexpected question would be answered, making
        // close() return false, instead of blocking the test.
        auto box = TestSupport::answerNextMessageBox(QStringLiteral("Cancel"));
        QVERIFY(window.close());
        QVERIFY(!box->seen);
        box->stop();
    }

    void closingEndsTheProgramWhileAboutIsOpen()
    {
        MainWindow &window = *makeWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMs));
        child<QAction>("actionAbout")->trigger();
        QWidget *about = MainWindowProbe::aboutDialog(window);
        QVERIFY(about->isVisible());

        // Run the program's event loop and close the window from inside it:
        // the parentless About dialog must not hold the loop open.
        bool endedByClosing = true;
        // A zero timer fires once the loop is running. Closing before exec() would give the loop
        // no last window to end on.
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        // If the loop is still running after 20 seconds, this ends it and records that closing the
        // window did not, so a failure cannot hang the run.
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, qApp, [&endedByClosing] {
            endedByClosing = false;
            QCoreApplication::quit();
        });
        safety.start(20000);
        QApplication::exec();
        // Comes before the check, which returns from the test on failure and would leave the
        // dialog on the screen.
        about->hide();
        QVERIFY(endedByClosing);
    }

    void openLogsFolderAsksTheDesktop()
    {
        makeWindow();
        UrlCatcher catcher;
        // The handler stands in for the desktop for file URLs, so no file manager starts. It
        // applies to the whole process and is therefore removed before the comparison, which may
        // return early.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        child<QAction>("actionSendLog")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(logsDirPath)});
    }

    void openLogsFolderFailureGivesThePath_data()
    {
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<QString>("said");
        const QString path = QDir::toNativeSeparators(logsDirPath);
        QTest::newRow("no file manager") << true
            << QStringLiteral("Open logs folder failed: no program to show it was found. The logs are in %1").arg(path);
        QTest::newRow("no folder") << false << QStringLiteral("Open logs folder failed: %1 does not exist.").arg(path);
    }
    void openLogsFolderFailureGivesThePath()
    {
        QFETCH(bool, folderThere);
        QFETCH(QString, said);
        MainWindow &window = *makeWindow();
        // Done after the window is made, so that it is the action, not the start of the log, that
        // meets the missing folder.
        if (!folderThere)
            QVERIFY(QDir(logsDirPath).removeRecursively());
        QVERIFY(QDir(logsDirPath).exists() == folderThere);

        // No program on the path to hand a folder to.
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        // Changes the whole process's environment. The old value goes back right after the
        // trigger, before any check that could return early and leave later tests without a usable
        // PATH.
        qputenv("PATH", QFile::encodeName(empty.path()));
        child<QAction>("actionSendLog")->trigger();
        qputenv("PATH", path);

        QCOMPARE(window.statusBar()->currentMessage(), said);
        QCOMPARE(f.consoleColorOf(said), QColor(Qt::red));
    }

    void logOpenFailureReachesTheConsole()
    {
        // A regular file where the logs folder belongs cannot hold the log.
        QVERIFY(QDir(logsDirPath).removeRecursively());
        QFile blocker(QDir::currentPath() + QStringLiteral("/logs"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        MainWindow &window = *makeWindow();
        QVERIFY(!MainWindowProbe::logger(window)->isOpen());
        // The wording of the failure is not fixed here. The test takes it from the status bar and
        // then looks for a red console line with the same text, wherever it stands among the
        // start-up lines.
        const QString shown = window.statusBar()->currentMessage();
        QVERIFY(!shown.isEmpty());
        bool redLine = false;
        for (QTextBlock b = console()->document()->firstBlock(); b.isValid(); b = b.next())
            redLine = redLine || (b.text() == shown && blockColor(b) == QColor(Qt::red));
        QVERIFY2(redLine, qPrintable(console()->toPlainText()));

        // Called by hand so that the fixture is cleaned up before the blocking file is removed. Qt
        // Test calls cleanup() again afterwards, so the fixture's cleanup must bear being run
        // twice.
        f.cleanup();
        QVERIFY(QFile::remove(blocker.fileName()));
    }
};

// Creates the QApplication and runs the private slots. The .moc include that follows is needed
// because Q_OBJECT classes are defined in this .cpp file.
QTEST_MAIN(tst_Console)
#include "tst_console.moc"
