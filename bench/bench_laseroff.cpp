// How long "laser off" waits while the link or the instrument interface is
// busy, measured as an operator or a lab script sees it:
//  1. preset (headless): client A loads a preset of N lines (alternating
//     0100:03E8 and 0300:1388) with MMEM:LOAD:PRES; once its first write has
//     reached the board, client B sends "LAS OFF;*OPC?". Figures: B's reply
//     time, the time until P0700 0010 reached the board, and the longest
//     time without a read on the wire while the preset went out.
//  2. window: the same preset loaded as File > Load settings loads it; once
//     its first write reached the board, the Laser button is clicked: the
//     time until P0700 0010 reached the board and until the button showed
//     the laser off again from the board's state word.
//  3. polling (headless): the preset alone; the longest time without a read
//     on the wire while its writes go out.
//  4. flood (headless): client A sends "REG? 0100" lines as fast as it reads
//     the answers (200 ahead); client B times "PAR:MEAS? \"Current\"", then
//     "LAS OFF;*OPC?".
// Every run also loads a preset saved from the board (each register once).
// The headless runs use the built lumatic and virtual-board (with a trace);
// the window runs in this process on the virtual board on a pty ("headless"
// as the third argument leaves it out: to measure another build's programs
// through LUMATIC_BINARY_DIR).
//
//   cmake --build build --target bench_laseroff && build/bench/bench_laseroff [lines] [samples] [headless]

#include "boardfixture.h"
#include "isolatedsettings.h"
#include "mainwindowfixture.h"
#include "programrun.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int firstPass = 23;
constexpr int longWaitMs = 600000;

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool writeLongPreset(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("DEVICE:0A1B\n");
    for (int i = 0; i < lines; ++i)
        file.write(i % 2 == 0 ? "0100:03E8\n" : "0300:1388\n");
    return true;
}

// A reply line on the socket, or an empty one after the wait.
QByteArray readReply(QTcpSocket &socket, int waitMs = longWaitMs)
{
    if (!QTest::qWaitFor([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; },
                         waitMs))
        return QByteArray();
    return socket.readLine().trimmed();
}

bool connectTo(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(10000);
}

// The preset's writes: everything written but the laser switch.
QStringList writesOf(const QStringList &requests)
{
    return requests.filter(QRegularExpression(QStringLiteral("^P(?!0700)")));
}

// The longest time without a read request on the wire between two trace
// indexes, in seconds.
double longestReadGap(const QStringList &requests, const QList<double> &times, int from, int to)
{
    double last = times.value(from);
    double longest = 0;
    for (int i = from; i <= to && i < requests.size(); ++i) {
        if (!requests.at(i).startsWith(QLatin1Char('J')))
            continue;
        longest = std::max(longest, times.at(i) - last);
        last = times.at(i);
    }
    if (to < times.size())
        longest = std::max(longest, times.at(to) - last);
    return longest;
}

bool startHeadless(ProgramRun &run)
{
    if (!run.startBoard() || !run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"),
                                              QStringLiteral("0")})) {
        std::fprintf(stderr, "bench_laseroff: %s\n", qPrintable(run.errorString()));
        return false;
    }
    return QTest::qWaitFor([&] { return run.traceRequests().size() > firstPass && run.commandServerPort() != 0; },
                           60000);
}

// Laser on through the interface, and seen on by the program.
bool laserOn(QTcpSocket &socket)
{
    socket.write("LAS ON;*OPC?\n");
    if (readReply(socket) != "1")
        return false;
    return QTest::qWaitFor(
        [&] {
            socket.write("LAS?\n");
            return readReply(socket) == "1";
        },
        30000);
}

