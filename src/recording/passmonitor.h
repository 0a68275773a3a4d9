#pragma once

#include "session/reading.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class DeviceSession;

// The polling passes of a session as the rows of a record: a pass counts when
// the walk went through it without an outage, so that its values were all
// read after the last one. A pass that an outage (a time-out, a link fault, a
// closed port) cut in two mixes values from before and after it and is left
// out; one after a new description was loaded starts afresh and counts.
// It keeps the session's last reading of every register, which is what a
// row holds: a register polled less often than every pass keeps its last
// value.
class PassMonitor : public QObject
{
    Q_OBJECT
public:
    explicit PassMonitor(DeviceSession *session, QObject *parent = nullptr);

    // The last reading of a register (the code as the description writes
    // it) since the description was loaded; null while none came.
    const Reading *last(const QString &code) const;

signals:
    // A pass was completed; time (UTC) is that of its newest reading.
    void passCompleted(QDateTime time);
    // The link timed out, failed or closed; repeated while the outage lasts.
    void outage(QDateTime time);

private:
    void take(const Reading &reading);
    void passEnded();
    void linkLost();

    QPointer<DeviceSession> session;
    bool interrupted = false;
    QHash<QString, Reading> lastReadings;
    // The newest reading's time since the last pass ended.
    QDateTime newest;
};
