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
    const double raw = displayValue * divider;
    if (divider == 0.0 || !std::isfinite(raw))
        return QString();
    return Protocol::writeRequest(valueCommand->getCode(), roundHalfUp(raw));
}

} // namespace SetPoint
