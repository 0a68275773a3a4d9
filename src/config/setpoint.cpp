/*
 * Checks a wanted set-point against the limit registers and turns it into the board's write
 * request. forEntry() goes through clamp() and then writeRequest(); forPosition() skips the limits
 * and only undoes the divider. Values are in displayed units until writeRequest() converts them,
 * and an empty request means nothing may be sent.
 */
#include "config/setpoint.h"

#include "config/command.h"
#include "protocol/protocol.h"

#include <cmath>

namespace SetPoint {

Entry clamp(double x, double lo, double hi)
{
    Entry entry;
    entry.value = x;
    // A limit read through a divider of 0 is no limit: nothing can be
    // clamped against it.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return entry;
    // A NaN x passes both comparisons and stays valid here; writeRequest() stops it as not finite.
    entry.valid = true;
    // Strict comparisons: the limits themselves are accepted as entered.
    if (x > hi) {
        entry.value = hi;
        entry.clamped = true;
    } else if (x < lo) {
        entry.value = lo;
        entry.clamped = true;
    }
    return entry;
}

Entry clamp(double x, Command *min, Command *max)
{
    // Without both registers valid stays false, and nothing may be written.
    if (!min || !max)
        return Entry{x, false, false};
    return clamp(x, min->getRealValue(), max->getRealValue());
}

QString writeRequest(Command *valueCommand, double displayValue)
{
    if (!valueCommand)
        return QString();
    // The board takes Celsius in raw units.
    displayValue =
        Units::fromShown(displayValue, valueCommand->isTemperature(), Units::scaleOf(valueCommand->getTempSymbol()));
    const double divider = valueCommand->getDivider();
    // 77 shown in Fahrenheit with a divider of 10 becomes 25 °C and raw 250.
    const double raw = displayValue * divider;
    if (divider == 0.0 || !std::isfinite(raw))
        return QString();
    return Protocol::writeRequest(valueCommand->getCode(), roundHalfUp(raw));
}

Result forEntry(Command *min, Command *max, Command *value, double x, OutOfRange rule)
{
    using Status = Result::Status;
    Result result;
    if (!value || !min || !max) {
        result.status = Status::NotSettable;
        return result;
    }
    // Limits never read would be the registers' initial values: no limits.
    if (!min->hasValue() || !max->hasValue()) {
        result.status = Status::LimitsUnknown;
        return result;
    }
    const Entry entry = clamp(x, min, max);
    if (!entry.valid) {
        result.status = Status::LimitsNotNumbers;
        return result;
    }
    // Filled in before the refusal below, so that an OutOfRange result still carries the limits.
    result.min = min->getRealValue();
    result.max = max->getRealValue();
    if (entry.clamped && rule == OutOfRange::Refuse) {
        result.status = Status::OutOfRange;
        return result;
    }
    result.request = writeRequest(value, entry.value);
    if (result.request.isEmpty()) {
        result.status = Status::NoValue;
        return result;
    }
    result.status = entry.clamped ? Status::Clamped : Status::Sent;
    result.value = entry.value;
    return result;
}

Result forPosition(Command *value, int position)
{
    Result result;
    if (!value) {
        result.status = Result::Status::NotSettable;
        return result;
    }
    // Place 250 with a divider of 10 is 25.0. A divider of 0 gives infinity or NaN, for which
    // writeRequest() returns an empty string and the status becomes NoValue.
    const double x = position / value->getDivider();
    result.request = writeRequest(value, x);
    result.status = result.request.isEmpty() ? Result::Status::NoValue : Result::Status::Sent;
    if (!result.request.isEmpty())
        result.value = x;
    return result;
}

} // namespace SetPoint
