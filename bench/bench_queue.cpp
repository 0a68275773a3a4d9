// Cost of queueing one request on the link behind many that wait: writes
// and reads (two writes to one read, as a loaded preset and polling give)
// queued while one exchange is in flight to a board that never answers.
// Prints the time per request for growing queue lengths and its ratio to the
// shortest; a ratio near 1 means constant time per request.
//
//   cmake --build build --target benchmarks && build/bench/bench_queue [largest]
//
// Runs with a settings store of its own (never the user's).

#include "board/virtualboard.h"
#include "link/comport.h"
#include "settings/appsettings.h"
#include "settings/storedlinesettings.h"

#include "isolatedsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    isolateSettings(argv);
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;

    VirtualBoard board;
    VirtualBoard::Faults faults;
    faults.silentAfter = 0;
    board.setFaults(faults);
    board.setKeepRequests(false);
    QString error;
    if (!board.open(&error)) {
        std::fprintf(stderr, "bench_queue: %s\n", qPrintable(error));
        return 1;
    }
    appSettings.setComPort(board.slavePath());
    ComPort link(storedLineSettings(appSettings));

    std::printf("%10s %14s %8s\n", "queued", "ns per request", "ratio");
    double first = 0;
    for (int count = 1000; count <= largest; count *= 10) {
        link.setPortState(true);
        if (!link.isOpen())
            return 1;
        link.putIntoQueue(QStringLiteral("J0702")); // in flight, never answered
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i) {
            if (i % 3 == 2)
                link.putIntoQueue(QStringLiteral("J0100"));
            else
                link.putIntoQueue(QStringLiteral("P0100 %1").arg(i & 0xFFFF, 4, 16, QLatin1Char('0')));
        }
        const double perRequest = double(clock.nsecsElapsed()) / count;
        if (first == 0)
            first = perRequest;
        std::printf("%10d %14.0f %8.2f\n", count, perRequest, perRequest / first);
        link.setPortState(false);
    }
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively(); // made by isolateSettings
    return 0;
}
