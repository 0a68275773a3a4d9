#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What one board tells the broker about itself: its state as SYST:CONN?
// answers it ("RUNNING", "DISCONNECTED", ...), its model's name, the model id
// in four hexadecimal digits, and its port.
struct MqttBoardStatus
{
    QString state;
    QString model;
    QString id;
    QString port;
};

// The JSON texts published, with their keys in a fixed order (a reader that
// compares texts, a log that shows them, sees the same order every time):
//   status  {"state":"RUNNING","model":"LDD-1500 TEC","id":"0A1B","port":"/dev/ttyUSB0","time":"<ISO 8601>"}
//   offline {"state":"OFFLINE","model":"LDD-1500 TEC","id":"0A1B","port":"/dev/ttyUSB0"}
//   value   {"set":25.0,"measured":24.97,"unit":"degC","time":"..."}
//   alarm   {"alarm":"Overheat","state":"raised","time":"..."}
// Times are UTC with milliseconds ("2024-05-01T12:00:00.123Z").
namespace MqttPayloads {

inline constexpr const char offlineState[] = "OFFLINE";

QByteArray status(const MqttBoardStatus &status, const QDateTime &time);
// The last will: the broker publishes it when the connection dies without a
// goodbye, which may be long after it was set, so it has no time.
QByteArray offline(const MqttBoardStatus &status);
// A value read in one polling pass; a side that was not read is left out.
// A value that is not a finite number is written as null.
QByteArray value(std::optional<double> set, std::optional<double> measured, const QString &unit,
                 const QDateTime &time);
// An alarm raised, acknowledged or cleared; state is "raised",
// "acknowledged" or "cleared".
QByteArray alarm(const QString &alarm, const QString &state, const QDateTime &time);

// The pieces: a JSON string with its quotes, a JSON number (always with a
// decimal point or an exponent, so 25 reads "25.0"), an ISO 8601 time.
QByteArray jsonString(const QString &text);
QByteArray jsonNumber(double value);
QByteArray isoTime(const QDateTime &time);

} // namespace MqttPayloads
