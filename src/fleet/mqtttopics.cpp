/*
 * Builds topics by adding each message kind's ending to one common stem of prefix, station and
 * board. Station and board are cleaned on the way in, so neither can add a level; the prefix goes
 * in as given and must have passed isValidPrefix() beforehand.
 */
#include "fleet/mqtttopics.h"

#include <QVector>

namespace MqttTopics {

namespace {

QString boardTopic(const QString &prefix, const QString &station, const QString &board)
{
    return prefix + QLatin1Char('/') + nameLevel(station) + QLatin1Char('/') + nameLevel(board);
}

bool isAsciiWordCharacter(uint c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

QString status(const QString &prefix, const QString &station, const QString &board)
{
    return boardTopic(prefix, station, board) + QLatin1String("/status");
}

QString value(const QString &prefix, const QString &station, const QString &board, const QString &parameter)
{
    return boardTopic(prefix, station, board) + QLatin1String("/value/") + parameterLevel(parameter);
}

QString alarm(const QString &prefix, const QString &station, const QString &board)
{
    return boardTopic(prefix, station, board) + QLatin1String("/alarm");
}

QString clientId(const QString &station, const QString &board)
{
    // Not a topic, so station and board go in unchanged, without nameLevel().
    return QLatin1String("lumatic-") + station + QLatin1Char('-') + board;
}

QString parameterLevel(const QString &name)
{
    // An empty name would otherwise leave the topic ending in '/', with an empty last level.
    if (name.isEmpty())
        return QStringLiteral("_");
    QString level;
    level.reserve(name.size());
    // By code point, so that a character outside the BMP is one '_', not two.
    const QVector<uint> codePoints = name.toUcs4();
    // The narrowing cast loses nothing, as only ASCII code points reach it.
    for (const uint c : codePoints)
        level += isAsciiWordCharacter(c) ? QChar(static_cast<char16_t>(c)) : QLatin1Char('_');
    return level;
}

QString nameLevel(const QString &name)
{
    QString level = name;
    // Replaces one for one in a copy, so "lab/2" becomes "lab_2" and the caller's name stays
    // intact.
    for (QChar &c : level) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.isNull())
            c = QLatin1Char('_');
    }
    return level;
}

bool isValidPrefix(const QString &prefix)
{
    return !prefix.isEmpty() && !prefix.contains(QLatin1Char('+')) && !prefix.contains(QLatin1Char('#'))
           && !prefix.contains(QChar());
}

} // namespace MqttTopics
