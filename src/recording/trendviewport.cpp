/*
 * Decides which stretch of time the trends show and how often they are redrawn. windowAt()
 * computes the next window, either ending now or fixed while paused, and the caller hands it back
 * through shown() once drawn. Pausing, zooming and looking up samples all work from that visible
 * window, so shown() has to follow each redraw for them to match the screen.
 */
#include "recording/trendviewport.h"

#include "recording/trendhistory.h"

#include <algorithm>

namespace {
constexpr qint64 minuteMs = 60 * 1000;
// Following with the whole history, the window is at least this long.
constexpr qint64 shortestAllMs = 1000;
// Dates on the time axis beyond this.
constexpr qint64 datesBeyondMs = 12 * 60 * minuteMs;
} // namespace

qint64 TrendViewport::spanMs(Span span)
{
    switch (span) {
    case Span::OneMinute:
        return minuteMs;
    case Span::TenMinutes:
        return 10 * minuteMs;
    case Span::OneHour:
        return 60 * minuteMs;
    case Span::All:
        break;
    }
    return 0;
}

void TrendViewport::setSpan(Span span, const TrendHistory &history)
{
    currentSpan = span;
    zoomHistory.clear();
    // While following, nothing more is needed: windowAt() reads currentSpan at each call.
    if (!view.following) {
        view.from = span == Span::All ? (history.isEmpty() ? view.to - minuteMs : history.firstTime())
                                      : view.to - spanMs(span);
    }
}

bool TrendViewport::setFollowing(bool following)
{
    if (following == view.following && zoomHistory.isEmpty())
        return false;
    zoomHistory.clear();
    // Pausing freezes the window last drawn; while following, from and to are ignored.
    view = View{following, visible.from, visible.to};
    return true;
}

bool TrendViewport::zoomTo(qint64 from, qint64 to)
{
    if (to <= from)
        return false;
    // A following view is stored as such, so that zooming back resumes following. Two zooms from
    // there take two steps back: first to the paused region, then to following.
    zoomHistory.append(view.following ? view : View{false, visible.from, visible.to});
    view = View{false, from, to};
    return true;
}

bool TrendViewport::zoomBack()
{
    if (zoomHistory.isEmpty())
        return false;
    view = zoomHistory.takeLast();
    return true;
}

void TrendViewport::reset()
{
    zoomHistory.clear();
    // The chosen span and the visible window stay as they are.
    view = View();
}

TrendViewport::Window TrendViewport::windowAt(qint64 now, const TrendHistory &history) const
{
    if (!view.following)
        return Window{view.from, view.to};
    // With a first sample only 300 ms old, the window still reaches back 1000 ms.
    if (currentSpan == Span::All)
        return Window{history.isEmpty() ? now - minuteMs : std::min(history.firstTime(), now - shortestAllMs), now};
    return Window{now - spanMs(currentSpan), now};
}

int TrendViewport::columnsFor(int plotWidth)
{
    return std::max(fewestColumns, plotWidth);
}

TrendMath::Range TrendViewport::shownRange(const TrendHistory &history) const
{
    return TrendMath::window(history.times(), history.size(), visible.from, visible.to);
}

qint64 TrendViewport::sampleAt(const TrendHistory &history, qint64 time) const
{
    return TrendMath::nearest(history.times(), shownRange(history), time);
}

QString TrendViewport::timeFormat(const Window &window)
{
    // Exactly twelve hours still shows times without dates.
    return window.to - window.from > datesBeyondMs ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("HH:mm:ss");
}

int TrendViewport::pauseAfterRedraw(qint64 costMs, qint64 shownMs, int plotWidth)
{
    const qint64 busyMs = 2 * costMs;
    const qint64 columnMs = plotWidth > 0 ? shownMs / plotWidth : 0;
    // The longest of three waits wins. A cost of 30 ms counts as 60 busy and asks for 300; ten
    // minutes on 800 pixels give 750 ms per column, so the pause is 750. Only the column time is
    // capped at 1000: a cost of 300 ms gives 3000.
    return int(std::max<qint64>(
        {redrawPauseMs, redrawShare * busyMs, std::min<qint64>(columnMs, longestRedrawPauseMs)}));
}
