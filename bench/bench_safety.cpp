// The safety supervisor on the virtual board, as the board sees it:
//  1. trip latency: the time from the reply that carries a trip's condition
//     (the over-temperature LED lit, or the diode's temperature above its
//     bound) to the laser's off command reaching the board, over many trips,
//     against the commands pause (the least the link leaves between a reply
//     and the next request). Each off command must be the very request after
//     that reply. Goal: p99 ≤ one commands pause + 5 ms.
//  2. ramp accuracy: ramps of the current set-point up and down, with
//     polling on and off; the largest step against rate × the time since the
//     write before it (the request, for the first), and the ramp's duration
//     (request to last write) against |target − start| / rate. Goal: within
//     10 %, and never a step faster than the rate.
// A session and its supervisor in this process, on a virtual board on a
// pseudo-terminal; a description of its own with only the registers these
// need, so that a polling pass is short.
//
//   cmake --build build --target bench_safety && build/bench/bench_safety [trips] [pause ms]
//
// Runs with a settings store and working folder of its own (never the user's).

#include "board/virtualboard.h"
#include "boardfixture.h"
#include "protocol/protocol.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"
#include "settings/appsettings.h"

#include "isolatedsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int waitMs = 60000;
constexpr double rate = 200.0; // mA/s, as the sample's

// The sample model's current, TEC temperature, status and laser, with the
// sample's trips and current ramp. The stop pause is left out: it only
// holds the link after each off command, which is not what is measured.
QByteArray description(int stepMs)
{
    return QByteArray(R"xml(<?xml version="1.0"?>
<Config>
  <BaudRate value="115200"/>
  <CommonIDDevices><CIDD id="0A1B">LDD-1500 TEC</CIDD></CommonIDDevices>
  <Device id="0A1B" name="LDD-1500 TEC" minCommandDelayMs="0" stopCommandDelayMs="0">
    <Commands>
      <Command code="0300" divider="10" unit="mA"/>
      <Command code="0301" divider="10" unit="mA"/>
      <Command code="0302" divider="10" unit="mA"/>
      <Command code="0500" divider="100" unit="(deg)" isSigned="1" isTemperature="1"/>
      <Command code="0501" divider="100" unit="(deg)" isSigned="1" isTemperature="1"/>
      <Command code="0502" divider="100" unit="(deg)" isSigned="1" isTemperature="1"/>
      <Command code="0503" divider="100" unit="(deg)" isSigned="1" isTemperature="1"/>
      <Command code="0700"/>
      <Command code="0701"/>
    </Commands>
    <ParamControls>
      <Param min="0301" max="0302" value="0300">Current</Param>
      <Param min="0501" max="0502" value="0500" real="0503">TEC temperature</Param>
    </ParamControls>
    <Leds>
      <Led label="Overheat"><LedMask code="0701" mask="0002" maskColor="#ff0000">Over-temperature</LedMask></Led>
    </Leds>
    <Buttons>
      <Button name="laser" code="0700" onCommand="0008" offCommand="0010"/>
    </Buttons>
    <Safety>
      <Ramp param="Current" rate="200" stepMs=")xml")
        + QByteArray::number(stepMs) + QByteArray(R"xml("/>
      <Trip led="Overheat"/>
      <Trip param="TEC temperature" above="42"/>
    </Safety>
  </Device>
</Config>
)xml");
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(std::ceil(p * double(values.size())) - 1));
    return values.at(index);
}

// Runs the event loop until the condition holds. Not QTest::qWaitFor: it
// sleeps between its looks, and the link's events would wait for it.
bool waitFor(const std::function<bool()> &condition)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return condition();
}

int indexOf(const QList<VirtualBoard::Request> &requests, const QByteArray &text, int from)
{
    for (int i = from; i < requests.size(); ++i) {
        if (requests.at(i).text == text)
            return i;
    }
    return -1;
}

