#include "session/replydispatch.h"

#include "protocol/protocol.h"

namespace ReplyDispatch {

Route route(const Protocol::Reply &reply, const QString &requestInFlight, bool identificationPending,
            bool registerKnown)
{
    if (reply.isError())
        return Route::DeviceError;
    if (!reply.isAnswer())
        return Route::None;
    // "K0100 ZZZZ" would be read as 0.
    if (!Protocol::isHexWord(reply.valueText))
        return Route::NotApplied;
    if (reply.code == Protocol::identificationRegister)
        return Route::Identification;
    const QString asked = Protocol::readRequestCode(requestInFlight);
    // A board answering "K0700 000A" to J0100 must not have the laser state
    // word take the value meant for another register.
    if (!asked.isEmpty() && (!Protocol::isHexWord(reply.codeText) || reply.code != asked.toUShort(nullptr, 16)))
        return Route::NotApplied;
    // The answer to a request sent before the port was reopened came in
    // place of the model ID, which the link will now drop as unasked for.
    if (identificationPending)
        return Route::StaleAnswer;
    if (asked.isEmpty())
        return Route::Unasked;
    return registerKnown ? Route::Register : Route::Unknown;
}

QString notAppliedLine(const QString &replyText, const Protocol::Reply &reply, const QString &requestInFlight)
{
    QString text = replyText;
    if (text.endsWith(QLatin1Char(Protocol::cr)))
        text.chop(1);
    const QString head = QStringLiteral("Reply \"%1\" not applied: ").arg(Protocol::shownText(text));
    if (!Protocol::isHexWord(reply.valueText))
        return head + QStringLiteral("its value \"%1\" is not four hexadecimal digits.").arg(Protocol::shownText(reply.valueText));
    return head + QStringLiteral("it names register \"%1\", but the request in flight is %2.")
                      .arg(Protocol::shownText(reply.codeText), Protocol::shownText(requestInFlight));
}

RegisterEffects registerEffects(const QString &code, quint16 value, int rawValue, const device_t &device)
{
    RegisterEffects effects;
    for (int i = 0; i < device.checkBoxes.size(); ++i) {
        const checkBox_t &option = device.checkBoxes.at(i);
        if (option.mask != 0 && option.code == code)
            effects.options.append({i, (value & option.mask) != 0});
    }
    const bool running = (rawValue & Protocol::runningBit) != 0;
    if (code == laserStateCode) {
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
