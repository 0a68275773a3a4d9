/*
 * Runs a Python subscriber script as a child process and turns its standard output, one JSON
 * object per line, into a list of received messages. start() waits in the event loop so that the
 * ready-read handler can parse the line confirming the subscription. The topic queries then read
 * the list that this handler fills, so they see new messages as long as events are processed.
 */
#include "mqttsubscriber.h"

#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace TestSupport {

namespace {
constexpr int startWaitMs = 30000;
constexpr int stopWaitMs = 10000;
} // namespace

MqttSubscriber::MqttSubscriber()
{
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
}

MqttSubscriber::~MqttSubscriber()
{
    stop();
}

bool MqttSubscriber::start(quint16 port, const QString &filter)
{
    process.start(QStringLiteral(LUMATIC_PYTHON),
                  {sourceDir() + QStringLiteral("/tests/fleet/mqttsubscribe.py"), QString::number(port), filter});
    // The condition also holds when the script has ended, so a failed start is reported at once
    // instead of after 30 s.
    const bool ready =
        QTest::qWaitFor([this] { return subscribed || process.state() == QProcess::NotRunning; }, startWaitMs);
    if (!ready || !subscribed) {
        error = QStringLiteral("the subscriber did not subscribe: %1")
                    .arg(QString::fromLocal8Bit(process.readAllStandardError() + pending));
        stop();
        return false;
    }
    return true;
}

void MqttSubscriber::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(stopWaitMs);
}

QList<MqttSubscriber::Message> MqttSubscriber::messages(const QString &topic) const
{
    QList<Message> found;
    for (const Message &message : received) {
        if (message.topic == topic)
            found << message;
    }
    return found;
}

MqttSubscriber::Message MqttSubscriber::last(const QString &topic) const
{
    const QList<Message> found = messages(topic);
    return found.isEmpty() ? Message() : found.constLast();
}

void MqttSubscriber::readLines()
{
    pending += process.readAllStandardOutput();
    int end;
    // One read can bring several lines or part of one; what follows the last newline stays in
    // pending for the next call.
    while ((end = pending.indexOf('\n')) >= 0) {
        // A line that is no JSON object gives an empty object here and is skipped by the topic
        // check below.
        const QJsonObject line = QJsonDocument::fromJson(pending.left(end)).object();
        pending.remove(0, end + 1);
        if (line.value(QLatin1String("subscribed")).toBool()) {
            subscribed = true;
            continue;
        }
        if (!line.contains(QLatin1String("topic")))
            continue;
        Message message;
        message.topic = line.value(QLatin1String("topic")).toString();
        message.payload = line.value(QLatin1String("payload")).toString().toUtf8();
        message.qos = line.value(QLatin1String("qos")).toInt();
        message.retain = line.value(QLatin1String("retain")).toBool();
        received << message;
    }
}

} // namespace TestSupport
