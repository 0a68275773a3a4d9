#pragma once

#include "trends/charts.h"

#include <QHash>
#include <QMargins>
#include <QString>
#include <QVector>
#include <QtCharts/QChart>

// The chart of one pane of the Trends view: the traces of one unit over
// time, a time axis below and a value axis titled with the unit beside it,
// each trace one line per stretch between breaks (its first one stands for
// it in the legend, at the right: the panes are wide rather than tall). Dark
// as on screen, or light for an export.
class TrendChart : public QChart
{
    Q_OBJECT
public:
    // Around the plot; the view widens them so that the panes' plots line up.
    static const QMargins plotMargins;

    explicit TrendChart(const QString &unit);

    QString unit() const;
    QDateTimeAxis *timeAxis() const;
    QValueAxis *valueAxis() const;
    // The traces drawn here, in the order added.
    const QVector<int> &traces() const;
    // Draws the trace (an index into the history's traces) here.
    void addTrace(int trace, const QString &name);
    // The index-th stretch of a trace, made when first needed.
    QLineSeries *segment(int trace, int index);
    QVector<QLineSeries *> segments(int trace) const;
    void setLight(bool light);

    // The colour of a trace on the dark look (darker on the light one).
    static QColor colourOf(int trace);

private:
    void applyLegendFont();

    QString unitText;
    QDateTimeAxis *times = nullptr;
    QValueAxis *values = nullptr;
    QVector<int> traceList;
    QHash<int, QString> names;
    QHash<int, QVector<QLineSeries *>> lines;
    bool light = false;
};
