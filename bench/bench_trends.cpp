// What the trends and the recording cost, printed as figures and ratios:
//
//  1. Polling with the Trends view open and recording to CSV against polling
//     without them: the panel in this process (offscreen, as the program
//     makes it), the virtual board as a process of its own, commands pause
//     0, requests per second from the board's trace. The runs alternate, so
//     that a busy machine weighs on both alike.
//  2. Polling passes per second of every sample model at the default
//     commands pause (150 ms) and at the shortest one the descriptions allow
//     (50 ms): how long the history's bound lasts.
//  3. Memory of the history, per value, per pass and per hour.
//  4. Redrawing the Trends view with 8 traces of a full history (24 hours,
//     all of it shown): the time a redraw and its painting take, and the
//     pause the view then keeps between redraws.
//
//   cmake --build build --target bench_trends && build/bench/bench_trends [seconds [parts]]
//
// seconds: of each polling run (default 10); parts: which of the four to run
// (default 1234).
//
// It runs itself again with a settings store of its own and works in a
// temporary folder, so the operator's settings and files are never touched.

#include "controls/theme.h"
#include "isolatedsettings.h"
#include "mainwindow/mainwindow.h"
#include "mainwindowprobe.h"
#include "programrun.h"
#include "recording/trendfeed.h"
#include "recording/trendhistory.h"
#include "recording/trendmath.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "testsupport.h"
#include "trends/trendswindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

constexpr int waitMs = 60000;

// Requests per second the board received, after identification and the
// first pass.
struct PollingRun
{
    bool ok = false;
    double rate = 0;
    qint64 rows = 0;
    int redraws = 0;
};

PollingRun pollWithPanel(bool trendsAndRecording, int seconds)
{
    PollingRun result;
    ProgramRun run;
    if (!run.startBoard()) {
        std::fprintf(stderr, "bench_trends: %s\n", qPrintable(run.errorString()));
        return result;
    }
    appSettings.store().clear();
    appSettings.setComPort(run.boardLink());
    appSettings.setComCommandsDelay(0);
    Station station(&appSettings);
    MainWindow window(&station);
    window.show();
    QPointer<TrendsWindow> trends;
    if (trendsAndRecording) {
        window.findChild<QAction *>(QStringLiteral("actionTrends"))->trigger();
        trends = MainWindowProbe::trendsWindow(window);
        trends->setSpan(TrendsWindow::Span::OneMinute);
        QObject::connect(trends, &TrendsWindow::redrawn, trends, [&result] { ++result.redraws; });
        trends->setFileChooser([](const QString &, const QString &, const QString &) {
            return QDir::current().filePath(QStringLiteral("bench.csv"));
        });
        window.findChild<QAction *>(QStringLiteral("actionRecord_to_CSV"))->trigger();
    }
    // The clock and the waits run in the panel's own event loop: nothing
    // here reads the trace until the run is over.
    DeviceSession &session = MainWindowProbe::session(window);
    int passes = 0;
    QObject::connect(&session, &DeviceSession::pollPassCompleted, &session, [&passes] { ++passes; });
    window.findChild<QPushButton *>(QStringLiteral("comPortConnectButton"))->click();
    if (!QTest::qWaitFor([&passes] { return passes >= 1; }, waitMs)) {
        std::fprintf(stderr, "bench_trends: no polling pass:%s\n", qPrintable(run.diagnostics()));
        return result;
    }
    const int skip = run.traceRequests().size();
    const int redrawsBefore = result.redraws;
    const qint64 rowsBefore = MainWindowProbe::recorder(window)->rowsWritten();
    QElapsedTimer clock;
    clock.start();
    if (!QTest::qWaitFor([&clock, seconds] { return clock.elapsed() >= seconds * 1000; }, (seconds + 1) * 1000))
        return result;
    const QList<double> times = run.traceTimes();
    if (times.size() < skip + 2) {
        std::fprintf(stderr, "bench_trends: polling did not go on:%s\n", qPrintable(run.diagnostics()));
        return result;
    }
    result.rate = (times.size() - 1 - skip) / (times.constLast() - times.at(skip));
    result.rows = MainWindowProbe::recorder(window)->rowsWritten() - rowsBefore;
    result.redraws -= redrawsBefore;
    result.ok = !trendsAndRecording || MainWindowProbe::recorder(window)->isRecording();
    MainWindowProbe::recorder(window)->stop();
    return result;
}

