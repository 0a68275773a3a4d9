/*
 * Times an outage with two timestamps, -1 meaning unset in both.
 */
#include "session/linkoutage.h"

void LinkOutage::timedOut(qint64 now)
{
    if (lostSince < 0)
        lostSince = lastReply >= 0 ? lastReply : now;
}

qint64 LinkOutage::replied(qint64 now)
{
    qint64 seconds = -1;
    if (lostSince >= 0) {
        // Adding 500 rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
        seconds = (now - lostSince + 500) / 1000;
        lostSince = -1;
    }
    lastReply = now;
    return seconds;
}

void LinkOutage::reset()
{
    lastReply = -1;
    lostSince = -1;
}
