#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

namespace TestSupport {

// A subscriber of its own process (paho-mqtt, tests/fleet/mqttsubscribe.py)
// that keeps every message it receives. Waiting is left to the test
// (QTRY_VERIFY on messages()), so that the event loop keeps running.
//
//     MqttSubscriber subscriber;
//     QVERIFY2(subscriber.start(broker.port(), "lumatic/#"), qPrintable(subscriber.errorString()));
//     QTRY_VERIFY(subscriber.has("lumatic/rack/b1/status"));
class MqttSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        int qos = -1;
        bool retain = false;
    };

    MqttSubscriber();
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Returns once the broker has granted the subscription.
    bool start(quint16 port, const QString &filter);
    void stop();
    QString errorString() const { return error; }

    QList<Message> messages() const { return received; }
    QList<Message> messages(const QString &topic) const;
    bool has(const QString &topic) const { return !messages(topic).isEmpty(); }
    // The newest message on the topic; a default one (qos -1) when none.
    Message last(const QString &topic) const;

private:
    void readLines();

    QProcess process;
    QByteArray pending;
    QList<Message> received;
    bool subscribed = false;
    QString error;
};

} // namespace TestSupport