void presetRun(const QString &name, const QByteArray &presetLine, ProgramRun &run)
{
    QTcpSocket a;
    QTcpSocket b;
    if (!connectTo(a, run.commandServerPort()) || !connectTo(b, run.commandServerPort()) || !laserOn(b)) {
        std::printf("%-28s  (no client or no laser)\n", qPrintable(name));
        return;
    }
    const int from = run.traceRequests().size();
    a.write(presetLine + "\nSYST:ERR?\n");
    // The preset's first write on the wire, or its refusal.
    const bool started = QTest::qWaitFor(
        [&] { return !writesOf(run.traceRequests().mid(from)).isEmpty() || a.canReadLine(); }, 30000);
    const double sent = nowSeconds();
    b.write("LAS OFF;*OPC?\n");
    const QByteArray reply = readReply(b);
    const double answered = nowSeconds();
    const QByteArray error = readReply(a);
    (void)QTest::qWaitFor([&] { return run.traceRequests().mid(from).contains(QStringLiteral("P0700 0010")); }, 30000);
    const QStringList requests = run.traceRequests();
    const QList<double> times = run.traceTimes();
    const int off = requests.indexOf(QStringLiteral("P0700 0010"), from);
    int lastWrite = from;
    for (int i = from; i < requests.size(); ++i) {
        if (!writesOf({requests.at(i)}).isEmpty())
            lastWrite = i;
    }
    const int writes = writesOf(requests.mid(from)).size();
    std::printf("%-28s  %-9s  %6d  %12.3f  %16.3f  %14.3f\n", qPrintable(name),
                started ? (error.startsWith("0,") ? "loaded" : "refused") : "?", writes, answered - sent,
                off >= 0 ? times.at(off) - sent : -1.0, longestReadGap(requests, times, from, lastWrite));
    if (reply != "1")
        std::printf("    B answered \"%s\"\n", reply.constData());
    if (!error.startsWith("0,"))
        std::printf("    A: %s\n", error.constData());
}

void pollingRun(const QString &name, ProgramRun &run)
{
    QTcpSocket a;
    if (!connectTo(a, run.commandServerPort())) {
        std::printf("%-28s  (no client)\n", qPrintable(name));
        return;
    }
    const int from = run.traceRequests().size();
    const double sent = nowSeconds();
    a.write("MMEM:LOAD:PRES \"preset.msf\";*OPC?\nSYST:ERR?\n");
    const QByteArray done = readReply(a);
    const double finished = nowSeconds();
    const QByteArray error = readReply(a);
    const QStringList requests = run.traceRequests();
    const QList<double> times = run.traceTimes();
    int first = -1;
    int last = -1;
    for (int i = from; i < requests.size(); ++i) {
        if (!writesOf({requests.at(i)}).isEmpty()) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    std::printf("%-28s  %-9s  %6d  %12.3f  %14.3f\n", qPrintable(name),
                done == "1" && error.startsWith("0,") ? "loaded" : "refused",
                first < 0 ? 0 : int(writesOf(requests.mid(first, last - first + 1)).size()), finished - sent,
                first < 0 ? 0.0 : longestReadGap(requests, times, first, last));
}

void floodRun(ProgramRun &run, int samples)
{
    QTcpSocket a;
    QTcpSocket b;
    if (!connectTo(a, run.commandServerPort()) || !connectTo(b, run.commandServerPort())) {
        std::printf("flood: no client\n");
        return;
    }
    const QByteArray line = "REG? 0100\n";
    int answers = 0;
    QObject::connect(&a, &QTcpSocket::readyRead, &a, [&] {
        while (a.canReadLine()) {
            a.readLine();
            ++answers;
            a.write(line);
        }
    });
    a.write(line.repeated(200));
    // A's lines fill the server's queue first.
    (void)QTest::qWaitFor([&] { return answers >= 5; }, 30000);
    QList<double> off;
    QList<double> measured;
    // The queries first: an off command is followed by the board's stop
    // pause, which every request after it waits for; the off commands one
    // stop pause apart.
    for (const auto &[text, list] : {std::make_pair(QByteArray("PAR:MEAS? \"Current\"\n"), &measured),
                                     std::make_pair(QByteArray("LAS OFF;*OPC?\n"), &off)}) {
        for (int i = 0; i < samples; ++i) {
            // Past the stop pause of the off command before.
            if (list == &off)
                QTest::qWait(1500);
            const double sent = nowSeconds();
            b.write(text);
            const QByteArray reply = readReply(b);
            list->append(reply.isEmpty() ? -1.0 : nowSeconds() - sent);
        }
    }
    std::sort(off.begin(), off.end());
    std::sort(measured.begin(), measured.end());
    std::printf("client B while A floods REG? 0100 (%d samples, A had %d answers)\n", samples, answers);
    std::printf("  PAR:MEAS? \"Current\"  median %8.3f s  max %8.3f s\n", measured.at(measured.size() / 2),
                measured.constLast());
    std::printf("  LAS OFF;*OPC?        median %8.3f s  max %8.3f s\n", off.at(off.size() / 2), off.constLast());
}

void windowRun(const QString &name, const QString &preset)
{
    MainWindowFixture f;
    if (!f.init() || !f.startBoard() || !f.showConnected()) {
        std::printf("%-28s  (no window)\n", qPrintable(name));
        f.cleanup();
        return;
    }
    auto *laser = f.child<QPushButton>("laserButton");
    QSignalSpy laserState(f.session().outputs(), &OutputSwitches::laserStateRead);
    QTest::mouseClick(laser, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return f.session().outputs()->isLaserOn(); }, 30000)) {
        std::printf("%-28s  (laser did not come on)\n", qPrintable(name));
        f.cleanup();
        return;
    }
    BoardFixture &board = f.board();
    const int from = board.requests().size();
    const DeviceSession::PresetResult result = f.session().loadSettingsFile(preset);
    (void)QTest::qWaitFor(
        [&] {
            const QList<VirtualBoard::Request> requests = board.requests();
            for (int i = from; i < requests.size(); ++i) {
                if (requests.at(i).text.startsWith("P") && !requests.at(i).text.startsWith("P0700"))
                    return true;
            }
            return result.status != DeviceSession::PresetResult::Status::Loaded;
        },
        30000);
    const qint64 clicked = std::chrono::steady_clock::now().time_since_epoch().count();
    QTest::mouseClick(laser, Qt::LeftButton);
    const auto offAt = [&]() -> qint64 {
        const QList<VirtualBoard::Request> requests = board.requests();
        for (int i = from; i < requests.size(); ++i) {
            if (requests.at(i).text == "P0700 0010")
                return requests.at(i).receivedNs;
        }
        return -1;
    };
    (void)QTest::qWaitFor([&] { return offAt() >= 0; }, longWaitMs);
    const qint64 off = offAt();
    // The button follows the board's state word: off once the board says so.
    (void)QTest::qWaitFor([&] { return !f.session().outputs()->isLaserOn() && !laser->isChecked(); }, longWaitMs);
    const qint64 shown = std::chrono::steady_clock::now().time_since_epoch().count();
    std::printf("%-28s  %-9s  %16.3f  %20.3f\n", qPrintable(name),
                result.status == DeviceSession::PresetResult::Status::Loaded ? "loaded" : "refused",
                off >= 0 ? (off - clicked) / 1e9 : -1.0, (shown - clicked) / 1e9);
    f.cleanup();
}