// Polling passes per second of a model at a commands pause, in a session of
// this process (the link and the walk as the program runs them).
double passRate(const QString &model, const QString &name, int pauseMs, int seconds)
{
    ProgramRun run;
    if (!run.startBoard({QStringLiteral("--model"), model})) {
        std::fprintf(stderr, "bench_trends: %s\n", qPrintable(run.errorString()));
        return 0;
    }
    appSettings.store().clear();
    appSettings.setComPort(run.boardLink());
    appSettings.setComCommandsDelay(uint(pauseMs));
    DeviceSession session(&appSettings);
    session.loadCommonConfig();
    // A board that does not tell its model is picked by name.
    QObject::connect(&session, &DeviceSession::modelChoiceNeeded, &session,
                     [&session, name] { session.selectModel(name); });
    int passes = 0;
    qint64 lastPassMs = 0;
    QElapsedTimer clock;
    QObject::connect(&session, &DeviceSession::pollPassCompleted, &session, [&] {
        if (++passes == 1)
            clock.start();
        lastPassMs = clock.elapsed();
    });
    session.setPortState(true);
    if (!QTest::qWaitFor([&] { return passes >= 1; }, waitMs))
        return 0;
    if (!QTest::qWaitFor([&] { return clock.elapsed() >= seconds * 1000 && passes >= 3; }, (seconds + 120) * 1000))
        return 0;
    return (passes - 1) * 1000.0 / double(lastPassMs);
}

QVector<TrendHistory::Trace> eightTraces()
{
    const QString degree(QChar(0x00B0));
    return {{QStringLiteral("0100"), QStringLiteral("Frequency set-point"), QStringLiteral("Hz"), false, 0},   {QStringLiteral("0200"), QStringLiteral("Duration set-point"), QStringLiteral("us"), false, 0},
            {QStringLiteral("0300"), QStringLiteral("Current set-point"), QStringLiteral("mA"), false, 1},     {QStringLiteral("0303"), QStringLiteral("Current measured"), QStringLiteral("mA"), false, 1},
            {QStringLiteral("0500"), QStringLiteral("TEC temperature set-point"), degree, true, 2},
            {QStringLiteral("0503"), QStringLiteral("TEC temperature measured"), degree, true, 2},
            {QStringLiteral("0505"), QStringLiteral("TEC current measured"), QStringLiteral("mA"), false, 0},  {QStringLiteral("0506"), QStringLiteral("TEC voltage measured"), QStringLiteral("V"), false, 2}};
}

// A full history over the last 24 hours: slow swings with noise and a few
// breaks.
void fill(TrendHistory &history)
{
    const std::size_t n = history.capacity();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const double step = 86400.0 * 1000 / double(n);
    QVector<float> values(history.traceCount());
    std::srand(1);
    for (std::size_t i = 0; i < n; ++i) {
        const qint64 time = now - qint64(double(n - i) * step);
        if (i % 20000 == 19999) {
            history.appendGap(time);
            continue;
        }
        for (int t = 0; t < values.size(); ++t)
            values[t] = float(100 * (t + 1) + 10 * std::sin(double(i) / (500.0 + 37 * t)) + (std::rand() % 100) / 100.0);
        history.append(time, values);
    }
}

// Re-runs this program through tests/run-isolated.sh (temporary working
// folder, settings and home of its own, offscreen).
} // namespace

