/*
 * Builds the switching requests from the description's button records and keeps the last reported
 * output states in the device_t it is handed by reference. While no description is loaded,
 * offRequest() falls back to fixed stop commands and rawWriteRefusal() guards the two state
 * registers; once one is loaded, that guard lets every raw write pass.
 */
#include "session/outputswitches.h"

#include "config/device.h"
#include "protocol/protocol.h"

namespace {
QString buttonKey(DeviceSession::Output output)
{
    return output == DeviceSession::Output::Laser ? QStringLiteral("laser") : QStringLiteral("tec");
}
} // namespace

OutputSwitches::OutputSwitches(const DeviceSession &session, device_t &device, QObject *parent)
    : QObject(parent)
    , session(session)
    , device(device)
{
}

bool OutputSwitches::isLaserOn() const
{
    return device.laserOn;
}

bool OutputSwitches::isTecOn() const
{
    return device.tecOn;
}

QString OutputSwitches::onRequest(Output output) const
{
    const auto record = device.buttons.constFind(buttonKey(output));
    if (record == device.buttons.cend())
        return QString();
    return Protocol::writeRequestText(record->code, record->onCommand);
}

QString OutputSwitches::offRequest(Output output) const
{
    // Asked before the buttons are looked up, so that a stop request exists even while no model is
    // known.
    if (!session.isConfigLoaded())
        return output == Output::Laser ? stopLaserCommand : stopTecCommand;
    const auto record = device.buttons.constFind(buttonKey(output));
    if (record == device.buttons.cend())
        return QString();
    return Protocol::writeRequestText(record->code, record->offCommand).toUpper();
}

QString OutputSwitches::rawWriteRefusal(const QString &code, const QString &valueText) const
{
    if (session.isConfigLoaded())
        return QString();
    // Upper-cased so that a stop command typed in small letters is still recognised. This test has
    // to come before the register checks below, which refuse whatever value reaches them.
    const QString request = Protocol::writeRequestText(code, valueText).toUpper();
    if (Protocol::isStopCommand(request))
        return QString();
    if (code.compare(laserStateCode, Qt::CaseInsensitive) == 0)
        return tr("no model is loaded: register %1 switches the laser, and only its stop command (%2) is written "
                  "before the model is known")
            .arg(laserStateCode, stopLaserCommand);
    if (code.compare(tecStateCode, Qt::CaseInsensitive) == 0)
        return tr("no model is loaded: register %1 switches the TEC, and only its stop command (%2) is written "
                  "before the model is known")
            .arg(tecStateCode, stopTecCommand);
    return QString();
}

void OutputSwitches::laserRead(bool on)
{
    // Stored before the signal goes out, so a directly connected slot that asks isLaserOn() gets
    // the new state.
    device.laserOn = on;
    emit laserStateRead(on);
}

void OutputSwitches::tecRead(bool on)
{
    device.tecOn = on;
    emit tecStateRead(on);
}

void OutputSwitches::portClosed()
{
    // No signal is emitted here, because no state word was read.
    device.laserOn = false;
    device.tecOn = false;
}
