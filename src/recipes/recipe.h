#pragma once

#include "automation/scpiparser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

// One step of a recipe: a command of the instrument interface, or one of the
// commands only recipes have (WAIT, WAIT:STABle, SWEep). A line holding
// several commands separated by ';' gives one step for each, in order.
struct RecipeStep
{
    enum class Kind {
        Interface,  // a command of the instrument interface (command)
        Wait,       // WAIT[:TIME] <seconds>
        WaitStable, // WAIT:STABle "<param>",<tolerance>,<seconds>[,<timeout>]
        Sweep,      // SWEep "<param>",<start>,<stop>,<step>,<dwell>
    };
    Kind kind = Kind::Interface;
    int line = 0;         // in the file, from 1
    Scpi::Command command; // as read (every kind)

    // Wait: seconds. WaitStable: the parameter, how far the measured value
    // may be from the set value, for how long, and the time-out (NaN: none).
    // Sweep: the parameter, its first and last value, the step (above 0;
    // the direction comes from start and stop) and the dwell.
    QString parameter; // as the description writes it
    double seconds = 0.0;
    double tolerance = 0.0;
    double timeout = std::numeric_limits<double>::quiet_NaN();
    double start = 0.0;
    double stop = 0.0;
    double step = 0.0;
    double dwell = 0.0;

    // Sweep: the number of set values, and the k-th of them (from 0).
    // start, start ± step, … up to and including stop when it is on that
    // grid, never beyond it.
    qint64 sweepCount() const;
    double sweepValue(qint64 index) const;

    // The time the step takes by its own numbers: the wait, or the dwells of
    // a sweep; 0 for interface commands. A WAIT:STABle takes at least its
    // seconds and is not known beyond them.
    double knownSeconds() const;

    // The command as a console line shows it: `PAR:SETP "Current",120`.
    QString text() const;
};

// A recipe checked whole: its lines as they stand in the file, and its steps.
struct Recipe
{
    QString path;      // absolute
    QString fileName;  // "lis.scpi"
    QString name;      // "lis": the sweep files are named after it
    QStringList lines; // the file's lines, without their line ends
    QList<RecipeStep> steps;

    int lineCount() const { return lines.size(); }
    bool hasUnknownTimes() const; // a WAIT:STABle
    // The sum of the steps' known times from step index on.
    double knownSecondsFrom(int index) const;
};