// The virtual board in a thread of its own, as a board is a separate
// device: sharing the program's event loop would hold its replies and its
// reading of requests behind the program's own work. Everything asked of it
// runs in its thread.
class BoardThread
{
public:
    BoardThread()
    {
        context.moveToThread(&thread);
        thread.start();
        run([this] { board = new VirtualBoard; });
    }
    ~BoardThread()
    {
        run([this] {
            delete board;
            context.moveToThread(QCoreApplication::instance()->thread());
        });
        thread.quit();
        thread.wait();
    }
    template<typename F>
    void run(F f)
    {
        QMetaObject::invokeMethod(&context, f, Qt::BlockingQueuedConnection);
    }
    void setRegister(const QString &code, quint16 value)
    {
        run([&] { board->setRegister(code, value); });
    }
    QList<VirtualBoard::Request> requests()
    {
        QList<VirtualBoard::Request> list;
        run([&] { list = board->requests(); });
        return list;
    }

    QObject context;
    QThread thread;
    VirtualBoard *board = nullptr;
};

struct Bench
{
    BoardThread board;
    DeviceSession *session = nullptr;
    SafetySupervisor *supervisor = nullptr;
    // In the program: when the last reply of each register was taken up
    // (before the supervisor heard of it), and when each off command was
    // written to the port (its echo), on the board's clock.
    QHash<QString, qint64> readNs;
    std::vector<double> programLatencies;
    QString tripCode;
    // The current's writes as the program wrote them to the port.
    struct Write
    {
        qint64 ns = 0;
        double value = 0;
    };
    std::vector<Write> currentWrites;

    bool connect()
    {
        QSignalSpy pass(session, &DeviceSession::pollPassCompleted);
        session->setPortState(true);
        return pass.wait(waitMs) && supervisor->isActive();
    }
};

// 1. Trips, LED and parameter ones in turn, with the laser running each time.
bool tripLatency(Bench &b, int trips, int pauseMs)
{
    std::vector<double> latencies;
    int notNext = 0;
    for (int trip = 0; trip < trips; ++trip) {
        const bool led = trip % 2 == 0;
        // The laser runs, the board reports it, no alarm is left.
        b.board.setRegister(QStringLiteral("0700"), Protocol::runningBit);
        if (!waitFor([&] { return b.session->outputs()->isLaserOn(); }))
            return false;
        const int before = b.board.requests().size();
        b.tripCode = led ? QStringLiteral("0701") : QStringLiteral("0503");
        if (led)
            b.board.setRegister(QStringLiteral("0701"), 0x0002);
        else
            b.board.setRegister(QStringLiteral("0503"), 4300);
        int off = -1;
        if (!waitFor([&] { return (off = indexOf(b.board.requests(), "P0700 0010", before)) >= 0; }))
            return false;
        const QList<VirtualBoard::Request> requests = b.board.requests();
        const VirtualBoard::Request &carrier = requests.at(off - 1);
        const QByteArray code = led ? "0701" : "0503";
        if (carrier.text != "J" + code)
            ++notNext;
        latencies.push_back(double(requests.at(off).receivedNs - carrier.repliedNs) / 1e6);
        // The condition goes; the alarm is acknowledged once it has.
        if (led)
            b.board.setRegister(QStringLiteral("0701"), 0);
        else
            b.board.setRegister(QStringLiteral("0503"), 2500);
        if (!waitFor([&] { return !b.supervisor->isTripped(); }))
            return false;
        b.supervisor->acknowledgeAll();
    }
    // The floor: how long the link leaves between a read's reply and the
    // next read of the walk, in the same run.
    std::vector<double> gaps;
    const QList<VirtualBoard::Request> all = b.board.requests();
    for (int i = 1; i < all.size(); ++i) {
        if (all.at(i - 1).text.startsWith('J') && all.at(i).text.startsWith('J') && all.at(i - 1).repliedNs > 0)
            gaps.push_back(double(all.at(i).receivedNs - all.at(i - 1).repliedNs) / 1e6);
    }
    const double median = percentile(latencies, 0.5);
    const double p99 = percentile(latencies, 0.99);
    const double worst = percentile(latencies, 1.0);
    std::printf("trip latency, %d trips (LED and parameter in turn), commands pause %d ms:\n", trips, pauseMs);
    std::printf("  reply with the condition to the off command on the wire: median %.2f ms, p99 %.2f ms, "
                "worst %.2f ms\n",
                median, p99, worst);
    std::printf("  p99 = pause + %.2f ms (goal: pause + 5 ms at most); p99 / pause = %.3f; off command not the "
                "next request: %d of %d\n",
                p99 - pauseMs, p99 / pauseMs, notNext, trips);
    std::printf("  floor, a read's reply to the next read of the walk: median %.2f ms, p99 %.2f ms; "
                "trip p99 / floor p99 = %.3f\n",
                percentile(gaps, 0.5), percentile(gaps, 0.99), p99 / percentile(gaps, 0.99));
    const double programP99 = percentile(b.programLatencies, 0.99);
    std::printf("  in the program, the reply taken up to the off command written to the port: median %.2f ms, "
                "p99 %.2f ms = pause + %.2f ms (%zu trips)\n",
                percentile(b.programLatencies, 0.5), programP99, programP99 - pauseMs, b.programLatencies.size());
    return true;
}

