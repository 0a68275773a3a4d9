// The main window on real screen sizes: a virtual X screen (Xvfb) of
// 1280×800, 1366×768 and 1600×1000 each, 1280×800 and 1366×768 at a desktop
// scale of 150 % (the console's buttons then take two rows), and 1920×1080 at
// 150, 175 and 200 %, with the panel of the widest sample
// model loaded from the virtual board. The window must fit the screen with
// the console shown, its console, connect, laser and TEC controls inside the
// screen, every form reachable, and it must open inside the screen also from
// a stored position partly off it. Space gained by enlarging the window goes
// to the panel and the console, not to the right-hand column.
//
// The offscreen platform has one fixed screen, so each size is a run of this
// program on its own X server: the test below starts the server and the run,
// and the run (LUMATIC_SCREEN_RUN set) carries the checks.
#include "controls/theme.h"
#include "mainwindow/mainwindow.h"
#include "controls/parametercontroller.h"
#include "mainwindowfixture.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "xvfbscreen.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {
const char screenRunVariable[] = "LUMATIC_SCREEN_RUN";

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}
} // namespace

// The checks, on the X screen this run was started on.
class tst_WindowOnScreen : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    template<typename T>
    T *child(const char *name) { return f.child<T>(name); }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QList<QWidget *> visibleForms()
    {
        QList<QWidget *> forms;
        for (ParameterController *c : f.controllers()) {
            for (QWidget *form : {c->getBigWidget(), c->getCompactWidget(), c->getTextWidget()}) {
                if (form && form->isVisible())
                    forms << form;
            }
        }
        return forms;
    }

    // Inside the screen and inside the window, not squeezed below its size.
    void checkWholeOnScreen(const char *name)
    {
        auto *w = child<QWidget>(name);
        QVERIFY2(w->isVisible(), name);
        const QRect rect = globalRect(w);
        QVERIFY2(screenArea().contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is off the screen")
                                                           .arg(QLatin1String(name)).arg(rect.x()).arg(rect.y())
                                                           .arg(rect.width()).arg(rect.height())));
        QVERIFY2(globalRect(&f.window()).contains(rect), name);
        QVERIFY2(w->width() >= w->minimumSizeHint().width(), name);
    }

