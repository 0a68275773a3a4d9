// The instrument interface against the board itself, both run as they ship
// (lumatic --headless, virtual-board with a trace):
//  1. query round trip: a register read through the interface (REG?, which
//     waits its turn on the link behind the polling walk and one commands
//     pause) and a cached value (PAR:MEAS?), against a read straight on the
//     board's pseudo-terminal with nothing else on the line;
//  2. the polling rate while one client queries the interface as fast as the
//     replies come, against the rate with no client: polling must not starve.
//
//   cmake --build build --target benchmarks && build/bench/bench_automation [seconds]

#include "programrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int firstPass = 23;


bool startHeadless(ProgramRun &run, int pauseMs)
{
    run.setSetting(QStringLiteral("userSettings/comPort/commandsDelay"), pauseMs);
    if (!run.startBoard() || !run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"),
                                              QStringLiteral("0")})) {
        std::fprintf(stderr, "bench_automation: %s\n", qPrintable(run.errorString()));
        return false;
    }
    return QTest::qWaitFor([&] { return run.traceRequests().size() > firstPass && run.commandServerPort() != 0; }, 60000);
}

// Round trips of one query line, in milliseconds (median).
double interfaceRoundTrip(QTcpSocket &socket, const QByteArray &line, int count)
{
    QList<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        socket.write(line);
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(10000))
                return -1;
        }
        socket.readLine();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Round trips of J0101 straight on a board's pseudo-terminal (median, ms).
double directRoundTrip(int count)
{
    ProgramRun run;
    if (!run.startBoard())
        return -1;
    QSerialPort port(run.boardLink());
    if (!port.open(QIODevice::ReadWrite))
        return -1;
    QList<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        QByteArray reply;
        timer.start();
        port.write("J0101\r");
        while (!reply.contains('\r')) {
            if (!port.waitForReadyRead(2000))
                return -1;
            reply += port.readAll();
        }
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Requests per second the board received after the first pass, over seconds
// of polling, while work() runs (it returns when asked to stop).
double pollingRate(ProgramRun &run, int seconds, const std::function<void(const std::function<bool()> &)> &work)
{
    const int from = run.traceRequests().size();
    const double start = run.traceTimes().constLast();
    const auto done = [&] { return run.traceTimes().constLast() - start >= seconds; };
    work(done);
    if (!QTest::qWaitFor(done, (seconds + 60) * 1000))
        std::fprintf(stderr, "bench_automation: polling stopped before %d s; the rate is over the time it ran\n", seconds);
    const QStringList requests = run.traceRequests();
    const QList<double> times = run.traceTimes();
    const int polls = requests.mid(from).filter(QRegularExpression(QStringLiteral("^J"))).size();
    return polls / (times.constLast() - times.at(from - 1));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const int queries = 50;

    const double direct = directRoundTrip(queries * 4);
    std::printf("Query round trip, median of %d (direct read: %d), ms\n", queries, queries * 4);
    std::printf("pause  direct J0101  interface REG? 0101  ratio  interface PAR:MEAS? (cached)\n");
    for (const int pauseMs : {150, 50}) {
        ProgramRun run;
        if (!startHeadless(run, pauseMs))
            return 1;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, run.commandServerPort());
        if (!socket.waitForConnected(10000))
            return 1;
        const double viaRegister = interfaceRoundTrip(socket, "REG? 0101\n", queries);
        const double cached = interfaceRoundTrip(socket, "PAR:MEAS? \"Current\"\n", queries * 20);
        std::printf("%3d ms  %10.3f  %19.3f  %5.0fx  %10.3f\n", pauseMs, direct, viaRegister, viaRegister / direct,
                    cached);
    }

    std::printf("\nPolling rate over %d s (requests/s read by the walk, pause 150 ms)\n", seconds);
    std::printf("client                          alone   with client  ratio  client queries/s\n");
    const struct
    {
        const char *name;
        QByteArray line;
    } clients[] = {{"PAR:MEAS? (cached values)", "PAR:MEAS? \"Current\"\n"}, {"REG? (reads on the link)", "REG? 0101\n"}};
    for (const auto &client : clients) {
        ProgramRun run;
        if (!startHeadless(run, 150))
            return 1;
        const double alone = pollingRate(run, seconds, [](const std::function<bool()> &) {});
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, run.commandServerPort());
        if (!socket.waitForConnected(10000))
            return 1;
        int answered = 0;
        QElapsedTimer clock;
        clock.start();
        const double busy = pollingRate(run, seconds, [&](const std::function<bool()> &done) {
            while (!done()) {
                socket.write(client.line);
                while (!socket.canReadLine()) {
                    if (!socket.waitForReadyRead(10000))
                        return;
                }
                socket.readLine();
                ++answered;
            }
        });
        // The REG? reads are counted by the board as well: the walk's own
        // share is what is left.
        const double clientRate = answered / (clock.nsecsElapsed() / 1e9);
        const double walk = client.line.startsWith("REG?") ? busy - clientRate : busy;
        std::printf("%-30s  %6.2f  %11.2f  %5.2f  %10.1f\n", client.name, alone, walk, walk / alone, clientRate);
    }
    return 0;
}
