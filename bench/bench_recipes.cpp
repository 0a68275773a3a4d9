// Recipes: how closely WAIT and a sweep's dwell keep to the wall clock over
// a long recipe, and what the runner costs while a recipe waits.
//
//   cmake --build build --target benchmarks
//   (cd "$(mktemp -d)" && /path/to/build/bench/bench_recipes [--minutes M] [--cpu-seconds S] [--rounds R]
//                                                             [--callgrind-rounds C] [--scheduler | --callgrind])
//   --windows also prints every window's figures.
//
// Timing (default 2 minutes; the full 10-minute recipe is --minutes 10):
// a station's runner on the virtual board, in this process, runs half the
// time as WAIT 1 after WAIT 1 and half as a sweep of 1 s dwells. The waits'
// end is where the next step starts, against the monotonic clock; a dwell
// runs from its set value having gone out (the session's report) to its row.
// Each is printed as the error per hour: what the recipe's times gain or lose
// over an hour of them.
//
// CPU: one built lumatic --headless polling one virtual board (a process of
// its own), measured in windows of S seconds (default 15) taken in turns:
// idle polling, a recipe in WAIT 3600, idle, a recipe in a WAIT:STAB that is
// never met (every reading compared), idle, … Each recipe window's figure
// per exchange is set against the mean of the idle windows on either side;
// the median of those ratios is the result (goal: at most 1.05). First the
// scheduler's CPU time for R rounds (default 5), then, with valgrind
// installed, the program again under callgrind for C rounds (default 3),
// counting instructions, which a loaded machine does not move. --scheduler
// or --callgrind runs only the one (--callgrind skips the timing too).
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
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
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

void printTiming(const Timing &timing)
{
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

// A client of the program's command server: starts and aborts the recipes
// between the measured windows, and is gone during them.
class Control
{
public:
    explicit Control(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(10000);
    }
    ~Control()
    {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(5000);
    }
    void send(const QByteArray &line)
    {
        socket.write(line + '\n');
        socket.flush();
    }
    // One query's reply; empty when none came.
    QString ask(const QByteArray &query)
    {
        send(query);
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(30000))
                return QString();
        }
        return QString::fromUtf8(socket.readLine()).trimmed();
    }

private:
    QTcpSocket socket;
};

enum class Kind { Idle, Wait, Stable };

struct Window
{
    Kind kind = Kind::Idle;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    int exchanges = 0;
    double instructions = -1; // under callgrind only
};

// The recipes: the laser off first, then a wait that outlasts every window.
// WAIT:STAB compares every reading of the parameter; within ±0.01 for an
// hour is never met while measured.
const QByteArray waitingRecipe = "LAS OFF\nWAIT 3600\n";
const QByteArray stableRecipe = "LAS OFF\nPAR:SETP \"TEC temperature\",40\nWAIT:STAB \"TEC temperature\",0.01,3600\n";

// The instructions counted since the last dump, by a dump of the running
// callgrind (its totals line); -1 when it gave none.
double callgrindDump(qint64 pid, const QString &folder)
{
    const QDir dir(folder);
    const QStringList before = dir.entryList({QStringLiteral("callgrind.out*")}, QDir::Files);
    QProcess control;
    control.start(QStringLiteral("callgrind_control"), {QStringLiteral("-d"), QString::number(pid)});
    if (!control.waitForFinished(60000) || control.exitStatus() != QProcess::NormalExit || control.exitCode() != 0)
        return -1;
    QString dump;
    // The dump is written when the program next runs: wait for it.
    const bool written = QTest::qWaitFor(
        [&] {
            for (const QString &name : dir.entryList({QStringLiteral("callgrind.out*")}, QDir::Files)) {
                if (!before.contains(name))
                    dump = dir.filePath(name);
            }
            return !dump.isEmpty();
        },
        30000);
    QFile file(dump);
    if (!written || !QTest::qWaitFor([&] { return file.size() > 0; }, 10000) || !file.open(QIODevice::ReadOnly))
        return -1;
    double total = -1;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("totals:") || line.startsWith("summary:"))
            total = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
    }
    file.close();
    file.remove();
    return total;
}

