#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A real mosquitto broker on 127.0.0.1, in a folder of its own, without
// persistence (a restart forgets retained messages, as a broker that lost
// its disk would). The port is found at the first start and kept for every
// restart.
//
//     MqttBroker broker;
//     QVERIFY2(broker.start(), qPrintable(broker.errorString()));
//     ... broker.port() ...
//     broker.kill();                 // gone at once, as in a crash
//     QVERIFY2(broker.start(), ...); // back on the same port
class MqttBroker
{
public:
    struct Options
    {
        // A user and password only these may connect with; empty: anyone.
        QString user;
        QString password;
        // A TLS listener with these PEM files; empty: plain TCP.
        QString caFile;
        QString certFile;
        QString keyFile;
    };

    MqttBroker();
    ~MqttBroker();
    MqttBroker(const MqttBroker &) = delete;
    MqttBroker &operator=(const MqttBroker &) = delete;

    // Starts it and returns once it listens (its "running" line); the
    // options of the first start are kept for restarts unless given again.
    bool start();
    bool start(const Options &options);
    // SIGKILL: no goodbye to anyone.
    void kill();
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    quint16 port() const { return listenPort; }
    QString errorString() const { return error; }
    // Everything it logged since it was made, across restarts.
    QString log();
    // The broker's own folder, for files a test makes (certificates).
    QString path(const QString &name) const { return dir.filePath(name); }

    // mosquitto's path: /usr/sbin is not on every user's PATH.
    static QString program(const QString &name);

private:
    bool writeConfig();

    QTemporaryDir dir;
    QProcess process;
    Options options;
    quint16 listenPort = 0;
    QByteArray output;
    QString error;
};

} // namespace TestSupport
