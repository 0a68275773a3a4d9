#include "session/portlifecycle.h"

#include "config/device.h"
#include "link/comport.h"
#include "settings/appsettings.h"
#include "settings/storedlinesettings.h"

#include <cerrno>

namespace {
// Tries to open a lost port that is back, one per look, before waiting for
// it to go and come back again.
constexpr int reopenTries = 3;
} // namespace

PortLifecycle::PortLifecycle(ComPort &link, AppSettings &settings, QObject *parent)
    : QObject(parent)
    , link(link)
    , settings(settings)
    , minCommandsDelayMs(device_t().minCommandDelayMs)
    , maxCommandsDelayMs(device_t().maxCommandDelayMs)
{
    watch.setInterval(portWatchIntervalMs);
    connect(&watch, &QTimer::timeout, this, &PortLifecycle::lookForLostPort);
}

LineSettings PortLifecycle::initialLineSettings(AppSettings &settings)
{
    return storedLineSettings(settings, device_t().minCommandDelayMs, device_t().maxCommandDelayMs);
}

bool PortLifecycle::isOpen() const
{
    return link.isOpen();
}

QString PortLifecycle::portName() const
{
    return settings.getComPort();
}

qint32 PortLifecycle::baudRate() const
{
    return link.baudRate();
}

std::chrono::milliseconds PortLifecycle::commandsPause() const
{
    return link.commandsPause();
}

bool PortLifecycle::isWaitingForPort() const
{
    return watch.isActive();
}

void PortLifecycle::setPortState(bool open)
{
    // The port's name, rate and stop bits are taken as stored when it opens
    // (with none stored, the name stands for the system's first port then).
    if (open)
        lineSettingsChanged();
    link.setPortState(open);
}

bool PortLifecycle::autoconnect()
{
    if (!settings.getComAutoconnectFlag())
        return false;
    setPortState(true);
    return true;
}

void PortLifecycle::setModelTiming(quint32 minCommandsDelay, quint32 maxCommandsDelay, uint stopCommandDelayMs)
{
    link.setStopCommandDelay(stopCommandDelayMs);
    minCommandsDelayMs = minCommandsDelay;
    maxCommandsDelayMs = maxCommandsDelay;
    lineSettingsChanged();
}

void PortLifecycle::lineSettingsChanged()
{
    link.setLineSettings(storedLineSettings(settings, minCommandsDelayMs, maxCommandsDelayMs));
}

void PortLifecycle::changeBaudRate(int baudRate)
{
    settings.setComBaudrate(static_cast<uint>(baudRate));
    reopenIfOpen();
}

void PortLifecycle::setStopBits(int stopBits)
{
    settings.setComStopBits(stopBits);
    reopenIfOpen();
}

void PortLifecycle::reopenIfOpen()
{
    lineSettingsChanged();
    if (link.isOpen()) {
        link.setPortState(false);
        setPortState(true);
    }
}

void PortLifecycle::portOpened()
{
    stopWatching();
}

void PortLifecycle::stopWatching()
{
    if (!watch.isActive())
        return;
    watch.stop();
    emit waitingForPortChanged(false, watchedPort);
}

void PortLifecycle::stateHandled(bool open, bool changed)
{
    // Pulled out, not closed by anyone: with Autoconnect on, it is taken
    // again once it is back.
    if (changed && !open && link.lostByFault() && settings.getComAutoconnectFlag())
        startWatching();
    emit portNewState(open);
}

void PortLifecycle::faultHandled(const QString &text)
{
    emit portError(text);
#ifdef Q_OS_LINUX
    // Opening refused by the system: serial devices belong to the dialout group.
    if (!link.isOpen() && text == qt_error_string(EACCES))
        emit message(tr("Hint: to use serial ports, add your user to the \"dialout\" group "
                        "(sudo usermod -aG dialout $USER), then log out and in again."));
#endif
}

void PortLifecycle::startWatching()
{
    watchedPort = settings.getComPort();
    reopenTriesLeft = reopenTries;
    watch.start();
    emit message(tr("Waiting for %1 to come back: Autoconnect connects again by itself.").arg(watchedPort));
    emit waitingForPortChanged(true, watchedPort);
}

void PortLifecycle::lookForLostPort()
{
    // The operator connected, chose another port or turned Autoconnect off.
    if (link.isOpen() || !settings.getComAutoconnectFlag() || settings.getComPort() != watchedPort) {
        stopWatching();
        return;
    }
    if (!ComPort::isPortPresent(watchedPort)) {
        reopenTriesLeft = reopenTries;
        return;
    }
    if (reopenTriesLeft == 0)
        return;
    --reopenTriesLeft;
    emit message(tr("%1 is back: connecting again.").arg(watchedPort));
    setPortState(true);
}