struct RampCase
{
    const char *name;
    double from; // mA
    double to;
    bool polling;
};

// The largest step of a ramp against rate × the time since the write before
// it (the request, for the first).
double largestStep(const std::vector<Bench::Write> &writes, double from, qint64 startNs)
{
    double largest = 0;
    double previousValue = from;
    qint64 previousNs = startNs;
    for (const Bench::Write &write : writes) {
        const double seconds = double(write.ns - previousNs) / 1e9;
        largest = std::max(largest, std::abs(write.value - previousValue) / (rate * seconds));
        previousValue = write.value;
        previousNs = write.ns;
    }
    return largest;
}

// 2. Ramps of the current.
bool rampAccuracy(Bench &b, int pauseMs, int stepMs)
{
    const RampCase cases[] = {
        {"up 0 -> 1500 mA, polling", 0, 1500, true},
        {"down 1500 -> 100 mA, polling", 1500, 100, true},
        {"small 100 -> 130 mA, polling", 100, 130, true},
        {"up 100 -> 900 mA, polling off", 100, 900, false},
        {"down 900 -> 0 mA, polling off", 900, 0, false},
    };
    std::printf("ramp accuracy, rate %.0f mA/s, stepMs %d, commands pause %d ms (duration: the request to the "
                "last write at the board; steps at the board and as written to the port):\n",
                rate, stepMs, pauseMs);
    std::printf("  %-32s %5s %9s %9s %7s %11s %11s\n", "ramp", "steps", "duration", "|d|/rate", "ratio",
                "step, board", "step, port");
    bool withinGoal = true;
    for (const RampCase &c : cases) {
        b.session->comSetDataTransfer(true);
        // The board at the start value, read back.
        b.board.setRegister(QStringLiteral("0300"), quint16(std::lround(c.from * 10)));
        QSignalSpy pass(b.session, &DeviceSession::pollPassCompleted);
        if (!pass.wait(waitMs) || !pass.wait(waitMs))
            return false;
        if (!c.polling)
            b.session->comSetDataTransfer(false);
        QSignalSpy done(b.supervisor, &SafetySupervisor::rampsDone);
        const int before = b.board.requests().size();
        b.currentWrites.clear();
        const qint64 startNs = VirtualBoard::nowNs();
        b.session->setParameter(QStringLiteral("Current"), c.to);
        const QByteArray last = Protocol::writeRequest(QStringLiteral("0300"), int(std::lround(c.to * 10))).toUpper().toLatin1();
        if (!done.wait(waitMs) || !waitFor([&] { return indexOf(b.board.requests(), last, before) >= 0; }))
            return false;
        std::vector<Bench::Write> atBoard;
        const QList<VirtualBoard::Request> requests = b.board.requests();
        for (int i = before; i < requests.size(); ++i) {
            if (requests.at(i).text.startsWith("P0300 "))
                atBoard.push_back({requests.at(i).receivedNs, double(requests.at(i).text.mid(6, 4).toUInt(nullptr, 16)) / 10.0});
        }
        const double duration = double(atBoard.back().ns - startNs) / 1e9;
        const double ideal = std::abs(c.to - c.from) / rate;
        const double ratio = duration / ideal;
        const double boardStep = largestStep(atBoard, c.from, startNs);
        const double portStep = largestStep(b.currentWrites, c.from, startNs);
        const bool reached = atBoard.back().value == c.to;
        // A ramp of a few steps lasts a whole number of step times: 30 mA at
        // 200 mA/s in steps of at most 20 mA is two steps, 0.2 s for 0.15 s.
        const bool fewSteps = atBoard.size() < 10;
        if (!fewSteps)
            withinGoal = withinGoal && std::abs(ratio - 1.0) <= 0.10;
        withinGoal = withinGoal && boardStep <= 1.10 && portStep <= 1.0 && reached;
        std::printf("  %-32s %5d %8.3fs %8.3fs %7.3f %11.3f %11.3f%s%s\n", c.name, int(atBoard.size()), duration,
                    ideal, ratio, boardStep, portStep, reached ? "" : "  (last write not the target!)",
                    fewSteps ? "  (a whole number of step times)" : "");
    }
    b.session->comSetDataTransfer(true);
    std::printf("  goal: duration / (|d| / rate) within 0.90..1.10 (ramps of 10 steps or more), the largest step "
                "within 10 %% of rate x time at the board and never above it as written, the last write the "
                "target: %s\n",
                withinGoal ? "met" : "NOT met (see above)");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    isolateSettings(argv, true);
    QCoreApplication app(argc, argv);
    const int trips = argc > 1 ? std::atoi(argv[1]) : 200;
    const int pauseMs = argc > 2 ? std::atoi(argv[2]) : 150;
    const int stepMs = 100;

    QFile config(QStringLiteral("DDBconfig.xml"));
    if (!config.open(QIODevice::WriteOnly) || config.write(description(stepMs)) <= 0)
        return 1;
    config.close();

    Bench b;
    QString error;
    bool opened = false;
    QString port;
    b.board.run([&] {
        b.board.board->setProfile(BoardFixture::steadyProfile());
        opened = b.board.board->open(&error);
        port = b.board.board->slavePath();
    });
    if (!opened) {
        std::fprintf(stderr, "bench_safety: %s\n", qPrintable(error));
        return 1;
    }
    appSettings.setComPort(port);
    appSettings.setComCommandsDelay(uint(pauseMs));
    DeviceSession session(&appSettings);
    // Connected before the supervisor: the reply's time is taken first.
    QObject::connect(&session, &DeviceSession::reading, &session, [&b](const Reading &reading) {
        b.readNs.insert(reading.code, VirtualBoard::nowNs());
    });
    QObject::connect(&session, &DeviceSession::consoleLine, &session, [&b](const QString &line, Qt::GlobalColor) {
        if (line.startsWith(Protocol::sentLine(QStringLiteral("P0300 "))))
            b.currentWrites.push_back({VirtualBoard::nowNs(), double(line.mid(9, 4).toUInt(nullptr, 16)) / 10.0});
        if (line != Protocol::sentLine(QStringLiteral("P0700 0010\r")) || b.tripCode.isEmpty())
            return;
        b.programLatencies.push_back(double(VirtualBoard::nowNs() - b.readNs.value(b.tripCode)) / 1e6);
        b.tripCode.clear();
    });
    SafetySupervisor supervisor(&session, &appSettings);
    b.session = &session;
    b.supervisor = &supervisor;
    session.loadCommonConfig();
    if (!b.connect()) {
        std::fprintf(stderr, "bench_safety: the model did not load with its supervisor\n");
        return 1;
    }
    const bool ok = tripLatency(b, trips, pauseMs) && rampAccuracy(b, pauseMs, stepMs);
    session.setPortState(false);
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively(); // made by isolateSettings
    if (!ok)
        std::fprintf(stderr, "bench_safety: a step did not finish in %d s\n", waitMs / 1000);
    return ok ? 0 : 1;
}
