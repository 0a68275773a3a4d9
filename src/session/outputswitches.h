#pragma once

#include "session/devicesession.h"

#include <QObject>
#include <QString>

struct device_t;

// The laser and the TEC as the session switches them: the requests that
// switch each on and off, which raw writes may reach them before the model
// is known, and their states as the board last reported them. Owned by the
// session, which sends the requests and tells it what the state words say.
//
//   laserStateRead(on), tecStateRead(on)
//                               the state word of a model with that button
//                               was read (each time, changed or not)
class OutputSwitches : public QObject
{
    Q_OBJECT
public:
    using Output = DeviceSession::Output;

    OutputSwitches(const DeviceSession &session, device_t &device, QObject *parent = nullptr);

    bool isLaserOn() const;
    bool isTecOn() const;
    // The loaded model's request that switches the output on; empty when it
    // has no such button.
    QString onRequest(Output output) const;
    // The request switchOff() sends: the loaded model's (its button's off
    // command) or, while no description is loaded, the board's own stop
    // command; empty when the loaded model has no such switch.
    QString offRequest(Output output) const;
    // Why a raw write (a register and a value, as typed) must not go out
    // now; empty when it may. Without a description, the board's laser and
    // TEC state registers take nothing but their stop commands: which
    // values switch them on is the model's to say.
    QString rawWriteRefusal(const QString &code, const QString &valueText) const;

    // What the state words said (only for a model with the button), and
    // the port closed: nothing runs that the program knows of.
    void laserRead(bool on);
    void tecRead(bool on);
    void portClosed();

signals:
    void laserStateRead(bool on);
    void tecStateRead(bool on);

private:
    const DeviceSession &session;
    device_t &device;
};
