#pragma once

#include "safety/safetydescription.h"

#include <QString>
#include <deque>

// Whether the laser may be switched on as far as one parameter is concerned:
// its measured value has stayed within ±tolerance of its set value in every
// reading of the last `seconds`, the readings cover that whole window (none
// further apart than two polling passes, the first at or before its start),
// and the last is no older than two polling passes. Fed with every reading
// of the parameter; asked at any time. Times are milliseconds on one clock.
//
//   PermitWindow window(description.laserPermit.value(), QStringLiteral("°C"), 2);
//   window.addReading(now, measured, setValue);        // each reading
//   const PermitWindow::Verdict v = window.verdict(now, passMs);
//   if (!v.allowed) refuse with v.reason, waiting v.waitMs if known.
class PermitWindow
{
public:
    struct Verdict
    {
        bool allowed = false;
        // Why not, for the console, the laser button's tool tip and the
        // instrument interface: "TEC temperature 24.10 °C is 0.90 from its
        // set-point 25.00 (±0.50)", "TEC temperature stable for 4 s of 10 s".
        QString reason;
        // How long it still waits when nothing changes; -1 when that cannot
        // be known (a value out of its window, no fresh reading).
        qint64 waitMs = -1;
    };

    // unit and decimals: how the values are shown in the reason.
    PermitWindow(const SafetyDescription::LaserPermit &permit, const QString &unit, int decimals);

    // Readings come in time order.
    void addReading(qint64 timeMs, double measured, double setValue);
    // The link is gone or the description changed: no history.
    void clear();

    // passMs: the length of a polling pass; while none has been timed (0),
    // no reading counts as fresh.
    Verdict verdict(qint64 nowMs, qint64 passMs) const;

    bool withinTolerance(double measured, double setValue) const;

private:
    struct Reading
    {
        qint64 time = 0;
        double measured = 0.0;
        double setValue = 0.0;
    };

    QString valueText(double x) const;
    QString secondsText(qint64 ms) const;

    SafetyDescription::LaserPermit permit;
    QString unit;
    int decimals = 0;
    bool hasLast = false;
    Reading last;
    // The unbroken run of readings within tolerance, up to the last one,
    // trimmed to what the window can still need.
    std::deque<Reading> run;
};
