// The fleet engines: boards of one process publishing their values to a real
// mosquitto on 127.0.0.1, read by mosquitto_sub in a process of its own, and
// the metrics page of as many boards.
//
//   cmake --build build --target bench_fleet && build/bench/bench_fleet [seconds] [pause ms]
//
// For 1, 8, 16 and 32 boards, each with its own connection, every board
// publishes 10 values per pass, one pass every pause (default 50 ms), for the
// given seconds (default 5). A value carries the time it was handed to the
// client (the system clock, which mosquitto_sub stamps its lines with) as its
// set-point, so the subscriber's time minus it is the latency from
// publishValue() to the subscriber: median and p99. Lost: handed over and
// never received (the broker is up throughout, so the goal is 0). CPU: this
// process's while publishing, per value. The metrics rows: one parameter's
// update, and the whole page for the same boards with 20 parameters each.
// Needs mosquitto and mosquitto-clients (scripts/setup --bench).

#include "fleet/fleetmetrics.h"
#include "fleet/mqttboardclient.h"
#include "mqttbroker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int valuesPerPass = 10;

double systemSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct Run
{
    long sent = 0;
    long received = 0;
    long dropped = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double cpuUsPerValue = 0;
    QString error;
};

Run publish(quint16 port, int boards, int seconds, int pauseMs)
{
    Run run;
    MqttOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    options.prefix = QStringLiteral("bench");
    options.station = QStringLiteral("rack%1").arg(boards);
    std::vector<std::unique_ptr<MqttBoardClient>> clients;
    for (int b = 0; b < boards; ++b) {
        clients.push_back(std::make_unique<MqttBoardClient>(options, QStringLiteral("b%1").arg(b)));
        clients.back()->setStatus({QStringLiteral("RUNNING"), QStringLiteral("bench"), QStringLiteral("0000"), QString()});
        clients.back()->start();
    }
    const bool up = QTest::qWaitFor([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto &client) { return client->isConnected(); });
    }, 30000);
    if (!up) {
        run.error = QStringLiteral("not every board connected");
        return run;
    }

    // The subscriber listens once it has every board's retained status.
    QProcess subscriber;
    QByteArray output;
    QObject::connect(&subscriber, &QProcess::readyReadStandardOutput, [&] { output += subscriber.readAllStandardOutput(); });
    subscriber.start(TestSupport::MqttBroker::program(QStringLiteral("mosquitto_sub")),
                     {QStringLiteral("-p"), QString::number(port), QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                      QStringLiteral("bench/%1/#").arg(options.station), QStringLiteral("-F"), QStringLiteral("%U %t %p")});
    if (!QTest::qWaitFor([&] { return output.count("/status ") >= boards; }, 30000)) {
        run.error = QStringLiteral("the subscriber did not get the statuses: %1")
                        .arg(QString::fromLocal8Bit(subscriber.readAllStandardError()));
        return run;
    }

    QStringList parameters;
    for (int p = 0; p < valuesPerPass; ++p)
        parameters << QStringLiteral("Parameter %1").arg(p);
    const double cpuBefore = cpuSeconds();
    QTimer pass;
    pass.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto &client : clients) {
            for (const QString &parameter : parameters) {
                if (client->publishValue(parameter, systemSeconds(), double(run.sent), QStringLiteral("mA"), now))
                    ++run.sent;
            }
        }
    });
    pass.start(pauseMs);
    QTest::qWait(seconds * 1000);
    pass.stop();
    const double cpu = cpuSeconds() - cpuBefore;
    // Everything sent has arrived, or nothing more comes for 2 s.
    int seen = -1;
    while (output.count("/value/") < run.sent && seen != output.size()) {
        seen = output.size();
        QTest::qWait(2000);
    }
    subscriber.kill();
    subscriber.waitForFinished();

    std::vector<double> latencies;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || !fields.at(1).contains("/value/"))
            continue;
        const QJsonObject value = QJsonDocument::fromJson(line.mid(fields.at(0).size() + fields.at(1).size() + 2)).object();
        ++run.received;
        latencies.push_back((fields.at(0).toDouble() - value.value(QLatin1String("set")).toDouble()) * 1000.0);
    }
    for (const auto &client : clients)
        run.dropped += static_cast<long>(client->droppedValues());
    run.medianMs = percentile(latencies, 0.5);
    run.p99Ms = percentile(latencies, 0.99);
    run.cpuUsPerValue = run.sent > 0 ? cpu * 1e6 / static_cast<double>(run.sent) : 0;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int pauseMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

    TestSupport::MqttBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(broker.errorString()));
        return 1;
    }
    std::printf("MQTT: %d values per pass per board, a pass every %d ms, %d s\n", valuesPerPass, pauseMs, seconds);
    std::printf("%6s %9s %9s %6s %8s %10s %9s %14s\n", "boards", "sent", "received", "lost", "dropped", "median ms",
                "p99 ms", "CPU us/value");
    for (const int boards : {1, 8, 16, 32}) {
        const Run run = publish(broker.port(), boards, seconds, pauseMs);
        if (!run.error.isEmpty()) {
            std::fprintf(stderr, "bench_fleet: %d boards: %s\n", boards, qPrintable(run.error));
            return 1;
        }
        std::printf("%6d %9ld %9ld %6ld %8ld %10.2f %9.2f %14.1f\n", boards, run.sent, run.received, run.sent - run.received,
                    run.dropped, run.medianMs, run.p99Ms, run.cpuUsPerValue);
    }

    std::printf("\nmetrics: 20 parameters a board\n%6s %18s %14s %12s\n", "boards", "update ns/value", "page us", "page bytes");
    for (const int boards : {1, 8, 16, 32}) {
        FleetMetrics metrics(QStringLiteral("rack"));
        QStringList parameters;
        for (int p = 0; p < 20; ++p)
            parameters << QStringLiteral("Parameter %1").arg(p);
        QElapsedTimer timer;
        constexpr int passes = 200;
        timer.start();
        for (int pass = 0; pass < passes; ++pass) {
            for (int b = 0; b < boards; ++b) {
                const QString board = QStringLiteral("b%1").arg(b);
                for (const QString &parameter : parameters)
                    metrics.setParameter(board, parameter, FleetMetrics::Kind::Measured, QStringLiteral("mA"), pass);
            }
        }
        const double updateNs = static_cast<double>(timer.nsecsElapsed()) / (passes * boards * parameters.size());
        std::vector<double> pages;
        QByteArray page;
        for (int i = 0; i < 21; ++i) {
            timer.restart();
            page = metrics.page();
            pages.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        }
        std::printf("%6d %18.0f %14.0f %12d\n", boards, updateNs, percentile(pages, 0.5), int(page.size()));
    }
    return 0;
}
