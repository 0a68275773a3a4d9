#include "recording/passmonitor.h"

#include "session/devicesession.h"

PassMonitor::PassMonitor(DeviceSession *session, QObject *parent)
    : QObject(parent)
    , session(session)
{
    connect(session, &DeviceSession::pollPassCompleted, this, &PassMonitor::passEnded);
    connect(session, &DeviceSession::linkTimedOut, this, &PassMonitor::linkLost);
    connect(session, &DeviceSession::portError, this, &PassMonitor::linkLost);
    connect(session, &DeviceSession::portStateChanged, this, [this](bool open) {
        if (!open)
            linkLost();
    });
    // A loaded description starts its walk at the first register.
    connect(session, &DeviceSession::descriptionLoaded, this, [this] { interrupted = false; });
}

void PassMonitor::passEnded()
{
    if (interrupted) {
        interrupted = false;
        return;
    }
    // In UTC: local time looks the zone up at every pass, and the receivers
    // turn it into local time only when they show or write it.
    emit passCompleted(QDateTime::currentDateTimeUtc());
}

void PassMonitor::linkLost()
{
    interrupted = true;
    emit outage(QDateTime::currentDateTimeUtc());
}
