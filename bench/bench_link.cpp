// Request rate of the link when the board answers writes later than the
// commands pause: polling as the main window drives it, with writes in
// between. Reports the rate and how close it comes to what one exchange in
// flight allows for this board.
//
//   cmake --build build --target benchmarks && build/bench/bench_link [writes]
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
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int pauseMs = 150;      // the default commands pause
constexpr int writeReplyMs = 300; // slower than the pause
constexpr int readReplyMs = 5;

} // namespace

int main(int argc, char *argv[])
{
    isolateSettings(argv);
    QCoreApplication app(argc, argv);
    const int writes = argc > 1 ? std::atoi(argv[1]) : 40;

    VirtualBoard board;
    VirtualBoard::Faults faults;
    faults.replyDelayMs = readReplyMs;
    faults.writeReplyDelayMs = writeReplyMs;
    board.setFaults(faults);
    QString error;
    if (!board.open(&error)) {
        std::fprintf(stderr, "bench_link: %s\n", qPrintable(error));
        return 1;
    }
    appSettings.setComPort(board.slavePath());
    appSettings.setComCommandsDelay(pauseMs);

    ComPort link(storedLineSettings(appSettings));
    int writesLeft = writes;
    int replies = 0;
    int timeouts = 0;
    bool polling = true;
    const QStringList codes{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0300"),
                            QStringLiteral("0500"), QStringLiteral("0700")};
    int next = 0;
    const auto pollNext = [&] {
        if (polling)
            link.putIntoQueue(QStringLiteral("J") + codes.at(next++ % codes.size()));
    };
    QObject::connect(&link, &ComPort::receivedDataSignal, &link, [&] {
        if (writesLeft > 0) {
            link.putIntoQueue(QStringLiteral("P0200 %1").arg(writesLeft--, 4, 16, QLatin1Char('0')));
            if (++replies % 2 == 0)
                return;
        } else {
            polling = false;
            app.quit();
            return;
        }
        pollNext();
    });
    QObject::connect(&link, &ComPort::dataIsSentSignal, &link, pollNext);
    QObject::connect(&link, &ComPort::portTimeroutOccure, &link, [&] { ++timeouts; });

    link.setPortState(true);
    if (!link.isOpen())
        return 1;
    QElapsedTimer clock;
    clock.start();
    pollNext();
    QTimer::singleShot(writes * 2000 + 10000, &app, &QCoreApplication::quit);
    app.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;

    const auto requests = board.requests();
    int reads = 0;
    int written = 0;
    for (const auto &request : requests)
        (request.text.startsWith('P') ? written : reads) += 1;
    // One exchange in flight: a read takes its reply time plus the pause, a
    // write the longer of its reply time and the pause; the run ends at the
    // last reply, without its pause.
    const double floorSeconds =
        (reads * (readReplyMs + pauseMs) - pauseMs + written * qMax(writeReplyMs, pauseMs)) / 1000.0;
    std::printf("pause %d ms, read replies after %d ms, write replies after %d ms\n", pauseMs, readReplyMs,
                writeReplyMs);
    std::printf("%d requests (%d reads, %d writes) in %.2f s: %.2f requests/s\n", int(requests.size()), reads,
                written, seconds, requests.size() / seconds);
    std::printf("one exchange in flight allows %.2f requests/s here: %.0f%% of it reached, %d time-outs\n",
                requests.size() / floorSeconds, 100.0 * floorSeconds / seconds, timeouts);
    link.setPortState(false);
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively(); // made by isolateSettings
    return timeouts == 0 ? 0 : 1;
}
