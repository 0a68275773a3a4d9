#pragma once

#include "config/device.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

// What one register reply does to the LED strip, worked out without widgets
// so that the main window only applies it.
namespace LedState {

struct Update
{
    int id = -1;   // indicator on the strip
    QColor color;  // colour to give it
    QString error; // console error to write after colouring, empty for none
    QString fault; // the messages of this indicator's own set rules, joined with " + "; empty: no fault lit
};

// Finds an indicator on the strip by label; -1 when there is none.
using ElementIdLookup = std::function<int(const QString &label)>;

// For each indicator of `leds`, in order, that the strip has and that has a
// rule on `code` (case-sensitive): the colour of its last rule whose bits are
// set in `value`, or the default colour of its last rule on `code` when none
// is set. The error text collects the messages of set rules across the whole
// call, joined with " + ", and is reported by every indicator that has a set
// bit, so a second lit indicator repeats the first one's message.
QList<Update> evaluate(const QList<leds_t> &leds, const QString &code, quint16 value,
                       const ElementIdLookup &elementId);

} // namespace LedState
