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

// The Trends view's traces, in the order of the description's parameters;
// told apart on the dark plot.
inline constexpr QRgb trendTraceRgb[] = {0x4fc3f7, 0xffb74d, 0x81c784, 0xe57373,
                                         0xba68c8, 0xfff176, 0x4db6ac, 0xf06292};

} // namespace Theme
