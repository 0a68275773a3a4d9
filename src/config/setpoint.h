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

// What a set-point outside its limits gets: the nearest limit (as an entry
// in the parameter's control once was), or nothing at all.
enum class OutOfRange { Clamp, Refuse };

// What became of a set-point asked for.
struct Result
{
    enum class Status {
        Sent,             // written as asked
        Clamped,          // outside the limits: the nearest limit was written
        UnknownParameter, // no parameter of that name
        NotSettable,      // the parameter has no set-point with limits
        LimitsUnknown,    // the limits have not been read yet
        LimitsNotNumbers, // the limits read give no numbers (a divider of 0)
        NoValue,          // the value gives no number for the board (a divider of 0)
        PortClosed,       // nothing can be sent
        OutOfRange,       // outside the limits and refused: nothing was sent
    };
    Status status = Status::UnknownParameter;
    double value = 0.0; // what was written, in displayed units
    QString request;    // the write request, empty when nothing was sent
    double min = 0.0;   // the limits checked against, in displayed units
    double max = 0.0;
};

// The request for an entry x (displayed units) of the parameter with these
// registers, checked against the limits they hold: Sent or Clamped with the
// request to send, or why nothing may go out (request empty). The limits
// must have been read.
Result forEntry(Command *min, Command *max, Command *value, double x, OutOfRange rule);
// The request for a place of the parameter's slider (raw steps of the
// displayed unit: the slider, its keys and the "+" and "-" buttons), which
// keeps within its range, the limits once they are read: written as it
// stands.
Result forPosition(Command *value, int position);

} // namespace SetPoint
