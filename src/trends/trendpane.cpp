/*
 * Turns mouse movement over a chart into times and time regions, and paints the markers over the
 * plot. Positions pass from the view through the scene to the chart, and from there to axis
 * values, or the same way back. The pane does not zoom by itself: it emits signals and leaves the
 * change of range to whoever listens, so that several panes can move together.
 */
#include "trends/trendpane.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>

#include <algorithm>

namespace {
// A drag narrower than this is a click.
constexpr int minimumBandWidth = 4;
} // namespace

TrendPane::TrendPane(QChart *chart, QWidget *parent)
    : QChartView(chart, parent)
    , band(new QRubberBand(QRubberBand::Rectangle, this))
{
    // Without tracking, moves would arrive only while a button is held, and the readout would not
    // follow the pointer.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    // The view's own zooming would act on this pane alone.
    setRubberBand(QChartView::NoRubberBand);
    // Axis labels and grid lines move on every redraw and resize; repainting
    // only the items' new places left their old ones on screen.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    band->hide();
}

// Leaves *time as it was when the point lies outside the plot.
bool TrendPane::timeAt(const QPoint &point, qint64 *time) const
{
    const QPointF inChart = chart()->mapFromScene(mapToScene(point));
    if (!chart()->plotArea().contains(inChart))
        return false;
    *time = timeAtX(point.x());
    return true;
}

qint64 TrendPane::timeAtX(int x) const
{
    // Only x matters, so any y will do. There is no check against the plot area; timeAt() makes
    // one first, and the release handler passes a clamped x.
    const QPointF inChart = chart()->mapFromScene(mapToScene(QPoint(x, 0)));
    return qint64(chart()->mapToValue(inChart).x());
}

QPoint TrendPane::pointAt(qint64 time) const
{
    const QRectF area = chart()->plotArea();
    // The value 0 is there only to get an x; the height is taken from the plot's middle instead.
    const QPointF inChart(chart()->mapToPosition(QPointF(double(time), 0)).x(), area.center().y());
    return mapFromScene(chart()->mapToScene(inChart));
}

void TrendPane::setMarkers(const QVector<TrendFeed::Marker> &markers)
{
    markerList = markers;
    viewport()->update();
}

// Both ends of the axis count as inside. Without a date-time axis at the bottom the list is empty.
QVector<TrendFeed::Marker> TrendPane::markersShown() const
{
    QVector<TrendFeed::Marker> shown;
    const QList<QAbstractAxis *> axes = chart()->axes(Qt::Horizontal);
    const auto *times = axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes.first());
    if (!times)
        return shown;
    const qint64 from = times->min().toMSecsSinceEpoch();
    const qint64 to = times->max().toMSecsSinceEpoch();
    for (const TrendFeed::Marker &marker : markerList) {
        if (marker.timeMs >= from && marker.timeMs <= to)
            shown << marker;
    }
    return shown;
}

void TrendPane::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    const QVector<TrendFeed::Marker> shown = markersShown();
    if (shown.isEmpty())
        return;
    // A red dashed line from top to bottom of the plot, its text at the top.
    const QRectF area = chart()->mapToScene(chart()->plotArea()).boundingRect();
    painter->save();
    painter->setPen(QPen(QColor(230, 0, 0), 1, Qt::DashLine));
    for (const TrendFeed::Marker &marker : shown) {
        const double x = chart()->mapToScene(chart()->mapToPosition(QPointF(double(marker.timeMs), 0))).x();
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter->drawText(QPointF(x + 3, area.top() + painter->fontMetrics().ascent()), marker.text);
    }
    painter->restore();
}

// The band is as high as the plot, takes its ends in either order and stops at the plot's edges. A
// QRect made from two corners includes both: x 100 to 102 is 3 wide and still a click, 100 to 103
// is 4 wide and a zoom.
QRect TrendPane::bandBetween(int x1, int x2) const
{
    const QRect area = mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
    const int left = std::clamp(std::min(x1, x2), area.left(), area.right());
    const int right = std::clamp(std::max(x1, x2), area.left(), area.right());
    return QRect(QPoint(left, area.top()), QPoint(right, area.bottom()));
}

void TrendPane::mousePressEvent(QMouseEvent *event)
{
    qint64 time = 0;
    // A drag can only start inside the plot; the move and release handlers rely on dragging for
    // that.
    if (event->button() == Qt::LeftButton && timeAt(event->pos(), &time)) {
        origin = event->pos();
        dragging = true;
        band->setGeometry(bandBetween(origin.x(), origin.x()));
        band->show();
        event->accept();
        return;
    }
    event->accept();
}

void TrendPane::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging)
        band->setGeometry(bandBetween(origin.x(), event->pos().x()));
    // The time is reported during a drag too, so the readout keeps up with the band.
    qint64 time = 0;
    if (timeAt(event->pos(), &time))
        emit pointerMoved(time);
    else
        emit pointerLeft();
    event->accept();
}

void TrendPane::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit zoomBackRequested();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !dragging) {
        event->accept();
        return;
    }
    dragging = false;
    band->hide();
    const QRect region = bandBetween(origin.x(), event->pos().x());
    if (region.width() >= minimumBandWidth) {
        const qint64 from = timeAtX(region.left());
        const qint64 to = timeAtX(region.right());
        // Deep in a zoom, neighbouring pixels can fall into the same millisecond; such an empty
        // region is not asked for.
        if (to > from)
            emit zoomRequested(from, to);
    }
    event->accept();
}

void TrendPane::leaveEvent(QEvent *event)
{
    emit pointerLeft();
    QChartView::leaveEvent(event);
}
