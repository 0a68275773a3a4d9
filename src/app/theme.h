#pragma once

#include <QColor>
#include <Qt>

// The program's look in one place. The values the code needs are here; the
// style sheets are in the resource ":/styles/lumatic.qss", applied through
// controls/themesheets.h.
namespace Theme {

// How long a message stays in the status bar.
inline constexpr int statusMessageMs = 5000;

// The LED strip: its first indicator, always there, shows the link.
inline constexpr char linkLedName[] = "Link";
inline constexpr Qt::GlobalColor linkOnColor = Qt::green;
// An indicator that is off, and the strip's background.
inline constexpr QRgb ledOffRgb = 0x171717;
inline QColor ledOffColor() { return QColor(ledOffRgb); }

} // namespace Theme
