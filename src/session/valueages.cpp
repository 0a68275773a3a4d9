/*
 * Measures the length of a polling pass and judges each register's last read time against it.
 */
#include "session/valueages.h"

#include <QtGlobal>

void ValueAges::read(const QString &code, qint64 time)
{
    readTimes.insert(code, time);
    // The first pass is timed from the first reply of the walk.
    if (passStart < 0)
        passStart = time;
}

void ValueAges::passCompleted(qint64 time)
{
    // No length is taken when the clock was set back.
    if (passStart >= 0 && time > passStart)
        lastPassLength = time - passStart;
    passStart = time;
}

void ValueAges::clear()
{
    readTimes.clear();
    passStart = -1;
    lastPassLength = 0;
}

bool ValueAges::isStale(const QString &code, int interval, qint64 now) const
{
    const qint64 last = lastRead(code);
    if (last < 0 || lastPassLength <= 0)
        return false;
    // With passes of 400 ms and interval 3, stale after more than 2400 ms; interval 0 counts as 1.
    return now - last > 2 * qMax(1, interval) * lastPassLength;
}
