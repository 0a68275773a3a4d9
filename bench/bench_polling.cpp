// Polling rate of the program against the virtual board, both run as they
// ship (lumatic offscreen, virtual-board with a trace). One read is in flight
// at a time and the next goes out one commands pause after the reply, so no
// more than 1 / (pause + reply time) requests per second are possible; the
// ratio shows what the program, the pseudo-terminal and the machine cost on
// top of that.
//
//   cmake --build build --target benchmarks && build/bench/bench_polling [seconds]
//
// Each run works in a temporary folder with a settings store of its own.

#include "programrun.h"

#include <QCoreApplication>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

namespace {

struct Setup
{
    int pauseMs;
    int replyDelayMs;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const Setup setups[] = {{150, 0}, {150, 50}, {50, 0}};

    std::printf("%d s of polling each, after the first pass over the registers\n", seconds);
    std::printf("pause  reply  requests  requests/s  possible/s  ratio  extra per request\n");
    int failures = 0;
    for (const Setup &setup : setups) {
        ProgramRun run;
        run.setSetting(QStringLiteral("userSettings/comPort/commandsDelay"), setup.pauseMs);
        if (!run.startBoard({QStringLiteral("--delay"), QString::number(setup.replyDelayMs)}) || !run.startPanel()) {
            std::fprintf(stderr, "bench_polling: %s\n", qPrintable(run.errorString()));
            return 1;
        }
        // The sample model has 22 registers: skip identification and the
        // first pass, then measure.
        const int skip = 1 + 22;
        const bool started = QTest::qWaitFor([&] { return run.traceRequests().size() > skip; }, 60000);
        const bool measured = started && QTest::qWaitFor([&] {
            const QList<double> times = run.traceTimes();
            return times.constLast() - times.at(skip) >= seconds;
        }, (seconds + 60) * 1000);
        run.stopPanel();
        if (!measured) {
            std::fprintf(stderr, "bench_polling: polling did not go on:%s\n", qPrintable(run.diagnostics()));
            ++failures;
            continue;
        }
        const QStringList requests = run.traceRequests();
        const QList<double> times = run.traceTimes();
        const int count = requests.size() - 1 - skip; // intervals measured
        const double span = times.constLast() - times.at(skip);
        const double rate = count / span;
        const double possible = 1000.0 / (setup.pauseMs + setup.replyDelayMs);
        const int identifications = requests.mid(skip).count(QStringLiteral("J0702"));
        std::printf("%3d ms %4d ms  %8d  %10.2f  %10.2f  %4.0f%%  %8.2f ms%s\n", setup.pauseMs, setup.replyDelayMs,
                    count, rate, possible, 100 * rate / possible, 1000 / rate - 1000 / possible,
                    identifications ? qPrintable(QStringLiteral("  (%1 identifications)").arg(identifications))
                                    : "");
    }
    return failures == 0 ? 0 : 1;
}
