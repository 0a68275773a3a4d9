// Recipes: how closely WAIT and a sweep's dwell keep to the wall clock over
// a long recipe, and what the runner costs while a recipe waits.
//
//   cmake --build build --target benchmarks
//   (cd "$(mktemp -d)" && /path/to/build/bench/bench_recipes [--minutes M] [--cpu-seconds S] [--rounds R])
//
// Timing (default 2 minutes; the 10-minute recipe is --minutes 10):
// a station's runner on the virtual board, in this process, runs half the
// time as WAIT 1 after WAIT 1 and half as a sweep of 1 s dwells. The waits'
// end is where the next step starts, against the monotonic clock; a dwell
// runs from its set value having gone out (the session's report) to its row.
// Each is printed as the error per hour: what the recipe's times gain or lose
// over an hour of them.
//
// CPU: the built lumatic --headless, polling the virtual board (a process of
// its own), measured from the scheduler for S seconds (default 20): idle, then
// with a recipe in WAIT 3600, then in a WAIT:STAB that is never met (every
// reading compared), in turns for R rounds (default 3); medians, and the
// ratios against idle polling (goal: at most 1.05).
//
// Each run works in a temporary folder with a settings store of its own.

#include "programrun.h"
#include "recipes/reciperunner.h"
#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "stationfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// CPU seconds of a process so far, every thread, from the scheduler's
// nanosecond counts (/proc/PID/task/*/schedstat): clock ticks are too coarse
// for a program that idles at a millisecond a second.
double cpuSeconds(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    double seconds = 0;
    for (const QString &thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

struct Timing
{
    int waits = 0;
    double waitSeconds = 0;   // asked for
    double waitMeasured = 0;  // from the first wait's start to the last one's end
    QList<double> dwellErrors; // each dwell, measured minus asked (s)
    double dwellSeconds = 0;
    bool ok = false;
};

Timing measureTiming(int seconds)
{
    Timing timing;
    appSettings.store().clear();
    appSettings.setComCommandsDelay(20);
    StationFixture fixture;
    if (!fixture.start()) {
        std::fprintf(stderr, "bench_recipes: %s (%s)\n", qPrintable(fixture.errorString()),
                     fixture.session() ? qPrintable(fixture.session()->lastError()) : "");
        return timing;
    }
    RecipeRunner *runner = fixture.station()->recipeRunner();
    const int waits = std::max(2, seconds / 2);
    const int dwells = std::max(2, seconds / 2);
    QByteArray text = "# timing\n";
    for (int i = 0; i < waits; ++i)
        text += "WAIT 1\n";
    text += "SWE \"Current\",1," + QByteArray::number(dwells) + ",1,1\n";
    StationFixture::writeFile(QStringLiteral("timing.scpi"), text);

    QElapsedTimer clock;
    clock.start();
    QList<qint64> stepStarts;
    qint64 setOutNs = -1;
    QObject::connect(runner, &RecipeRunner::stepStarted, runner,
                     [&](int, int) { stepStarts << clock.nsecsElapsed(); });
    QObject::connect(fixture.session()->requests(), &FollowedRequests::requestFinished, runner,
                     [&](const QString &request, const QString &origin, DeviceSession::RequestOutcome outcome,
                         const QString &) {
                         if (origin == runner->origin() && outcome == DeviceSession::RequestOutcome::Written
                             && request.startsWith(QLatin1String("P0300")))
                             setOutNs = clock.nsecsElapsed();
                     });
    QObject::connect(runner, &RecipeRunner::sweepRow, runner, [&](double, const QList<double> &) {
        if (setOutNs >= 0)
            timing.dwellErrors << double(clock.nsecsElapsed() - setOutNs) / 1e9 - 1.0;
        setOutNs = -1;
    });
    QSignalSpy done(runner, &RecipeRunner::finished);
    if (!runner->start(QStringLiteral("timing.scpi")).ok() || !done.wait((seconds + 120) * 1000)
        || !done.first().at(0).toBool() || stepStarts.size() != waits + 1) {
        std::fprintf(stderr, "bench_recipes: the timing recipe did not complete (%s, %d steps)\n",
                     done.isEmpty() ? "still running" : qPrintable(done.first().at(1).toString()),
                     int(stepStarts.size()));
        return timing;
    }
    timing.waits = waits;
    timing.waitSeconds = waits;
    // The last wait ends where the sweep starts.
    timing.waitMeasured = double(stepStarts.at(waits) - stepStarts.at(0)) / 1e9;
    timing.dwellSeconds = dwells;
    timing.ok = timing.dwellErrors.size() == dwells;
    if (!timing.ok)
        std::fprintf(stderr, "bench_recipes: %d of %d dwells measured\n", int(timing.dwellErrors.size()), dwells);
    return timing;
}

// CPU seconds per second of lumatic --headless over a window, with the
// recipe given (none: idle polling) waiting meanwhile.
double measureCpu(const QByteArray &recipe, int seconds, QString *error)
{
    ProgramRun run;
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0")};
    if (!recipe.isEmpty()) {
        QFile file(run.workDir() + QStringLiteral("/wait.scpi"));
        if (!file.open(QIODevice::WriteOnly) || file.write(recipe) != recipe.size()) {
            *error = QStringLiteral("cannot write the recipe");
            return -1;
        }
        arguments << QStringLiteral("--run") << QStringLiteral("wait.scpi");
    }
    if (!run.startBoard() || !run.startPanel(arguments)) {
        *error = run.errorString();
        return -1;
    }
    // After the first pass (and the recipe's start): 22 registers and the
    // identification, then a few more passes.
    const bool polling = QTest::qWaitFor([&] { return run.traceRequests().size() > 3 * 23; }, 60000);
    const bool started = recipe.isEmpty()
                         || QTest::qWaitFor([&] { return run.logTexts().join(QLatin1Char('\n')).contains(
                                                      QStringLiteral("Recipe wait.scpi started")); },
                                            60000);
    if (!polling || !started) {
        *error = QStringLiteral("the program did not poll") + run.diagnostics();
        return -1;
    }
    const qint64 pid = run.panel().processId();
    const double before = cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double used = cpuSeconds(pid) - before;
    const double elapsed = wall.elapsed() / 1000.0;
    const bool stillWaiting = recipe.isEmpty() || !run.logTexts().join(QLatin1Char('\n')).contains(
                                                      QStringLiteral("Recipe wait.scpi ended"));
    run.stopPanel();
    if (before < 0 || !stillWaiting) {
        *error = QStringLiteral("the recipe did not wait all along") + run.diagnostics();
        return -1;
    }
    return used / elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList arguments = QCoreApplication::arguments();
    const auto option = [&arguments](const char *name, int fallback) {
        const int at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? std::max(1, arguments.at(at + 1).toInt()) : fallback;
    };
    const int minutes = option("--minutes", 2);
    const int cpuSecondsEach = option("--cpu-seconds", 20);
    const int rounds = option("--rounds", 3);

    // Timing, against the monotonic clock.
    std::printf("Timing: a %d-minute recipe, half WAIT 1 after WAIT 1, half a sweep of 1 s dwells\n", minutes);
    const Timing timing = measureTiming(minutes * 60);
    int failures = 0;
    if (!timing.ok) {
        ++failures;
    } else {
        const double waitError = timing.waitMeasured - timing.waitSeconds;
        double dwellError = 0;
        for (const double e : timing.dwellErrors)
            dwellError += e;
        const QList<double> dwells = timing.dwellErrors;
        std::printf("%-8s %6s %12s %12s %14s %12s\n", "", "count", "asked (s)", "error (ms)", "error (s/h)", "ratio");
        std::printf("%-8s %6d %12.1f %12.3f %14.3f %12.6f\n", "WAIT", timing.waits, timing.waitSeconds,
                    waitError * 1000, waitError / timing.waitSeconds * 3600, timing.waitMeasured / timing.waitSeconds);
        std::printf("%-8s %6d %12.1f %12.3f %14.3f %12.6f\n", "dwell", int(dwells.size()), timing.dwellSeconds,
                    dwellError * 1000, dwellError / timing.dwellSeconds * 3600,
                    (timing.dwellSeconds + dwellError) / timing.dwellSeconds);
        std::printf("         each dwell: median %.3f ms, last %.3f ms late\n", median(dwells) * 1000,
                    dwells.constLast() * 1000);
    }

    // CPU while waiting, against the same program idle-polling.
    std::printf("\nCPU of lumatic --headless polling, %d s a run, %d rounds (medians)\n", cpuSecondsEach, rounds);
    const QByteArray waiting = "LAS OFF\nWAIT 3600\n";
    const QByteArray stable = "LAS OFF\nPAR:SETP \"TEC temperature\",40\nWAIT:STAB \"TEC temperature\",0.01,60\n";
    QList<double> idle, waitCpu, stableCpu;
    for (int round = 0; round < rounds; ++round) {
        QString error;
        for (auto [recipe, list] : {std::pair<QByteArray, QList<double> *>{QByteArray(), &idle},
                                    {waiting, &waitCpu},
                                    {stable, &stableCpu}}) {
            const double cpu = measureCpu(recipe, cpuSecondsEach, &error);
            if (cpu < 0) {
                std::fprintf(stderr, "bench_recipes: %s\n", qPrintable(error));
                return 1;
            }
            *list << cpu;
        }
    }
    std::printf("%-28s %14s %8s\n", "", "CPU (ms/s)", "ratio");
    std::printf("%-28s %14.2f %8s\n", "idle polling (floor)", median(idle) * 1000, "1.00");
    std::printf("%-28s %14.2f %8.3f\n", "recipe in WAIT", median(waitCpu) * 1000, median(waitCpu) / median(idle));
    std::printf("%-28s %14.2f %8.3f\n", "recipe in WAIT:STAB", median(stableCpu) * 1000,
                median(stableCpu) / median(idle));
    std::printf("goal: at most 1.05 x\n");
    return failures == 0 ? 0 : 1;
}
