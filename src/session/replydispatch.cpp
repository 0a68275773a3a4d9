#include "session/replydispatch.h"

#include "app/globals.h"

namespace ReplyDispatch {

Route route(const Protocol::Reply &reply, bool identificationPending, bool registerKnown)
{
    if (reply.isError())
        return Route::DeviceError;
    if (!reply.isAnswer())
        return Route::None;
    if (reply.code == Protocol::identificationRegister)
        return Route::Identification;
    // The answer to a request sent before the port was reopened came in
    // place of the model ID, which the link will now drop as unasked for.
    if (identificationPending)
        return Route::StaleAnswer;
    return registerKnown ? Route::Register : Route::Unknown;
}

RegisterEffects registerEffects(const QString &code, quint16 value, int rawValue, const device_t &device,
                                bool saveCheckboxesPending)
{
    RegisterEffects effects;
    for (int i = 0; i < device.checkBoxes.size(); ++i) {
        const checkBox_t &option = device.checkBoxes.at(i);
        if (option.mask != 0 && option.code == code)
            effects.options.append({i, (value & option.mask) != 0});
    }
    const bool running = (rawValue & Protocol::runningBit) != 0;
    if (code == laserStateCode) {
        effects.saveCheckboxes = saveCheckboxesPending;
        if (device.hasLaserButton) {
            effects.laserReported = true;
            effects.laserOn = running;
        }
    } else if (code == tecStateCode && device.hasTecButton) {
        effects.tecReported = true;
        effects.tecOn = running;
    }
    return effects;
}

QStringList restoreRequests(const QString &code, quint16 boardValue, quint16 savedValue,
                            const QList<checkBox_t> &options)
{
    QStringList requests;
    for (const checkBox_t &option : options) {
        // Only the options whose bits on the board differ from the saved ones.
        if (option.code != code || ((boardValue ^ savedValue) & option.mask) == 0)
            continue;
        const bool on = (savedValue & option.mask) != 0;
        requests << Protocol::writeRequestText(option.code, on ? option.onCommand : option.offCommand);
    }
    return requests;
}

} // namespace ReplyDispatch
