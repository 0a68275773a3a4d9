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
    emit passCompleted(QDateTime::currentDateTime());
}

void PassMonitor::linkLost()
{
    interrupted = true;
    emit outage(QDateTime::currentDateTime());
}
