#pragma once

#include "recording/trendmath.h"

#include <QMetaType>
#include <QString>
#include <QVector>
#include <QtGlobal>

class TrendHistory;

// What the Trends view shows of a history, without any widget: the time
// span, following the newest values or paused, the zooms and the way back,
// which time the next redraw covers and which samples are drawn, and how
// long to wait before redrawing again. The view draws what it decides.
//
//     TrendViewport viewport;
//     const TrendViewport::Window w = viewport.windowAt(now, history);
//     ... draw w.from .. w.to, each trace decimated to columnsFor(width) ...
//     viewport.shown(w);
//     timer.setInterval(TrendViewport::pauseAfterRedraw(costMs, w.to - w.from, width));
class TrendViewport
{
    Q_GADGET
public:
    enum class Span { OneMinute, TenMinutes, OneHour, All };
    Q_ENUM(Span)

    // At most ten redraws a second, whatever the polling rate; fewer when a
    // redraw is dear or a pixel column stands for more time, up to one a
    // second.
    static constexpr int redrawPauseMs = 100;
    static constexpr int longestRedrawPauseMs = 1000;
    // The share of the event loop's time that redrawing may take (one in
    // five): polling runs on the same thread.
    static constexpr int redrawShare = 5;
    // While following, the time axis moves on during an outage too.
    static constexpr int followTickMs = 1000;
    // Fewest points a trace is cut to, whatever the plot's width.
    static constexpr int fewestColumns = 100;

    // The span's length; 0 for All.
    static qint64 spanMs(Span span);

    // A time range, ms since the epoch.
    struct Window
    {
        qint64 from = 0;
        qint64 to = 0;
        bool operator==(const Window &other) const { return from == other.from && to == other.to; }
    };

    Span span() const { return currentSpan; }
    // A paused view keeps its end and takes the span back from it (All: from
    // the first sample); the zooms are forgotten.
    void setSpan(Span span, const TrendHistory &history);
    bool isFollowing() const { return view.following; }
    // Following: the window ends now and moves on. Paused: it stays where
    // the last redraw left it. The zooms are forgotten. False when nothing
    // changes.
    bool setFollowing(bool following);
    bool isZoomed() const { return !zoomHistory.isEmpty(); }
    // Shows the region and pauses; zoomBack() returns to the view before
    // it (following again when it followed). False, with nothing changed,
    // for an empty region or none to go back to.
    bool zoomTo(qint64 from, qint64 to);
    bool zoomBack();
    // A new model's traces: following again, without zooms.
    void reset();

    // The time the next redraw covers at now.
    Window windowAt(qint64 now, const TrendHistory &history) const;
    // What the last redraw covered (what the readout and the export name).
    void shown(const Window &window) { visible = window; }
    const Window &visibleWindow() const { return visible; }

    // Whether a new sample changes what is shown: only while following.
    bool showsNewSamples() const { return view.following; }
    // Points a trace is cut to (TrendMath::decimate) on a plot this wide.
    static int columnsFor(int plotWidth);
    // The sample the pointer at time stands on, among those shown; -1 when
    // none is.
    qint64 sampleAt(const TrendHistory &history, qint64 time) const;
    // The shown range of a trace's samples.
    TrendMath::Range shownRange(const TrendHistory &history) const;
    // The time axis's labels: dates for more than twelve hours.
    static QString timeFormat(const Window &window);
    // The pause before the next redraw, from what the last one cost
    // (painting follows and costs about as much again), the time shown and
    // the plot's width in pixels (0 without a plot).
    static int pauseAfterRedraw(qint64 costMs, qint64 shownMs, int plotWidth);

private:
    struct View
    {
        bool following = true;
        qint64 from = 0;
        qint64 to = 0;
    };

    Span currentSpan = Span::TenMinutes;
    View view;
    QVector<View> zoomHistory;
    Window visible;
};

Q_DECLARE_METATYPE(TrendViewport::Window)
