/*
 * Converts between view pixels and chart time, and turns mouse actions on one chart into signals
 * that carry times. A left press inside the plot starts a drag, moves stretch the band, and the
 * release turns the band's edges into a zoom request. The pane changes no axis itself, so a
 * listener can give one range to several panes.
 */
#include "trends/trendpane.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <QtCharts/QChart>

#include <algorithm>

namespace {
// A drag narrower than this is a click.
constexpr int minimumBandWidth = 4;
} // namespace

TrendPane::TrendPane(QChart *chart, QWidget *parent)
    : QChartView(chart, parent)
    , band(new QRubberBand(QRubberBand::Rectangle, this))
{
    // Without tracking, moves would arrive only while a button is held, and no time would be
    // reported for a bare pointer.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    // The view's own zooming would act on this pane alone.
    setRubberBand(QChartView::NoRubberBand);
    // Axis labels and grid lines move on every redraw and resize; repainting
    // only the items' new places left their old ones on screen.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    band->hide();
}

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
    // Any row would do, since only x is used; unlike timeAt, nothing here checks that x lies in
    // the plot.
    const QPointF inChart = chart()->mapFromScene(mapToScene(QPoint(x, 0)));
    return qint64(chart()->mapToValue(inChart).x());
}

QPoint TrendPane::pointAt(qint64 time) const
{
    const QRectF area = chart()->plotArea();
    const QPointF inChart(chart()->mapToPosition(QPointF(double(time), 0)).x(), area.center().y());
    return mapFromScene(chart()->mapToScene(inChart));
}

QRect TrendPane::bandBetween(int x1, int x2) const
{
    const QRect area = mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
    // A drag past the plot is held at its edge: with the plot at 50 to 400, a drag from 100 to 900
    // marks 100 to 400.
    const int left = std::clamp(std::min(x1, x2), area.left(), area.right());
    const int right = std::clamp(std::max(x1, x2), area.left(), area.right());
    // Both corners belong to the rectangle, so a drag from 100 to 103 is 4 wide and zooms, while
    // one to 102 counts as a click.
    return QRect(QPoint(left, area.top()), QPoint(right, area.bottom()));
}

void TrendPane::mousePressEvent(QMouseEvent *event)
{
    qint64 time = 0;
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
    // A release whose press fell outside the plot has no origin to measure from.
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
        // Deep in a zoom, neighbouring pixels can fall on the same millisecond; such an empty
        // region is not sent.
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
