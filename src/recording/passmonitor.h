#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

class DeviceSession;

// The polling passes of a session as the rows of a record: a pass counts when
// the walk went through it without an outage, so that its values were all
// read after the last one. A pass that an outage (a time-out, a link fault, a
// closed port) cut in two mixes values from before and after it and is left
// out; one after a new description was loaded starts afresh and counts.
class PassMonitor : public QObject
{
    Q_OBJECT
public:
    explicit PassMonitor(DeviceSession *session, QObject *parent = nullptr);

signals:
    // A pass was completed at time (UTC).
    void passCompleted(QDateTime time);
    // The link timed out, failed or closed; repeated while the outage lasts.
    void outage(QDateTime time);

private:
    void passEnded();
    void linkLost();

    QPointer<DeviceSession> session;
    bool interrupted = false;
};
