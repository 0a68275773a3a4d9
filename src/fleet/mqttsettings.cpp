/*
 * Turns stored settings or a typed broker address into MqttOptions, and judges them before
 * anything connects. read() and parseBroker() interpret text and share readPort() for the port's
 * range; problem() then decides whether the options can be used at all, while warnings() reports
 * working options that expose the password. Nothing is kept between calls, so a caller may
 * override single fields after read() and should run problem() on the final mix. Port 0 means "not
 * set" here, and the default then follows from tls.
 */
#include "fleet/mqttsettings.h"

#include "fleet/mqtttopics.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>

namespace MqttSettings {

namespace {

// Judges the text alone, without a lookup: a name other than "localhost" counts as remote even if
// it resolves to this computer.
bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool readPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // Checked before the cast to 16 bits, where 65537 would become port 1. *port keeps its old
    // value on failure.
    if (!ok || value == 0 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

} // namespace

Read read(const QSettings &store)
{
    Read result;
    MqttOptions &options = result.options;
    options.host = store.value(QLatin1String(hostKey)).toString().trimmed();
    const QVariant port = store.value(QLatin1String(portKey));
    // A blank port counts as not set. One that does not read leaves options.port at 0 and sets the
    // error, but the other settings are still read.
    if (port.isValid() && !port.toString().trimmed().isEmpty() && !readPort(port.toString().trimmed(), &options.port))
        result.error = QStringLiteral("the MQTT port \"%1\" is no port number").arg(port.toString());
    // User and password are not trimmed, unlike host, prefix and station: a space may belong to
    // them.
    options.user = store.value(QLatin1String(userKey)).toString();
    options.password = store.value(QLatin1String(passwordKey)).toString();
    options.tls = store.value(QLatin1String(tlsKey), false).toBool();
    options.caFile = store.value(QLatin1String(caFileKey)).toString();
    const QString prefix = store.value(QLatin1String(prefixKey)).toString().trimmed();
    if (!prefix.isEmpty())
        options.prefix = prefix;
    options.station = store.value(QLatin1String(stationKey)).toString().trimmed();
    return result;
}

void write(QSettings &store, const MqttOptions &options)
{
    store.setValue(QLatin1String(hostKey), options.host);
    // Removing the key rather than storing 0 matters: readPort() refuses 0, so the next read()
    // would report an error.
    if (options.port != 0)
        store.setValue(QLatin1String(portKey), options.port);
    else
        store.remove(QLatin1String(portKey));
    store.setValue(QLatin1String(userKey), options.user);
    if (options.password.isEmpty())
        store.remove(QLatin1String(passwordKey));
    else
        store.setValue(QLatin1String(passwordKey), options.password);
    store.setValue(QLatin1String(tlsKey), options.tls);
    store.setValue(QLatin1String(caFileKey), options.caFile);
    store.setValue(QLatin1String(prefixKey), options.prefix);
    store.setValue(QLatin1String(stationKey), options.station);
    // Forces the file out now, so that it exists when its permissions are set. The isFile() test
    // passes over stores that are no file, such as the Windows registry.
    store.sync();
    // The password is in the file now: only its owner may read it.
    if (!options.password.isEmpty() && QFileInfo(store.fileName()).isFile())
        QFile::setPermissions(store.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString defaultStation()
{
    const QString host = QHostInfo::localHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("lumatic") : host;
}

// Each failing return sets *error and yields false through the comma operator. *host and *port are
// written at the very end, so a failure leaves both untouched.
bool parseBroker(const QString &text, QString *host, quint16 *port, QString *error)
{
    const QString trimmed = text.trimmed();
    QString name = trimmed;
    QString portText;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const int close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 0)
            return *error = QStringLiteral("the broker \"%1\" has no closing ']'").arg(text), false;
        // "[::1]:8883" has its bracket at 4, so mid(1, 3) gives "::1" and the rest is ":8883".
        name = trimmed.mid(1, close - 1);
        const QString rest = trimmed.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return *error = QStringLiteral("the broker \"%1\" is no HOST[:PORT]").arg(text), false;
            portText = rest.mid(1);
        } else if (QHostAddress(name).protocol() != QAbstractSocket::IPv6Protocol) {
            return *error = QStringLiteral("the broker \"%1\" is no HOST[:PORT]").arg(text), false;
        }
        if (QHostAddress(name).protocol() != QAbstractSocket::IPv6Protocol)
            return *error = QStringLiteral("\"%1\" is no IPv6 address").arg(name), false;
    } else if (trimmed.count(QLatin1Char(':')) == 1) {
        const int colon = trimmed.indexOf(QLatin1Char(':'));
        name = trimmed.left(colon);
        portText = trimmed.mid(colon + 1);
        if (portText.isEmpty())
            return *error = QStringLiteral("the broker \"%1\" has no port after ':'").arg(text), false;
    } else if (trimmed.count(QLatin1Char(':')) > 1) {
        return *error = QStringLiteral("the broker \"%1\": write an IPv6 address in brackets, [ADDRESS]:PORT").arg(text),
               false;
    }
    if (name.isEmpty() || name.contains(QLatin1Char(' ')))
        return *error = QStringLiteral("the broker \"%1\" has no host name").arg(text), false;
    quint16 value = 0;
    if (!portText.isEmpty() && !readPort(portText, &value))
        return *error = QStringLiteral("the broker's port \"%1\" is no port number").arg(portText), false;
    *host = name;
    if (!portText.isEmpty())
        *port = value;
    return true;
}

// Returns the first problem found, so correcting one may bring up the next.
QString problem(const MqttOptions &options)
{
    if (options.host.isEmpty())
        return QStringLiteral("no MQTT broker is set");
    if (!MqttTopics::isValidPrefix(options.prefix))
        return QStringLiteral("the MQTT prefix \"%1\" cannot start a topic (empty, or with '+' or '#')").arg(options.prefix);
    if (!options.caFile.isEmpty() && !options.tls)
        return QStringLiteral("a CA file is set for MQTT, but TLS is off");
    // MQTT carries the keep-alive in 16 bits, hence the upper limit.
    if (options.keepAlive.count() < 5 || options.keepAlive.count() > 65535)
        return QStringLiteral("the MQTT keep-alive must be 5 to 65535 seconds");
    return {};
}

QStringList warnings(const MqttOptions &options, const QString &storeFile)
{
    QStringList found;
    // Without a user name no password is sent, and without a password there is nothing to expose.
    if (options.user.isEmpty() || options.password.isEmpty())
        return found;
    if (!options.tls && !isLoopback(options.host))
        found << QStringLiteral("the MQTT password goes to %1 without TLS: anyone on the network between can read it")
                     .arg(options.host);
    if (!storeFile.isEmpty() && QFileInfo::exists(storeFile)) {
        const QFileDevice::Permissions permissions = QFile::permissions(storeFile);
        // Owner bits are ignored; one read bit for group or others is enough. Both warnings can
        // appear together.
        if (permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
            found << QStringLiteral("the MQTT password is in %1, which other users can read").arg(storeFile);
    }
    return found;
}

} // namespace MqttSettings
