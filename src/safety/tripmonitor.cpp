/*
 * Turns LED states and parameter readings into events for the moments a trip begins or ends. Both
 * update methods walk all trips, skip those the input does not concern and compare the input with
 * the state kept at the same index. There is no timer: a delayed trip can begin only when a
 * reading arrives.
 */
#include "safety/tripmonitor.h"

#include <cmath>

namespace {

// Values are raw units over a divider: ten significant digits show them as
// the board has them ("43.1", not "43.100000000000001").
QString number(double x)
{
    return QString::number(x, 'g', 10);
}

// Rounded up, so a delay is not cut short: 0.0015 s becomes 2 ms.
qint64 durationMs(double seconds)
{
    return qint64(std::ceil(seconds * 1000.0));
}

} // namespace

// One state per trip at the same index; neither list changes size afterwards.
TripMonitor::TripMonitor(const QList<SafetyDescription::Trip> &trips) : trips(trips), states(trips.size()) {}

bool TripMonitor::anyActive() const
{
    for (const State &state : states) {
        if (state.active)
            return true;
    }
    return false;
}

QList<TripMonitor::Event> TripMonitor::updateLeds(const QHash<QString, bool> &lit)
{
    QList<Event> events;
    for (int i = 0; i < trips.size(); ++i) {
        const SafetyDescription::Trip &trip = trips.at(i);
        if (trip.kind != SafetyDescription::Trip::Kind::Led)
            continue;
        const auto found = lit.constFind(trip.led);
        if (found == lit.constEnd())
            continue;
        State &state = states[i];
        // Only a change gives an event, so repeating the same LED state is silent.
        if (found.value() && !state.active) {
            state.active = true;
            state.text = QStringLiteral("%1 is lit").arg(trip.led);
            events.append({Event::Kind::Begins, i, state.text});
        } else if (!found.value() && state.active) {
            state.active = false;
            events.append({Event::Kind::Ends, i, QStringLiteral("%1 is no longer lit").arg(trip.led)});
        }
    }
    return events;
}

QList<TripMonitor::Event> TripMonitor::addReading(const QString &param, qint64 timeMs, double measured)
{
    QList<Event> events;
    for (int i = 0; i < trips.size(); ++i) {
        const SafetyDescription::Trip &trip = trips.at(i);
        if (trip.kind != SafetyDescription::Trip::Kind::Param || trip.param != param)
            continue;
        State &state = states[i];
        // Strict comparison: with a limit of 42, a reading of exactly 42 is inside.
        const bool above = trip.above && measured > *trip.above;
        const bool below = trip.below && measured < *trip.below;
        if (!above && !below) {
            // A reading back inside ends the trip and restarts the count.
            state.outside = false;
            if (state.active) {
                state.active = false;
                const QString limit = trip.above && !trip.below
                    ? QStringLiteral("above %1").arg(number(*trip.above))
                    : !trip.above ? QStringLiteral("below %1").arg(number(*trip.below))
                                  : QStringLiteral("outside %1 to %2").arg(number(*trip.below), number(*trip.above));
                events.append({Event::Kind::Ends, i,
                               QStringLiteral("%1 %2 no longer %3").arg(trip.param, number(measured), limit)});
            }
            continue;
        }
        // Only the first reading outside sets the start. A jump from above one limit to below the
        // other continues the same run.
        if (!state.outside) {
            state.outside = true;
            state.outsideSince = timeMs;
        }
        // With a delay of 2 s and readings outside at 1000, 2000 and 3000 ms, the trip begins at
        // the third, as 3000 - 1000 reaches 2000. With 0 s the first is enough.
        if (state.active || timeMs - state.outsideSince < durationMs(trip.seconds))
            continue;
        state.active = true;
        state.text = QStringLiteral("%1 %2 %3 %4")
                         .arg(trip.param, number(measured), above ? QStringLiteral("above") : QStringLiteral("below"),
                              number(above ? *trip.above : *trip.below));
        if (trip.seconds > 0.0)
            state.text += QStringLiteral(" for %1 s").arg(number(trip.seconds));
        events.append({Event::Kind::Begins, i, state.text});
    }
    return events;
}

// Running counts and begin texts go too, so a condition that still holds is reported as a new
// beginning.
void TripMonitor::reset()
{
    for (State &state : states)
        state = State();
}
