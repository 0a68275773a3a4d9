/*
 * Turns the text of the metrics address into an Endpoint. endpoint() picks the text, the option
 * before the stored setting, and parse() splits it into address and port and checks both. A bad
 * text comes back as an Endpoint with error set and enabled false; when both texts are blank, the
 * result has neither.
 */
#include "fleet/metricssettings.h"

#include <QSettings>

namespace MetricsSettings {

namespace {

Endpoint failed(const QString &message)
{
    Endpoint result;
    result.error = message;
    return result;
}

} // namespace

Endpoint parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString address;
    QString port = trimmed;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const int close = trimmed.indexOf(QLatin1String("]:"));
        if (close < 0)
            return failed(QStringLiteral("the metrics address \"%1\" is no [ADDRESS]:PORT").arg(text));
        // For [::1]:9100, close is 4: the address is the three characters from 1, ::1, and the
        // port starts at 6.
        address = trimmed.mid(1, close - 1);
        port = trimmed.mid(close + 2);
    } else if (trimmed.count(QLatin1Char(':')) == 1) {
        const int colon = trimmed.indexOf(QLatin1Char(':'));
        address = trimmed.left(colon);
        port = trimmed.mid(colon + 1);
    } else if (trimmed.contains(QLatin1Char(':'))) {
        return failed(
            QStringLiteral("the metrics address \"%1\": write an IPv6 address in brackets, [ADDRESS]:PORT").arg(text));
    }

    Endpoint result;
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number > 65535)
        return failed(QStringLiteral("the metrics port \"%1\" is no port number").arg(port));
    result.port = static_cast<quint16>(number);
    if (address.isEmpty() || address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        result.address = QHostAddress(QHostAddress::LocalHost);
    else if (!result.address.setAddress(address))
        return failed(QStringLiteral("the metrics address \"%1\" is no IP address").arg(address));
    result.enabled = true;
    return result;
}

Endpoint endpoint(const QSettings &store, const QString &option)
{
    // An option that does not read is reported; the stored setting is not tried in its place.
    if (!option.trimmed().isEmpty())
        return parse(option);
    const QString stored = store.value(QLatin1String(addressKey)).toString();
    if (stored.trimmed().isEmpty())
        return {};
    return parse(stored);
}

} // namespace MetricsSettings
