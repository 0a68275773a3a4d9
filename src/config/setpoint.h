#pragma once

#include <QString>

class Command;

// A set-point entered in displayed units (the parameter controls, and any
// other way of setting a parameter) checked against the limits the panel
// shows and turned into the board's write request.
namespace SetPoint {

struct Entry
{
    double value = 0.0;   // the value to write, in displayed units
    bool clamped = false; // the entry lay outside the limits and was moved to the nearest one
    bool valid = false;   // false: the limits are no numbers (a divider of 0), nothing may be written
};

// Clamps x into [lo, hi]; the limits themselves are accepted as they are.
Entry clamp(double x, double lo, double hi);

// The same against the displayed values of the bound registers.
Entry clamp(double x, Command *min, Command *max);

// The write request for a value in the displayed units of valueCommand:
// Fahrenheit back to Celsius for a temperature shown in Fahrenheit, times
// the divider, rounded with halves upward. Empty when that gives no finite
// number (a divider of 0): nothing sensible can go to the board then.
QString writeRequest(Command *valueCommand, double displayValue);

} // namespace SetPoint
