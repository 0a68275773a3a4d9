#pragma once

#include <QHash>
#include <QString>

// How old the values read from the board are, worked out without widgets: a
// value is stale once it is older than two of its register's polling passes
// (a register polled every n-th pass: 2 n passes), so that a link that has
// dropped, or polling that has stopped, does not leave old values looking
// live. Times are milliseconds on one clock (since the epoch).
class ValueAges
{
public:
    // A reply stored the register's value at time.
    void read(const QString &code, qint64 time);
    // The polling walk wrapped around at time; the pass before sets the
    // length of a pass. Until a first pass has been timed nothing is stale.
    void passCompleted(qint64 time);
    // A new description, or none: no values, no pass timed.
    void clear();

    // The length of the last pass; 0 while none has been timed.
    qint64 passLength() const { return lastPassLength; }
    // When the register was last read; -1 when never.
    qint64 lastRead(const QString &code) const { return readTimes.value(code, -1); }
    // Older than two of its passes at time now (interval: the register's
    // polling interval, in passes). A value never read is not stale: there
    // is none to show.
    bool isStale(const QString &code, int interval, qint64 now) const;

private:
    QHash<QString, qint64> readTimes;
    qint64 passStart = -1;
    qint64 lastPassLength = 0;
};
