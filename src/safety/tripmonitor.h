#pragma once

#include "safety/safetydescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

// Watches the trips of a description and says when each begins and when its
// condition ends; what to do about it (the laser's off command, the alarm)
// is the caller's. An LED trip holds while its LED is lit; a parameter trip
// holds once the measured value has been above `above` or below `below`
// (strictly) in every reading for `seconds` on end (0: at the first such
// reading), and ends at the first reading back inside. A trip begins once
// until it ends; then it may begin again.
//
//   TripMonitor trips(description.trips);
//   for (const TripMonitor::Event &e : trips.updateLeds(lit)) ...
//   for (const TripMonitor::Event &e : trips.addReading(name, now, measured)) ...
class TripMonitor
{
public:
    struct Event
    {
        enum class Kind { Begins, Ends };
        Kind kind = Kind::Begins;
        int trip = -1; // index into the description's trips
        // For the console: "Overheat is lit", "TEC temperature 43.1 above 42
        // for 2 s"; on end "Overheat is no longer lit", "TEC temperature 41.5
        // back below 42".
        QString text;
    };

    explicit TripMonitor(const QList<SafetyDescription::Trip> &trips);

    // LED states by label; LEDs not named keep their last state.
    QList<Event> updateLeds(const QHash<QString, bool> &lit);
    // One reading of a parameter (by name); parameters no trip names are
    // ignored.
    QList<Event> addReading(const QString &param, qint64 timeMs, double measured);
    // The link is gone or the description changed: every trip is forgotten
    // without an event; the caller decides what its alarms become.
    void reset();

    int count() const { return trips.size(); }
    const SafetyDescription::Trip &trip(int index) const { return trips.at(index); }
    bool isActive(int index) const { return states.at(index).active; }
    bool anyActive() const;
    // The text of the trip's last beginning (empty before one).
    QString beginText(int index) const { return states.at(index).text; }

private:
    struct State
    {
        bool active = false;
        bool outside = false;   // parameter trips: the last reading was outside
        qint64 outsideSince = 0; // the first reading of this run outside
        QString text;
    };

    QList<SafetyDescription::Trip> trips;
    QVector<State> states;
};
