#pragma once

#include <QString>

// Where one board's messages go on the broker, and the client id it
// connects with:
//   <prefix>/<station>/<board>/status
//   <prefix>/<station>/<board>/value/<parameter>
//   <prefix>/<station>/<board>/alarm
//   lumatic-<station>-<board>
namespace MqttTopics {

inline constexpr const char defaultPrefix[] = "lumatic";

QString status(const QString &prefix, const QString &station, const QString &board);
// The parameter's name goes through parameterLevel().
QString value(const QString &prefix, const QString &station, const QString &board, const QString &parameter);
QString alarm(const QString &prefix, const QString &station, const QString &board);
QString clientId(const QString &station, const QString &board);

// A parameter's name as one topic level: every character other than an
// ASCII letter, digit, '-' or '_' becomes one '_' ("TEC temperature" ->
// "TEC_temperature"); an empty name becomes "_".
QString parameterLevel(const QString &name);

// A station's or board's name as one topic level: only what would break the
// topic ('/' would add levels, '+' and '#' are wildcards no message may be
// published to, NUL is not allowed) becomes '_'.
QString nameLevel(const QString &name);

// Whether a prefix can start a topic: not empty, and without '+', '#' or
// NUL ('/' is fine: "plant/line3/lumatic").
bool isValidPrefix(const QString &prefix);

} // namespace MqttTopics
