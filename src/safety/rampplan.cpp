#include "safety/rampplan.h"

#include <algorithm>
#include <cmath>

namespace {

// Products of decimal fractions land a hair off whole numbers (200 × 0.1 /
// 0.1); a relative slack this small keeps them whole without letting a
// step grow measurably beyond the rate.
constexpr double slack = 1e-9;

// A rate far too small for the grid would ask for intervals beyond any
// clock; about 35 years is as long as one gets.
constexpr double longestIntervalMs = double(qint64(1) << 40);

// Halves upward, as set values become raw units everywhere else.
qint64 rawUnits(double value, double grid)
{
    return qint64(std::floor(value / grid + 0.5));
}

// The interval in which `raw` raw units keep within the rate.
qint64 intervalFor(qint64 raw, const RampTiming &timing)
{
    const double needed = std::ceil(double(raw) * timing.grid * 1000.0 / timing.rate * (1.0 - slack));
    return std::max(timing.stepTimeMs(), qint64(std::min(needed, longestIntervalMs)));
}

} // namespace

qint64 RampTiming::stepTimeMs() const
{
    return std::max({qint64(stepMs), qint64(pauseMs), qint64(1)});
}

RampPlan::RampPlan(double start, double target, const RampTiming &timing)
    : rampTiming(timing), startValue(start), targetValue(target)
{
    const bool usable = timing.rate > 0.0 && std::isfinite(timing.rate) && timing.grid > 0.0
        && std::isfinite(timing.grid) && std::isfinite(start) && std::isfinite(target);
    if (!usable)
        return;
    startRaw = rawUnits(start, timing.grid);
    const qint64 targetRaw = rawUnits(target, timing.grid);
    if (targetRaw == startRaw)
        return;
    direction = targetRaw > startRaw ? 1 : -1;
    const qint64 distance = std::abs(targetRaw - startRaw);

    // Raw units the rate allows in one step time.
    const qint64 stepTime = timing.stepTimeMs();
    const double perStep = timing.rate * double(stepTime) / 1000.0 / timing.grid;

    // Either whole units every step time (the rate rounded down), or the
    // rate rounded up to whole units with the interval stretched to match;
    // whichever comes closer to the rate. Below one unit per step time
    // only the second is left: one unit, written less often.
    const double floorUnits = std::floor(perStep * (1.0 + slack));
    const qint64 upUnits = qint64(std::max(1.0, std::min(std::ceil(perStep * (1.0 - slack)), double(distance))));
    const qint64 upInterval = intervalFor(upUnits, timing);
    if (floorUnits >= 1.0
        && std::min(floorUnits, double(distance)) / double(stepTime) >= double(upUnits) / double(upInterval)) {
        rawStep = std::min(qint64(floorUnits), distance);
        intervalMs = stepTime;
    } else {
        rawStep = upUnits;
        intervalMs = upInterval;
    }
    steps = (distance + rawStep - 1) / rawStep;
}

RampPlan RampPlan::towards(double target) const
{
    return RampPlan(lastWritten(), target, rampTiming);
}

RampPlan::Step RampPlan::step(qint64 index) const
{
    Step s;
    if (index < 0 || index >= steps)
        return s;
    s.atMs = (index + 1) * intervalMs;
    if (index == steps - 1) {
        s.value = targetValue;
    } else {
        const qint64 raw = startRaw + direction * (index + 1) * rawStep;
        s.value = double(raw) * rampTiming.grid;
    }
    return s;
}

void RampPlan::markWritten()
{
    if (written < steps)
        ++written;
}

double RampPlan::lastWritten() const
{
    return written == 0 ? startValue : step(written - 1).value;
}
