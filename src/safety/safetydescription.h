#pragma once

#include <QList>
#include <QString>

#include <optional>

// The <Safety> element of a device description, as plain records. Every
// record keeps the line of its element, so that a fault found once the whole
// device is read (a reference to a parameter or LED that does not exist) can
// still name where it stands. Values are in the parameter's own unit
// (temperatures in °C, as in the rest of the description).
struct SafetyDescription
{
    // <Ramp param rate stepMs>: a new set-point of the parameter is written
    // as a sequence of set values, changing by at most `rate` units a second.
    struct Ramp
    {
        QString param;
        double rate = 0.0; // units per second, above 0
        int stepMs = 100;  // one write every stepMs at most as often
        qint64 line = 0;
    };

    // <LaserPermit param tolerance seconds>: the laser may be switched on only
    // once the measured value has stayed within ±tolerance of the set value
    // for `seconds`.
    struct LaserPermit
    {
        QString param;
        double tolerance = 0.0;
        double seconds = 0.0;
        qint64 line = 0;
    };

    // <Trip led> or <Trip param above below seconds>: a condition that
    // switches the laser off.
    struct Trip
    {
        enum class Kind { Led, Param };
        Kind kind = Kind::Led;
        QString led;   // Kind::Led: the LED's label
        QString param; // Kind::Param: the parameter's name
        std::optional<double> above; // Kind::Param: at least one of the two
        std::optional<double> below;
        double seconds = 0.0; // Kind::Param: on end before it trips; 0 at once
        qint64 line = 0;
    };

    // <Silence seconds>: no reply for that long while connected is an alarm.
    struct Silence
    {
        double seconds = 0.0; // above 0
        qint64 line = 0;
    };

    // Whether the device has a <Safety> element at all. Without one the
    // program behaves as if there were no supervisor.
    bool present = false;
    QList<Ramp> ramps; // at most one per parameter
    std::optional<LaserPermit> laserPermit;
    QList<Trip> trips;
    std::optional<Silence> silence;

    // The ramp of a parameter; null when its set-points are written at once.
    const Ramp *rampFor(const QString &param) const;
};
