#pragma once

#include "settings/presetcheck.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

class DeviceSession;

// What a recipe is checked against: the loaded model's parameters with the
// limits the panel enforces (as read from the board, in the units the panel
// shows), its options and switches. Taken from the session when a recipe is
// about to run; a test or the fuzzer may fill one in by hand.
struct RecipeTarget
{
    struct Parameter
    {
        QString name;
        QString unit;
        bool hasSetPoint = false; // a set value register
        bool hasMeasured = false;
        bool hasMin = false;
        bool hasMax = false;
        // Both limits read from the board: NaN until then.
        double min = std::numeric_limits<double>::quiet_NaN();
        double max = std::numeric_limits<double>::quiet_NaN();

        bool settable() const { return hasSetPoint && hasMin && hasMax; }
        bool limitsKnown() const { return min == min && max == max; }
    };

    QString model; // for refusals: "LDD-1500 TEC"
    QList<Parameter> parameters;
    QStringList options;
    bool hasLaser = false;
    bool hasTec = false;
    // What a preset named in a recipe is checked against.
    quint16 modelId = 0;
    PresetCheck::Registers presetRegisters;

    // By name, ignoring letter case; null when none.
    const Parameter *parameter(const QString &name) const;
    bool hasOption(const QString &name) const;

    static RecipeTarget of(const DeviceSession &session);
};