// One lumatic --headless on one virtual board, measured over windows of
// the same length in turns: idle polling, a recipe in WAIT, idle polling, a
// recipe in WAIT:STAB, idle polling, … (the recipes started with
// SEQ:RUN and aborted with SEQ:ABOR between the windows). One process and
// one board for both sides, so that where the scheduler puts the process
// and how loaded the machine is moves both alike.
QList<Window> measureWindows(int seconds, int rounds, bool callgrind, QString *error)
{
    QList<Window> windows;
    ProgramRun run;
    const QString dumps = run.path(QStringLiteral("callgrind"));
    if (callgrind) {
        QDir().mkpath(dumps);
        run.setPanelLauncher({QStringLiteral("valgrind"), QStringLiteral("--tool=callgrind"),
                              QStringLiteral("--callgrind-out-file=") + dumps + QStringLiteral("/callgrind.out")});
    }
    for (const auto &[name, text] : {std::pair<QString, QByteArray>{QStringLiteral("wait.scpi"), waitingRecipe},
                                     {QStringLiteral("stable.scpi"), stableRecipe}}) {
        QFile file(run.workDir() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            *error = QStringLiteral("cannot write ") + name;
            return {};
        }
    }
    if (!run.startBoard()
        || !run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0")})) {
        *error = run.errorString();
        return {};
    }
    // The first pass (22 registers and the identification), then a few more.
    if (!QTest::qWaitFor([&] { return run.traceRequests().size() > 3 * 23 && run.commandServerPort() != 0; },
                         callgrind ? 300000 : 60000)) {
        *error = QStringLiteral("the program did not poll") + run.diagnostics();
        return {};
    }
    const qint64 pid = run.panel().processId();
    const quint16 port = run.commandServerPort();
    const int settleMs = callgrind ? 5000 : 1000;

    // Until SEQ:STATe? answers one of these (its start).
    const auto reachState = [&](const QStringList &prefixes) {
        QString state;
        const auto matches = [&] {
            for (const QString &prefix : prefixes) {
                if (state.startsWith(prefix))
                    return true;
            }
            return false;
        };
        const bool reached = QTest::qWaitFor(
            [&] {
                {
                    Control control(port);
                    state = control.ask("SEQ:STAT?");
                }
                if (matches())
                    return true;
                QTest::qWait(100);
                return false;
            },
            60000);
        if (!reached)
            *error = QStringLiteral("the recipe is %1, not %2").arg(state, prefixes.join(QLatin1String(" or ")))
                     + run.diagnostics();
        return reached;
    };
    const auto waitingState = [](Kind kind) {
        switch (kind) {
        case Kind::Wait:
            return QStringList{QStringLiteral("RUNNING,2,")};
        case Kind::Stable:
            return QStringList{QStringLiteral("RUNNING,3,")};
        case Kind::Idle:
            break;
        }
        return QStringList{QStringLiteral("IDLE"), QStringLiteral("ABORTED")};
    };
    const auto prepare = [&](Kind kind) {
        {
            Control control(port);
            if (kind == Kind::Idle) {
                // Ends safe: the answer comes once the laser's off command is out.
                control.send("SEQ:ABOR");
                if (control.ask("*OPC?") != QLatin1String("1")) {
                    *error = QStringLiteral("SEQ:ABOR was not answered") + run.diagnostics();
                    return false;
                }
            } else {
                control.send(kind == Kind::Wait ? "SEQ:RUN \"wait.scpi\"" : "SEQ:RUN \"stable.scpi\"");
            }
        }
        if (!reachState(waitingState(kind)))
            return false;
        // The client gone and the last lines logged before the window starts.
        QTest::qWait(settleMs);
        return true;
    };

    QList<Kind> order{Kind::Idle};
    for (int round = 0; round < rounds; ++round)
        order << Kind::Wait << Kind::Idle << Kind::Stable << Kind::Idle;
    if (callgrind)
        callgrindDump(pid, dumps); // what came before the first window
    for (const Kind kind : order) {
        if (!prepare(kind))
            return {};
        Window window;
        window.kind = kind;
        if (callgrind && callgrindDump(pid, dumps) < 0) {
            *error = QStringLiteral("callgrind_control gave no dump");
            return {};
        }
        const int requestsBefore = int(run.traceRequests().size());
        const double cpuBefore = cpuSeconds(pid);
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(seconds * 1000);
        window.cpuSeconds = cpuSeconds(pid) - cpuBefore;
        window.wallSeconds = wall.elapsed() / 1000.0;
        window.exchanges = int(run.traceRequests().size()) - requestsBefore;
        if (callgrind)
            window.instructions = callgrindDump(pid, dumps);
        if (cpuBefore < 0 || window.exchanges <= 0 || (callgrind && window.instructions < 0)) {
            *error = QStringLiteral("a window measured nothing") + run.diagnostics();
            return {};
        }
        // The recipe waited all along.
        if (!reachState(waitingState(kind)))
            return {};
        windows << window;
    }
    run.stopPanel();
    return windows;
}

struct Comparison
{
    QList<double> ratios;   // each recipe window against the idle ones on either side
    QList<double> perSecond; // CPU seconds per second of the recipe windows
};

// value(window) of each window of a kind against the mean of the idle
// windows before and after it.
Comparison compare(const QList<Window> &windows, Kind kind, double (*value)(const Window &))
{
    Comparison comparison;
    for (int i = 1; i + 1 < windows.size(); ++i) {
        if (windows.at(i).kind != kind)
            continue;
        const double floor = (value(windows.at(i - 1)) + value(windows.at(i + 1))) / 2;
        comparison.ratios << value(windows.at(i)) / floor;
        comparison.perSecond << windows.at(i).cpuSeconds / windows.at(i).wallSeconds;
    }
    return comparison;
}

