#pragma once

#include <QHostAddress>
#include <QString>

class QSettings;

// Where the metrics endpoint listens: the command line's --metrics
// ADDRESS:PORT, else the setting "metrics/address" (the same text), else
// nowhere (off). Without an address, 127.0.0.1: another address only when
// one is given.
namespace MetricsSettings {

inline constexpr const char addressKey[] = "metrics/address";

struct Endpoint
{
    bool enabled = false;
    QHostAddress address;
    quint16 port = 0;
    QString error; // a text that does not read; nothing listens then
};

// "PORT", ":PORT", "ADDRESS:PORT" or "[IPv6 ADDRESS]:PORT"; ADDRESS is an IP
// address or "localhost". Port 0: any free port.
Endpoint parse(const QString &text);
// option: --metrics's value, empty when not given.
Endpoint endpoint(const QSettings &store, const QString &option);

} // namespace MetricsSettings
