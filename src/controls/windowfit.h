#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window goes and how big it gets on the screens there are, worked
// out without widgets. Sizes and rectangles are in screen pixels; "frame"
// means the window with its title bar and borders.
namespace WindowFit {

// The size for a window that would like `wanted` and cannot be smaller than
// `minimum`, on a screen area of `room` (what its frame leaves): as wanted
// where the room allows, never below the minimum.
QSize fittedSize(const QSize &wanted, const QSize &minimum, const QSize &room);

// The top-left corner for `frame` so that it lies inside `area`, moved as
// little as needed. A frame larger than the area keeps its top-left corner
// (its title bar) inside.
QPoint keptInside(const QRect &frame, const QRect &area);

// The index of the area `frame` overlaps most; the first (the primary
// screen) when it overlaps none or there is a tie with it; -1 without areas.
int bestArea(const QRect &frame, const QList<QRect> &areas);

} // namespace WindowFit
