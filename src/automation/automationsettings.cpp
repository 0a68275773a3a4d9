/*
 * Turns the stored automation choices into values the callers can use as they are, reading the
 * store anew on each call. Numbers that do not read are treated in two ways: the idle time-out and
 * the model wait fall back to their defaults, while a bad port, like a bad address, comes back as
 * an error text without a usable endpoint. For the endpoint, the command line goes before the
 * store.
 */
#include "automation/automationsettings.h"

#include "automation/automationoptions.h"
#include "automation/commandserver.h"
#include "settings/appsettings.h"

namespace AutomationSettings {

bool commandServerEnabled(AppSettings *settings)
{
    return settings->store().value(QLatin1String(commandServerKey), false).toBool();
}

void setCommandServerEnabled(AppSettings *settings, bool enabled)
{
    settings->store().setValue(QLatin1String(commandServerKey), enabled);
}

QString model(AppSettings *settings)
{
    return settings->store().value(QLatin1String(modelKey)).toString();
}

IdleTimeout idleTimeout(AppSettings *settings)
{
    // The default is filled in first, so a return without a valid number (no key, "0" or "86401")
    // still carries a usable time-out.
    IdleTimeout result{std::chrono::duration_cast<std::chrono::seconds>(CommandServer::defaultIdleTimeout), QString()};
    const QVariant stored = settings->store().value(QLatin1String(idleTimeoutKey));
    if (!stored.isValid())
        return result;
    bool ok = false;
    const uint seconds = stored.toString().trimmed().toUInt(&ok);
    if (!ok || seconds < 1 || seconds > 86400) {
        result.error = QStringLiteral("the idle time-out \"%1\" is no number of seconds from 1 to 86400; %2 s apply")
                           .arg(stored.toString())
                           .arg(result.timeout.count());
        return result;
    }
    result.timeout = std::chrono::seconds(seconds);
    return result;
}

unsigned modelWaitSeconds(AppSettings *settings)
{
    bool ok = false;
    const unsigned seconds =
        settings->store().value(QLatin1String(modelWaitKey), defaultModelWaitSeconds).toUInt(&ok);
    // A stored 0 reads well and is passed on; text that is no number gives the default, with no
    // error told.
    return ok ? seconds : defaultModelWaitSeconds;
}

Endpoint endpoint(AppSettings *settings, const AutomationOptions &options)
{
    Endpoint result;
    QString address = options.address;
    if (address.isEmpty())
        address = settings->store().value(QLatin1String(addressKey)).toString().trimmed();
    if (address.isEmpty() || address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        result.address = QHostAddress(QHostAddress::LocalHost);
    } else if (!result.address.setAddress(address)) {
        result.error = QStringLiteral("the command server's address \"%1\" is no IP address").arg(address);
        return result;
    }

    // -1, the option's default, means not given, so 0 is taken as a port and the store is not
    // asked.
    if (options.port >= 0) {
        result.port = static_cast<quint16>(options.port);
        return result;
    }
    const QVariant stored = settings->store().value(QLatin1String(portKey));
    if (!stored.isValid()) {
        result.port = CommandServer::defaultPort;
        return result;
    }
    bool ok = false;
    const uint port = stored.toUInt(&ok);
    if (!ok || port > 65535) {
        result.error = QStringLiteral("the command server's port \"%1\" is no port number").arg(stored.toString());
        return result;
    }
    result.port = static_cast<quint16>(port);
    return result;
}

} // namespace AutomationSettings