int main(int argc, char *argv[])
{
    // The program's globals take the working folder (its logs/) before
    // main(): the run with its own store starts in a temporary one.
    if (!qEnvironmentVariableIsSet("LUMATIC_BENCH_ISOLATED")) {
        char work[] = "/tmp/lumatic-bench-work.XXXXXX";
        if (!::mkdtemp(work) || ::chdir(work) != 0) {
            std::perror("bench_trends: working folder");
            return 1;
        }
    }
    isolateSettings(argv);
    // Offscreen, as the tests run, whatever display there is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(appFont);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const QString parts = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1234");
    QFile::copy(TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml"), QStringLiteral("DDBconfig.xml"));
    int failures = 0;

    // 1. Polling with and without the Trends view and recording.
    if (parts.contains(QLatin1Char('1'))) {
        std::printf("1. Polling at commands pause 0, LDD-1500 TEC, %d s a run, runs alternating\n", seconds);
        std::printf("   run                          requests/s  rows written  redraws/s\n");
        double plain = 0;
        double with = 0;
        int plainRuns = 0;
        int withRuns = 0;
        for (int round = 0; round < 2; ++round) {
            for (const bool trends : {false, true}) {
                const PollingRun run = pollWithPanel(trends, seconds);
                if (!run.ok) {
                    ++failures;
                    continue;
                }
                std::printf("   %-28s %10.1f  %12lld  %9.1f\n", trends ? "Trends open, recording" : "without them",
                            run.rate, static_cast<long long>(run.rows), run.redraws / double(seconds));
                (trends ? with : plain) += run.rate;
                ++(trends ? withRuns : plainRuns);
            }
        }
        if (plainRuns && withRuns)
            std::printf("   ratio with / without: %.3f (wanted: at least 0.95)\n\n", (with / withRuns) / (plain / plainRuns));
    }

    // 2. Passes per second of the sample models.
    double lddRate150 = 0;
    double lddRate50 = 0;
    if (parts.contains(QLatin1Char('2'))) {
        std::printf("2. Polling passes per second (%d s each)\n", seconds);
        std::printf("   model          pause   passes/s   hours in %zu passes\n", TrendHistory::defaultCapacity);
        struct Model
        {
            const char *profile;
            const char *name;
        };
        const Model models[] = {{"ldd-1500-tec", "LDD-1500 TEC"}, {"tec-300", "TEC-300"}, {"ldd-700-oem", "LDD-700 OEM"}};
        for (const Model &model : models) {
            for (const int pause : {150, 50}) {
                const double rate = passRate(QLatin1String(model.profile), QLatin1String(model.name), pause, seconds);
                if (rate <= 0) {
                    ++failures;
                    continue;
                }
                if (QLatin1String(model.profile) == QLatin1String("ldd-1500-tec"))
                    (pause == 150 ? lddRate150 : lddRate50) = rate;
                std::printf("   %-14s %3d ms  %9.3f  %8.1f\n", model.name, pause, rate,
                            double(TrendHistory::defaultCapacity) / rate / 3600.0);
            }
        }
        std::printf("\n");
    }

    // 3. Memory of the history.
    if (parts.contains(QLatin1Char('3'))) {
        std::printf("3. Memory of the history (full: %zu passes)\n", TrendHistory::defaultCapacity);
        for (const int traceCount : {6, 8}) {
            TrendHistory history;
            history.reset(eightTraces().mid(0, traceCount));
            fill(history);
            const double perPass = double(history.memoryBytes()) / double(history.size());
            std::printf("   %d traces: %.0f bytes in all, %.1f bytes a pass, %.2f bytes a value", traceCount,
                        double(history.memoryBytes()), perPass, perPass / traceCount);
            if (lddRate150 > 0 && lddRate50 > 0)
                std::printf("; an hour of LDD-1500 TEC: %.0f kB at 150 ms, %.0f kB at 50 ms", perPass * lddRate150 * 3.6,
                            perPass * lddRate50 * 3.6);
            std::printf("\n");
        }
        std::printf("\n");
    }

    // 4. Redrawing 8 traces of a full day.
    if (parts.contains(QLatin1Char('4'))) {
        appSettings.store().clear();
        DeviceSession session(&appSettings);
        TrendFeed feed(&session);
        feed.history().reset(eightTraces());
        fill(feed.history());
        TrendsWindow window(&feed, nullptr);
        emit feed.tracesChanged();
        window.resize(1000, 900);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            ++failures;
        window.setSpan(TrendsWindow::Span::All);
        QCoreApplication::processEvents();
        window.plotImage();

        constexpr int rounds = 20;
        QElapsedTimer clock;
        qint64 drawNs = 0;
        qint64 paintNs = 0;
        for (int i = 0; i < rounds; ++i) {
            clock.start();
            window.redraw();
            drawNs += clock.nsecsElapsed();
            clock.start();
            const QImage image = window.plotImage();
            paintNs += clock.nsecsElapsed();
            if (image.isNull())
                ++failures;
        }
        const TrendHistory &history = feed.history();
        clock.start();
        std::size_t points = 0;
        for (int i = 0; i < rounds; ++i) {
            for (int t = 0; t < history.traceCount(); ++t)
                points += std::size_t(TrendMath::decimate(history.times(), history.values(t), history.size(),
                                                          history.firstTime(), history.lastTime(), 800)
                                          .size());
        }
        const double decimateMs = clock.nsecsElapsed() / 1e6 / rounds;
        const double drawMs = drawNs / 1e6 / rounds;
        const double paintMs = paintNs / 1e6 / rounds;
        std::printf("4. Redrawing 8 traces x %zu passes (24 hours, all shown), %d panes, %d rounds\n",
                    history.size(), window.panes().size(), rounds);
        std::printf("   decimation alone      %7.2f ms  (%zu points of %zu samples)\n", decimateMs,
                    points / rounds, history.size() * std::size_t(history.traceCount()));
        std::printf("   redraw (data, axes)   %7.2f ms\n", drawMs);
        std::printf("   painting the panes    %7.2f ms\n", paintMs);
        std::printf("   pause it keeps between redraws  %d ms (%.1f redraws a second at most)\n",
                    window.redrawPauseMs(), 1000.0 / window.redrawPauseMs());
        std::printf("   share of the time redrawing takes then: %.2f (of 100 ms: %.2f)\n",
                    (drawMs + paintMs) / window.redrawPauseMs(), (drawMs + paintMs) / 100.0);
    }
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively(); // made by isolateSettings
    QDir::current().removeRecursively();                                 // made above
    return failures == 0 ? 0 : 1;
}
