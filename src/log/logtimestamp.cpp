#include "log/logtimestamp.h"

const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");


LogTimeStamp::LogTimeStamp()
    : LogTimeStamp(QTimeZone::systemTimeZone())
{
}

LogTimeStamp::LogTimeStamp(const QTimeZone &zone)
    : zone(zone)
{
}

QString LogTimeStamp::text(const QDateTime &when)
{
    if (when.timeSpec() == Qt::LocalTime)
        return when.toString(dateTimeFormat);
    const qint64 msecs = when.toMSecsSinceEpoch();
    // Floor division: a moment before the epoch belongs to the second below.
    const qint64 second = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    if (!cacheValid || second != cachedSecond) {
        cached = format(second);
        cachedSecond = second;
        cacheValid = true;
    }
    return cached;
}

QString LogTimeStamp::format(qint64 second) const
{
    // Without a zone the system knows by name, the C library's local time.
    const QDateTime local = zone.isValid() ? QDateTime::fromSecsSinceEpoch(second, zone)
                                           : QDateTime::fromSecsSinceEpoch(second, Qt::LocalTime);
    return local.toString(dateTimeFormat);
}
