#pragma once

#include "recording/trendfeed.h"
#include "trends/charts.h"

#include <QtCharts/QChartView>

#include <QPoint>
#include <QPointer>
#include <QVector>

class QRubberBand;

// One pane of the Trends view: a chart of the traces of one unit over time.
// The pointer's time goes to the readout; dragging with the left button over
// the plot marks a time region to zoom to, a right click goes back.
class TrendPane : public QChartView
{
    Q_OBJECT
public:
    explicit TrendPane(QChart *chart, QWidget *parent = nullptr);

    // The time (ms since the epoch) at a point of the view; false outside
    // the plot area.
    bool timeAt(const QPoint &point, qint64 *time) const;
    qint64 timeAtX(int x) const;
    // The point of the view at a time, on the plot area's vertical middle.
    QPoint pointAt(qint64 time) const;

    // Moments marked across the plot (the alarms), with their texts.
    void setMarkers(const QVector<TrendFeed::Marker> &markers);
    // Those within the time axis now.
    QVector<TrendFeed::Marker> markersShown() const;

signals:
    void pointerMoved(qint64 time);
    void pointerLeft();
    void zoomRequested(qint64 from, qint64 to);
    void zoomBackRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    QRect bandBetween(int x1, int x2) const;

    QVector<TrendFeed::Marker> markerList;
    QPointer<QRubberBand> band;
    QPoint origin;
    bool dragging = false;
};
