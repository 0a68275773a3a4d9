#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The format of a log line's time stamp: "dd.MM.yyyy HH:mm:ss".
extern const QString dateTimeFormat;

// The time stamp of a log line, "dd.MM.yyyy HH:mm:ss" in local time.
// Formatting a date and looking the local zone up for every line cost more
// than writing the line; a stamp changes once a second, so it is formatted
// once a second, in a zone looked up once.
class LogTimeStamp
{
public:
    // The system's zone, read now.
    LogTimeStamp();
    explicit LogTimeStamp(const QTimeZone &zone);

    // Local wall time of the moment. A moment given as local time (a clock
    // of the tests) is taken as it stands.
    QString text(const QDateTime &when);

private:
    QString format(qint64 second) const;

    QTimeZone zone;
    // Seconds since the epoch of the cached text; none at first.
    qint64 cachedSecond = 0;
    bool cacheValid = false;
    QString cached;
};
