#include "mqttbroker.h"

#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace TestSupport {

namespace {
constexpr int startWaitMs = 30000;
constexpr int stopWaitMs = 10000;
} // namespace

MqttBroker::MqttBroker()
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
}

MqttBroker::~MqttBroker()
{
    kill();
}

QString MqttBroker::program(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
}

bool MqttBroker::start()
{
    return start(options);
}

bool MqttBroker::start(const Options &startOptions)
{
    options = startOptions;
    error.clear();
    if (!dir.isValid())
        return error = QStringLiteral("no temporary folder for the broker"), false;
    const QString mosquitto = program(QStringLiteral("mosquitto"));
    if (mosquitto.isEmpty())
        return error = QStringLiteral("no mosquitto: run scripts/setup --tests (mosquitto)"), false;
    // A port picked here may be taken by another program between the probe
    // and the broker's bind: then another one is picked. A port kept from
    // the first start (a restart) stays.
    const bool pickPort = listenPort == 0;
    for (int attempt = 1;; ++attempt) {
        if (pickPort) {
            // A port free now; mosquitto cannot be asked for any free port.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                return error = QStringLiteral("no free port: %1").arg(probe.errorString()), false;
            listenPort = probe.serverPort();
        }
        if (!writeConfig())
            return false;

        const int logged = output.size();
        process.start(mosquitto, {QStringLiteral("-c"), path(QStringLiteral("mosquitto.conf"))});
        const bool running = QTest::qWaitFor(
            [&] { return output.indexOf(" running", logged) >= 0 || process.state() == QProcess::NotRunning; },
            startWaitMs);
        if (running && process.state() != QProcess::NotRunning)
            break;
        kill();
        output += process.readAll();
        if (pickPort && attempt < 5 && output.indexOf("Address already in use", logged) >= 0)
            continue;
        error = QStringLiteral("mosquitto did not start on port %1:\n%2").arg(listenPort).arg(QString::fromLocal8Bit(output.mid(logged)));
        return false;
    }
    return true;
}

void MqttBroker::kill()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(stopWaitMs);
    output += process.readAll();
}

QString MqttBroker::log()
{
    if (process.state() != QProcess::NotRunning)
        output += process.readAll();
    return QString::fromLocal8Bit(output);
}

bool MqttBroker::writeConfig()
{
    // Started as root, mosquitto would become the user "mosquitto", who
    // cannot read this folder; it stays whoever runs the test.
    const passwd *user = ::getpwuid(::getuid());
    if (!user)
        return error = QStringLiteral("no user name for uid %1").arg(::getuid()), false;
    QByteArray config = "user " + QByteArray(user->pw_name) + "\n"
                        "persistence false\n"
                        // Messages to subscribers go out at once, not held
                        // back by Nagle's algorithm (a line's broker is set
                        // up so, for the values' latency).
                        "set_tcp_nodelay true\n"
                        "log_dest stderr\n"
                        "log_type all\n"
                        "connection_messages true\n";
    if (options.user.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        const QString passwords = path(QStringLiteral("passwords"));
        QFile::remove(passwords);
        QProcess passwd;
        passwd.start(program(QStringLiteral("mosquitto_passwd")),
                     {QStringLiteral("-b"), QStringLiteral("-c"), passwords, options.user, options.password});
        if (!passwd.waitForFinished(stopWaitMs) || passwd.exitCode() != 0)
            return error = QStringLiteral("mosquitto_passwd failed: %1").arg(QString::fromLocal8Bit(passwd.readAllStandardError())), false;
        config += "allow_anonymous false\npassword_file " + QFile::encodeName(passwords) + '\n';
    }
    QByteArray tls;
    if (!options.certFile.isEmpty()) {
        tls = "cafile " + QFile::encodeName(options.caFile) + "\ncertfile " + QFile::encodeName(options.certFile)
              + "\nkeyfile " + QFile::encodeName(options.keyFile) + '\n';
    }
    // Both loopbacks where the machine has IPv6: "localhost" is ::1 first on
    // a Debian install, and a client tries the first address it is given.
    // The TLS settings belong to each listener.
    config += "listener " + QByteArray::number(listenPort) + " 127.0.0.1\n" + tls;
    QTcpServer v6;
    if (v6.listen(QHostAddress::LocalHostIPv6, listenPort)) {
        v6.close();
        config += "listener " + QByteArray::number(listenPort) + " ::1\n" + tls;
    }
    QFile file(path(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) != config.size())
        return error = QStringLiteral("cannot write the broker's configuration"), false;
    return true;
}

} // namespace TestSupport
