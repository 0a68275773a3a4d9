#pragma once

#include <QtGlobal>

// How a ramp may move: its rate, its step time and the register's grid.
struct RampTiming
{
    double rate = 1.0;  // units per second, above 0
    int stepMs = 100;   // the wanted time between two writes
    int pauseMs = 0;    // the link's commands pause: no write comes sooner
    double grid = 1.0;  // the value of one raw unit (1 / divider), above 0

    // The shortest time between two writes: stepMs, never below the pause
    // (and never below 1 ms).
    qint64 stepTimeMs() const;
};

// The set values a ramp writes, from the board's set value to a target:
//
//   RampPlan plan(boardSetValue, target, timing);   // a new ramp
//   while (!plan.isDone()) {
//       wait plan.delayToNextMs() after the previous write (or the start);
//       write plan.next().value; plan.markWritten();
//   }
//   plan = plan.towards(newTarget);                 // a new target at any time
//
// Every value before the last lies on the register's grid and between the
// start and the target (never beyond the target); the last is the target
// exactly. Between two writes the value changes by at most rate × the time
// between them, and by at least one raw unit (no write that changes
// nothing). Writes are one step time apart, or further apart where one raw
// unit is more than rate × step time, or where a whole number of raw units
// per write keeps closer to the rate; the first comes one such interval
// after the start. Up and down alike. The start lies on the grid (the
// board's set value always does).
//
// The plan is arithmetic: it holds no list, so a slow ramp over the whole
// range costs nothing.
class RampPlan
{
public:
    struct Step
    {
        qint64 atMs = 0; // after the start of the plan
        double value = 0.0;
    };

    // No ramp: nothing to write.
    RampPlan() = default;
    RampPlan(double start, double target, const RampTiming &timing);

    // The same ramp turned to a new target: from the last value written
    // (the start when nothing was written yet), starting now. This is the
    // call for every new target while a ramp runs, so that it never jumps.
    RampPlan towards(double target) const;

    double start() const { return startValue; }
    double target() const { return targetValue; }
    const RampTiming &timing() const { return rampTiming; }

    // The whole plan. A target equal to the start on the grid needs no
    // write: count() is 0.
    qint64 count() const { return steps; }
    Step step(qint64 index) const; // 0 <= index < count()
    qint64 durationMs() const { return steps * intervalMs; }
    // The time between two writes and the raw units each changes (the
    // last may change fewer).
    qint64 writeIntervalMs() const { return intervalMs; }
    qint64 rawPerWrite() const { return rawStep; }

    // Progress.
    bool isDone() const { return written >= steps; }
    qint64 writtenCount() const { return written; }
    Step next() const { return step(written); } // while !isDone()
    qint64 delayToNextMs() const { return intervalMs; }
    void markWritten();
    double lastWritten() const;

private:
    RampTiming rampTiming;
    double startValue = 0.0;
    double targetValue = 0.0;
    qint64 startRaw = 0;
    qint64 direction = 0; // +1 up, -1 down, 0 nothing to write
    qint64 rawStep = 0;
    qint64 intervalMs = 0;
    qint64 steps = 0;
    qint64 written = 0;
};