// A preset saved from the running board: each register once.
QString savedPreset(const QString &folder)
{
    MainWindowFixture f;
    QString path;
    if (f.init() && f.startBoard() && f.showConnected())
        path = f.session().saveSettingsFile(folder + QStringLiteral("/saved.msf"));
    f.cleanup();
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    isolateSettings(argv, true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(2, std::atoi(argv[1])) : 300;
    const int samples = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool window = !(argc > 3 && QByteArray(argv[3]) == "headless");

    const QString folder = QDir::currentPath();
    const QString longPreset = folder + QStringLiteral("/long.msf");
    const QString saved = savedPreset(folder);
    if (!writeLongPreset(longPreset, lines) || saved.isEmpty()) {
        std::fprintf(stderr, "bench_laseroff: cannot write the presets\n");
        return 1;
    }

    // Each preset on a headless program of its own, the preset in its folder.
    const auto eachPreset = [&](const auto &measure) {
        for (const auto &[name, path] : {std::make_pair(QStringLiteral("%1 lines").arg(lines), longPreset),
                                         std::make_pair(QStringLiteral("saved from the board"), saved)}) {
            ProgramRun run;
            if (!startHeadless(run))
                return false;
            QFile::copy(path, run.workDir() + QStringLiteral("/preset.msf"));
            measure(name, run);
        }
        return true;
    };
    std::printf("Laser off during a preset, headless (client B: LAS OFF;*OPC?)\n");
    std::printf("%-28s  %-9s  %6s  %12s  %16s  %14s\n", "preset", "preset", "writes", "B answered s",
                "P0700 0010 at s", "longest no-J s");
    if (!eachPreset([](const QString &name, ProgramRun &run) { presetRun(name, "MMEM:LOAD:PRES \"preset.msf\"", run); }))
        return 1;

    if (window) {
        std::printf("\nLaser button during a preset, window\n");
        std::printf("%-28s  %-9s  %16s  %20s\n", "preset", "preset", "P0700 0010 at s", "button shows off at s");
        windowRun(QStringLiteral("%1 lines").arg(lines), longPreset);
        windowRun(QStringLiteral("saved from the board"), saved);
    }

    std::printf("\nPolling while a preset goes out, headless\n");
    std::printf("%-28s  %-9s  %6s  %12s  %14s\n", "preset", "preset", "writes", "loaded in s", "longest no-J s");
    if (!eachPreset([](const QString &name, ProgramRun &run) { pollingRun(name, run); }))
        return 1;

    std::printf("\n");
    ProgramRun run;
    if (!startHeadless(run))
        return 1;
    floodRun(run, samples);
    return 0;
}