private slots:
    void initTestCase()
    {
        QApplication::setFont(appFont);
        qInfo("screen %dx%d, available %dx%d", QGuiApplication::primaryScreen()->size().width(),
              QGuiApplication::primaryScreen()->size().height(), screenArea().width(), screenArea().height());
    }
    void init()
    {
        QVERIFY(f.init());
        appSettings.setComCommandsDelay(20);
        QVERIFY(f.startBoard(QStringLiteral("ldd-1500-tec")));
    }
    void cleanup() { f.cleanup(); }

    void fitsTheScreen_data()
    {
        QTest::addColumn<bool>("console");
        QTest::addColumn<bool>("compact");
        QTest::newRow("big view, console") << true << false;
        QTest::newRow("compact view, console") << true << true;
        QTest::newRow("big view") << false << false;
    }
    void fitsTheScreen()
    {
        QFETCH(bool, console);
        QFETCH(bool, compact);
        debugMode = console;
        appSettings.setCompactModeFlag(compact);
        QVERIFY(f.showConnected());
        MainWindow &w = f.window();

        QTRY_VERIFY2_WITH_TIMEOUT(screenArea().contains(w.frameGeometry()),
                                  qPrintable(QStringLiteral("window %1x%2 at %3,%4").arg(w.frameGeometry().width())
                                                 .arg(w.frameGeometry().height()).arg(w.x()).arg(w.y())),
                                  TestSupport::eventWaitMs);
        if (console) {
            for (const char *name : {"consoleStartStopButton", "consoleNextCommandButton", "hideConsoleButton",
                                     "comPortConsole", "comPortConsoleTextEdit"})
                checkWholeOnScreen(name);
        }
        for (const char *name : {"comPortConnectButton", "controlsVisibleButton", "laserButton", "tecButton",
                                 "devAboutButton", "bitMaskBox"})
            checkWholeOnScreen(name);

        // Every form can be scrolled into view whole.
        auto *area = child<QScrollArea>("parametersScrollArea");
        const QList<QWidget *> forms = visibleForms();
        QCOMPARE(forms.size(), 4);
        for (QWidget *form : forms) {
            area->ensureWidgetVisible(form, 0, 0);
            QCoreApplication::processEvents();
            const QRect shown(form->mapTo(area->viewport(), QPoint(0, 0)), form->size());
            const QSize view = area->viewport()->size();
            if (form->width() <= view.width() && form->height() <= view.height()) {
                QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(form->objectName()));
                QVERIFY(screenArea().contains(globalRect(form)));
                continue;
            }
            // A screen too small for a whole form (a high scale): the form
            // scrolls, and every part of it can be brought into view.
            const QRect inPanel(form->mapTo(area->widget(), QPoint(0, 0)), form->size());
            QVERIFY2(area->horizontalScrollBar()->maximum() + view.width() >= inPanel.right() + 1, "form cut on the right");
            QVERIFY2(area->verticalScrollBar()->maximum() + view.height() >= inPanel.bottom() + 1, "form cut at the bottom");
            QVERIFY(screenArea().contains(globalRect(area->viewport())));
        }
        // Where the screen has room for the whole window, nothing scrolls.
        if (w.sizeHint().width() <= screenArea().width() && w.sizeHint().height() <= screenArea().height()) {
            QVERIFY(!area->horizontalScrollBar()->isVisible());
            QVERIFY(!area->verticalScrollBar()->isVisible());
        }
    }

    void opensInsideFromAPositionPartlyOff()
    {
        const QRect screen = screenArea();
        appSettings.setWindowPosition(QPoint(screen.right() - 400, screen.bottom() - 250));
        MainWindow &w = f.make();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, TestSupport::eventWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(screen.contains(w.frameGeometry()), TestSupport::eventWaitMs);

        QSignalSpy pass(&f.session(), &DeviceSession::pollPassCompleted);
        QVERIFY(pass.isValid());
        f.click("comPortConnectButton");
        QVERIFY(pass.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(screen.contains(w.frameGeometry()), TestSupport::eventWaitMs);
        checkWholeOnScreen("hideConsoleButton");
        checkWholeOnScreen("comPortConsoleTextEdit");
    }

    void enlargingWidensThePanelAndTheConsole()
    {
        QVERIFY(f.showConnected());
        MainWindow &w = f.window();
        auto *area = child<QWidget>("parametersScrollArea");
        auto *console = child<QWidget>("consoleGroupBox");
        auto *column = child<QWidget>("aboutDeviceBox");

        w.resize(w.minimumSize());
        QTRY_COMPARE_WITH_TIMEOUT(w.width(), w.minimumWidth(), TestSupport::eventWaitMs);
        const int panelBefore = area->width();
        const int consoleBefore = console->width();
        const int columnBefore = column->width();
        const int gained = screenArea().width() - w.width();
        // On a small screen the window's least width is the screen's: the
        // panel takes what the console leaves and scrolls.
        if (gained == 0)
            QSKIP("no room to enlarge the window on this screen");

        w.resize(screenArea().width(), w.height());
        QTRY_COMPARE_WITH_TIMEOUT(w.width(), screenArea().width(), TestSupport::eventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(area->width() + console->width(), panelBefore + consoleBefore + gained, TestSupport::eventWaitMs);
        QCOMPARE(column->width(), columnBefore);
        // Beyond what the window asks for (the whole panel), the space is the
        // console's.
        if (w.width() > w.sizeHint().width()) {
            QCOMPARE(area->width(), area->sizeHint().width());
            QVERIFY(console->width() > console->sizeHint().width());
        }
    }
};

// The runs, one per screen size, each on an X server of its own.
class tst_WindowScreen : public QObject
{
    Q_OBJECT
private slots:
    void screens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("scale"); // the desktop's scale, as Qt takes it
        QTest::newRow("1280x800") << QSize(1280, 800) << QString();
        QTest::newRow("1366x768") << QSize(1366, 768) << QString();
        QTest::newRow("1280x800 at 150 %") << QSize(1280, 800) << QStringLiteral("1.5");
        QTest::newRow("1366x768 at 150 %") << QSize(1366, 768) << QStringLiteral("1.5");
        QTest::newRow("1600x1000") << QSize(1600, 1000) << QString();
        QTest::newRow("1920x1080 at 150 %") << QSize(1920, 1080) << QStringLiteral("1.5");
        QTest::newRow("1920x1080 at 175 %") << QSize(1920, 1080) << QStringLiteral("1.75");
        QTest::newRow("1920x1080 at 200 %") << QSize(1920, 1080) << QStringLiteral("2");
    }
    void screens()
    {
        QFETCH(QSize, size);
        QFETCH(QString, scale);
        XvfbScreen screen;
        QVERIFY2(screen.start(size), qPrintable(screen.errorString()));

        QProcess run;
        QProcessEnvironment env = screen.environment();
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QLatin1String(screenRunVariable), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
        const bool finished = run.waitForFinished(240000);
        const QString output = QString::fromLocal8Bit(run.readAll());
        if (!finished)
            run.kill();
        QVERIFY2(finished, qPrintable(output));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));
        const QStringList lines = output.split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("Totals:")) || line.startsWith(QLatin1String("QINFO")))
                qInfo("%s", qPrintable(line));
        }
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(screenRunVariable)) {
        tst_WindowOnScreen checks;
        return QTest::qExec(&checks, argc, argv);
    }
    tst_WindowScreen runs;
    return QTest::qExec(&runs, argc, argv);
}

#include "tst_windowscreen.moc"