double cpuPerExchange(const Window &window)
{
    return window.cpuSeconds / window.exchanges;
}

double instructionsPerExchange(const Window &window)
{
    return window.instructions / window.exchanges;
}

} // namespace

// Measures the windows and prints the rows: the floor, then each recipe's
// median ratio with the lowest and highest.
bool reportCpu(int cpuSecondsEach, int rounds, bool callgrind, bool showWindows)
{
    std::printf("\n%s of lumatic --headless, one process on one board, in %d s windows taken in turns:\n"
                "idle polling, a recipe in WAIT, idle, a recipe in WAIT:STAB, idle, ... (%d rounds); each recipe\n"
                "window against the idle windows on either side, per exchange\n",
                callgrind ? "Instructions (callgrind)" : "CPU (scheduler)", cpuSecondsEach, rounds);
    QString error;
    const QList<Window> windows = measureWindows(cpuSecondsEach, rounds, callgrind, &error);
    if (windows.isEmpty()) {
        std::fprintf(stderr, "bench_recipes: %s\n", qPrintable(error));
        return false;
    }
    const auto value = callgrind ? instructionsPerExchange : cpuPerExchange;
    if (showWindows) {
        for (const Window &window : windows) {
            static const char *const names[] = {"idle", "WAIT", "WAIT:STAB"};
            std::printf("  %-10s %6.2f s %5d exchanges %8.3f ms CPU", names[int(window.kind)], window.wallSeconds,
                        window.exchanges, window.cpuSeconds * 1000);
            if (callgrind)
                std::printf(" %12.0f instructions", window.instructions);
            std::printf("\n");
        }
    }
    QList<double> idleSecond, idleValue;
    for (const Window &window : windows) {
        if (window.kind == Kind::Idle) {
            idleSecond << window.cpuSeconds / window.wallSeconds;
            idleValue << value(window);
        }
    }
    if (callgrind)
        std::printf("%-24s %18s %8s %8s %8s\n", "", "instr./exchange", "ratio", "lowest", "highest");
    else
        std::printf("%-24s %12s %14s %8s %8s %8s\n", "", "CPU (ms/s)", "CPU (us/exch.)", "ratio", "lowest",
                    "highest");
    const auto row = [&](const char *name, const QList<double> &perSecond, const QList<double> &values,
                         const QList<double> &ratios) {
        const double scale = callgrind ? 1.0 : 1e6;
        if (callgrind)
            std::printf("%-24s %18.0f", name, median(values) * scale);
        else
            std::printf("%-24s %12.3f %14.1f", name, median(perSecond) * 1000, median(values) * scale);
        if (ratios.isEmpty()) {
            std::printf(" %8s\n", "1.000");
            return;
        }
        std::printf(" %8.3f %8.3f %8.3f\n", median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    };
    row("idle polling (floor)", idleSecond, idleValue, {});
    for (const auto &[kind, name] : {std::pair<Kind, const char *>{Kind::Wait, "recipe in WAIT"},
                                     {Kind::Stable, "recipe in WAIT:STAB"}}) {
        const Comparison comparison = compare(windows, kind, value);
        QList<double> values;
        for (const Window &window : windows) {
            if (window.kind == kind)
                values << value(window);
        }
        row(name, comparison.perSecond, values, comparison.ratios);
    }
    std::printf("goal: at most 1.05 x (the median)\n");
    return true;
}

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
    const int cpuSecondsEach = option("--cpu-seconds", 15);
    const int rounds = option("--rounds", 5);
    const int callgrindRounds = option("--callgrind-rounds", 3);
    const bool onlyCallgrind = arguments.contains(QLatin1String("--callgrind"));
    const bool onlyScheduler = arguments.contains(QLatin1String("--scheduler"));
    const bool showWindows = arguments.contains(QLatin1String("--windows"));

    // Timing, against the monotonic clock.
    int failures = 0;
    if (!onlyCallgrind) {
        std::printf("Timing: a %d-minute recipe, half WAIT 1 after WAIT 1, half a sweep of 1 s dwells\n", minutes);
        const Timing timing = measureTiming(minutes * 60);
        if (!timing.ok)
            ++failures;
        else
            printTiming(timing);
    }

    // CPU while waiting, against the same program idle-polling: from the
    // scheduler, then (valgrind installed) as instructions.
    if (!onlyCallgrind && !reportCpu(cpuSecondsEach, rounds, false, showWindows))
        ++failures;
    if (!onlyScheduler) {
        if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("callgrind_control")).isEmpty()) {
            std::printf("\nInstruction counts skipped: no valgrind (scripts/setup --bench)\n");
            if (onlyCallgrind)
                ++failures;
        } else if (!reportCpu(cpuSecondsEach, callgrindRounds, true, showWindows)) {
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
