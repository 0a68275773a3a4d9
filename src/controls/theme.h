#pragma once

#include "config/device.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <Qt>

// The program's font, "Share Tech Mono" at 9 points (embedded as
// ":/font/ShareTechMono.ttf"), for the application, the main window, the
// parameter controls and the LED strip.
extern const QFont appFont;
// The locale numbers are shown and read in: the system's, set by the entry
// before the window is made.
extern QLocale systemLocale;

// The program's look in one place. The values the code needs are here; the
// style sheets are in the resource ":/styles/lumatic.qss", applied through
// controls/themesheets.h.
namespace Theme {

// How long a message stays in the status bar.
inline constexpr int statusMessageMs = 5000;

// The LED strip: its first indicator, always there, shows the link.
inline constexpr const char *linkLedName = Leds::linkName;
inline constexpr Qt::GlobalColor linkOnColor = Qt::green;
// An indicator that is off, and the strip's background.
inline constexpr QRgb ledOffRgb = Leds::offRgb;
inline QColor ledOffColor() { return QColor(ledOffRgb); }
// An indicator whose state cannot be known while the link is down.
inline constexpr QRgb ledUnknownRgb = 0x808080;
// Before the name of an indicator lit for a fault: not the colour alone.
inline constexpr ushort faultSign = 0x26A0; // warning sign
// A value older than two polling passes is drawn this opaque.
inline constexpr double staleOpacity = 0.4;

// The Trends view's traces, in the order of the description's parameters;
// told apart on the dark plot.
inline constexpr QRgb trendTraceRgb[] = {0x4fc3f7, 0xffb74d, 0x81c784, 0xe57373,
                                         0xba68c8, 0xfff176, 0x4db6ac, 0xf06292};

} // namespace Theme
