/*
 * Builds JSON by hand as bytes appended in call order, which is what keeps the keys in their fixed
 * sequence. A message starts as a lone "{", takes its pairs through one helper that sets the
 * commas, and gets its "}" at the return. The helper copies values in unchanged, so they must
 * already be encoded by jsonString(), jsonNumber() or isoTime().
 */
#include "fleet/mqttpayloads.h"

#include <QLocale>

#include <cmath>

namespace MqttPayloads {

namespace {

// Appends "key":value, with the comma before all but the first.
void member(QByteArray &object, const char *key, const QByteArray &value)
{
    // The caller has put "{" in already, so a size of 1 means no pair yet.
    if (object.size() > 1)
        object += ',';
    object += '"';
    object += key;
    object += "\":";
    object += value;
}

// Returns the object still open: status() adds the time before closing it, offline() closes it at
// once.
QByteArray statusMembers(const MqttBoardStatus &status, const QString &state)
{
    QByteArray object("{");
    member(object, "state", jsonString(state));
    member(object, "model", jsonString(status.model));
    member(object, "id", jsonString(status.id));
    member(object, "port", jsonString(status.port));
    return object;
}

} // namespace

QByteArray status(const MqttBoardStatus &status, const QDateTime &time)
{
    QByteArray object = statusMembers(status, status.state);
    member(object, "time", isoTime(time));
    return object + '}';
}

QByteArray offline(const MqttBoardStatus &status)
{
    return statusMembers(status, QLatin1String(offlineState)) + '}';
}

QByteArray value(std::optional<double> set, std::optional<double> measured, const QString &unit,
                 const QDateTime &time)
{
    QByteArray object("{");
    // Tests presence, not value: a reading of 0 is still written, as "set":0.0.
    if (set)
        member(object, "set", jsonNumber(*set));
    if (measured)
        member(object, "measured", jsonNumber(*measured));
    member(object, "unit", jsonString(unit));
    member(object, "time", isoTime(time));
    return object + '}';
}

QByteArray alarm(const QString &alarm, const QString &state, const QDateTime &time)
{
    QByteArray object("{");
    member(object, "alarm", jsonString(alarm));
    member(object, "state", jsonString(state));
    member(object, "time", isoTime(time));
    return object + '}';
}

QByteArray jsonString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray quoted;
    quoted.reserve(utf8.size() + 2);
    quoted += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\b': quoted += "\\b"; break;
        case '\f': quoted += "\\f"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                quoted += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

QByteArray jsonNumber(double value)
{
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    // The shortest text that reads back as the same double.
    QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

QByteArray isoTime(const QDateTime &time)
{
    return '"' + time.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '"';
}

} // namespace MqttPayloads
