#pragma once

#include <QtGlobal>

// How long the board was out of reach: from its last reply before a reply
// time-out (or the time-out itself, when it never answered) to the next
// reply. Times are milliseconds on one monotonic clock, handed in, so that
// every case can be tested by table.
class LinkOutage
{
public:
    // The link timed out at now; further time-outs keep the first start.
    void timedOut(qint64 now);
    // A reply came at now: the outage it ends in whole seconds (rounded),
    // or -1 when there was none.
    qint64 replied(qint64 now);
    // The port closed: the next connection is a new one, not the link
    // restored.
    void reset();

private:
    qint64 lastReply = -1;
    qint64 lostSince = -1;
};
