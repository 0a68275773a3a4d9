#include "recording/passmonitor.h"

#include "session/devicesession.h"
#include "session/portlifecycle.h"

PassMonitor::PassMonitor(DeviceSession *session, QObject *parent)
    : QObject(parent)
    , session(session)
{
    connect(session, &DeviceSession::reading, this, &PassMonitor::take);
    connect(session, &DeviceSession::pollPassCompleted, this, &PassMonitor::passEnded);
    connect(session, &DeviceSession::linkTimedOut, this, &PassMonitor::linkLost);
    connect(session->port(), &PortLifecycle::portError, this, &PassMonitor::linkLost);
    connect(session, &DeviceSession::portStateChanged, this, [this](bool open) {
        if (!open)
            linkLost();
    });
    // A loaded description starts its walk at the first register, with
    // registers of its own that have no value yet.
    connect(session, &DeviceSession::descriptionLoaded, this, [this] {
        interrupted = false;
        lastReadings.clear();
        newest = QDateTime();
    });
}

const Reading *PassMonitor::last(const QString &code) const
{
    const auto found = lastReadings.constFind(code);
    return found == lastReadings.cend() ? nullptr : &found.value();
}

void PassMonitor::take(const Reading &reading)
{
    lastReadings.insert(reading.code, reading);
    newest = reading.time;
}

void PassMonitor::passEnded()
{
    // In UTC: local time looks the zone up at every pass, and the receivers
    // turn it into local time only when they show or write it.
    const QDateTime time = newest.isValid() ? newest : QDateTime::currentDateTimeUtc();
    newest = QDateTime();
    if (interrupted) {
        interrupted = false;
        return;
    }
    emit passCompleted(time);
}

void PassMonitor::linkLost()
{
    interrupted = true;
    emit outage(QDateTime::currentDateTimeUtc());
}
