// The Recipe view on a station's runner against the virtual board: the
// lines with the one that runs marked, the refusal with its line, Pause,
// Resume and Abort, the sweep plotted and saved; and File → Run recipe… with
// the recent recipes in the main window.
#include "recipeview/recipewindow.h"

#include "mainwindowfixture.h"
#include "recipes/reciperunner.h"
#include "recipeview/sweepplot.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "stationfixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// An upper bound, not a delay: the waits end as soon as their condition holds, and the 30 s pass
// in full when a test fails.
constexpr int waitMs = 30000;
} // namespace

// Each test drives the window as an operator would, then compares what it shows with the runner's
// state or the board's requests. init() gives every test a new station and view; fromTheFileMenu()
// drops both and works on a main window instead.
class tst_RecipeWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationFixture> fixture;
    // Declared after the fixture, so it is destroyed before it: the window was given the runner of
    // the fixture's station.
    std::unique_ptr<RecipeWindow> view;

    // Asked of the station at each call because init() replaces the fixture; it must not be used
    // once the fixture is reset.
    RecipeRunner *runner() const { return fixture->station()->recipeRunner(); }
    QPushButton *button(const char *name) { return TestSupport::child<QPushButton>(*view, name); }

private slots:
    void init()
    {
        // Emptied before the delay is set and before anything is built on the settings: recent
        // recipes left by an earlier run would upset the exact list compared in fromTheFileMenu().
        appSettings.store().clear();
        appSettings.setComCommandsDelay(10);
        fixture = std::make_unique<StationFixture>();
        // When this fails, init() returns with no view made; Qt Test then skips the test function,
        // so no test meets a null view.
        QVERIFY2(fixture->start(), qPrintable(fixture->errorString()));
        view = std::make_unique<RecipeWindow>(runner());
        view->show();
    }
    void cleanup()
    {
        // The view goes first, while the runner it was given still exists.
        view.reset();
        fixture.reset();
    }

    // The line under way is marked; the sweep's rows are plotted as they
    // come, one line for each measured value; the plot saves as a PNG.
    void showsTheRecipeRunning()
    {
        QVERIFY(!StationFixture::writeFile(QStringLiteral("li.scpi"), "# a short L-I sweep\n"
                                                                       "TEC ON\n"
                                                                       "SWE \"Current\",100,300,100,0.05\n"
                                                                       "WAIT 0.3\n")
                     .isEmpty());
        QSignalSpy done(runner(), &RecipeRunner::finished);
        QSignalSpy opened(view.get(), &RecipeWindow::recipeOpened);
        QVERIFY(view->run(QStringLiteral("li.scpi")));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(view->windowTitle(), QStringLiteral("Recipe — li.scpi"));
        QTRY_COMPARE_WITH_TIMEOUT(view->markedLine(), 4, waitMs); // the WAIT
        QVERIFY(view->statusText().startsWith(QStringLiteral("Running line 4 of 4")));
        auto *progress = TestSupport::child<QProgressBar>(*view, "recipeProgress");
        QVERIFY2(progress->text().contains(QStringLiteral(" s left")), qPrintable(progress->text()));
        QVERIFY(done.wait(waitMs));
        QCOMPARE(view->statusText(), QStringLiteral("Completed"));
        QCOMPARE(progress->value(), progress->maximum());

        SweepPlot *plot = view->plot();
        QCOMPARE(plot->lineCount(), 2);
        QCOMPARE(plot->lineName(0), QStringLiteral("Current measured (mA)"));
        QCOMPARE(plot->lineName(1), QStringLiteral("TEC temperature measured (°C)"));
        QCOMPARE(plot->pointCount(0), 3);
        QCOMPARE(plot->pointCount(1), 3);

        const QString png = QDir::current().absoluteFilePath(QStringLiteral("plot.png"));
        // Takes the place of the file dialog. It hands out the path just if the suggested name has
        // the recipe's name and the suffix, so a wrong suggestion does not lead to the image
        // loaded below. The path is captured by reference: the chooser must not be called after
        // this test returns.
        view->setFileChooser([&png](const QString &suggested) {
            return suggested.endsWith(QLatin1String(".png")) && suggested.contains(QLatin1String("li-sweep-")) ? png
                                                                                                               : QString();
        });
        button("savePlotButton")->click();
        const QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 100 && image.height() > 100);
    }

    // A refused recipe shows why and marks its line; nothing runs.
    void showsTheRefusal()
    {
        QVERIFY(!StationFixture::writeFile(QStringLiteral("bad.scpi"), "TEC ON\nPAR:SETP \"Current\",1600\n").isEmpty());
        QVERIFY(!view->run(QStringLiteral("bad.scpi")));
        QCOMPARE(view->markedLine(), 2);
        QCOMPARE(view->statusText(), QStringLiteral("Refused, nothing was sent: bad.scpi line 2: Current 1600 mA is "
                                                    "outside 0 .. 1500 mA"));
        QVERIFY(!button("pauseButton")->isEnabled());
        QVERIFY(!button("abortButton")->isEnabled());
        QCOMPARE(runner()->state(), RecipeRunner::State::Idle);
    }

    // The buttons drive the runner: Pause holds, Resume goes on, Abort ends
    // it safe and says so.
    void pauseResumeAbort()
    {
        // The WAIT of 60 s is longer than waitMs, so the wait for finished at the end can be met
        // by Abort but not by the recipe running out.
        QVERIFY(!StationFixture::writeFile(QStringLiteral("hold.scpi"), "LAS ON\nWAIT 60\n").isEmpty());
        QVERIFY(view->run(QStringLiteral("hold.scpi")));
        QTRY_COMPARE_WITH_TIMEOUT(view->markedLine(), 2, waitMs);
        // click() runs the connected slots before it returns, so state, button text and status are
        // compared at once, without waiting.
        button("pauseButton")->click();
        QCOMPARE(runner()->state(), RecipeRunner::State::Paused);
        QCOMPARE(button("pauseButton")->text(), QStringLiteral("Resume"));
        QCOMPARE(view->statusText(), QStringLiteral("Paused at line 2"));
        button("pauseButton")->click();
        QCOMPARE(runner()->state(), RecipeRunner::State::Running);
        QSignalSpy done(runner(), &RecipeRunner::finished);
        button("abortButton")->click();
        QVERIFY(done.wait(waitMs));
        QCOMPARE(view->statusText(),
                 QStringLiteral("Ended at line 2: the operator aborted it; the laser was switched off"));
        QVERIFY(button("runAgainButton")->isEnabled());
        // The board's own log confirms the status text: among the requests that begin with P, the
        // last one is for register 0700, the laser's state. Other requests sent around it are
        // filtered out first.
        QCOMPARE(fixture->boardFixture().requestTexts().filter(QRegularExpression(QStringLiteral("^P"))).constLast(),
                 QStringLiteral("P0700 0010"));
    }

    // File → Run recipe… in the main window: the view opens on the file
    // chosen, and the recipe goes into the recent recipes, newest first.
    void fromTheFileMenu()
    {
        // The main window's fixture brings its own station and board, so those from init() go
        // first; runner() and button() cannot be used from here on.
        view.reset();
        fixture.reset();
        MainWindowFixture window;
        QVERIFY(window.init());
        QVERIFY(window.startBoard());
        MainWindow &main = window.make();
        main.show();
        QSignalSpy pass(&window.session(), &DeviceSession::pollPassCompleted);
        window.session().setPortState(true);
        QVERIFY(pass.wait(waitMs));
        QVERIFY(!StationFixture::writeFile(QStringLiteral("one.scpi"), "WAIT 0.1\n").isEmpty());
        QVERIFY(!StationFixture::writeFile(QStringLiteral("two.scpi"), "WAIT 0.1\n").isEmpty());
        // Captured by reference in the chooser, so a new value here changes the next answer
        // without setting another chooser.
        QString chosen = QStringLiteral("one.scpi");
        main.setRecipeChooser([&chosen](const QString &) { return chosen; });
        auto *run = window.child<QAction>("actionRun_recipe");
        QCOMPARE(run->text(), QStringLiteral("Run recipe…"));
        // One spy serves all three runs, as each wait() asks for a further emission.
        QSignalSpy done(window.station().recipeRunner(), &RecipeRunner::finished);
        run->trigger();
        QVERIFY(main.recipeWindow()->isVisible());
        QVERIFY(done.wait(waitMs));
        chosen = QStringLiteral("two.scpi");
        run->trigger();
        QVERIFY(done.wait(waitMs));
        // The files were chosen by relative names but are remembered by absolute ones, so an entry
        // still finds its file from another folder.
        const QStringList recent{QDir::current().absoluteFilePath(QStringLiteral("two.scpi")),
                                 QDir::current().absoluteFilePath(QStringLiteral("one.scpi"))};
        QCOMPARE(appSettings.store().value(QStringLiteral("lastOpenedRecipes")).toStringList(), recent);
        auto *menu = window.child<QMenu>("menuRecent_recipes");
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), recent.at(0));
        // A recent one runs again from the menu.
        menu->actions().at(1)->trigger();
        QVERIFY(done.wait(waitMs));
        QCOMPARE(main.recipeWindow()->file(), recent.at(1));
        window.cleanup();
    }
};

QTEST_MAIN(tst_RecipeWindow)
#include "tst_recipewindow.moc"
