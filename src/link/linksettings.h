#pragma once

#include "link/linkdefaults.h"

#include <QString>
#include <QVariant>

// The link's settings as read from the store, checked before they are used.
// Each check takes the stored value (an invalid QVariant when the key is
// absent) and gives the value in force, with a console text when the stored
// value is not used as it stands. Values read as the settings getters read
// them: a text that is not a number reads as 0.
namespace LinkSettings {

// The pause range of a description without its own (and so the range in
// force before a model is loaded).
constexpr uint defaultMinCommandsDelayMs = 50;
constexpr uint defaultMaxCommandsDelayMs = 1000;
constexpr uint defaultCommandsDelayMs = 150;

constexpr qint32 defaultBaudRate = static_cast<qint32>(LinkDefaults::baudRate);
// The rates a serial line can run at, from the slowest to the fastest rate
// the system knows by name.
constexpr qint32 minBaudRate = 50;
constexpr qint32 maxBaudRate = 4000000;

struct Checked
{
    qint64 value = 0;
    // Empty when the stored value is used as it stands (or none is stored).
    QString report;
};

// The pause in force: the stored one, clamped into minMs..maxMs (the two
// taken in either order).
Checked commandsDelay(const QVariant &stored, uint minMs, uint maxMs);

// A stored rate outside minBaudRate..maxBaudRate, or not a number, cannot
// be meant: the default rate is used.
Checked baudRate(const QVariant &stored);

// 1 is one stop bit and every other value two, as it always was; a value
// other than 1 or 2 is reported.
Checked stopBits(const QVariant &stored);

} // namespace LinkSettings
