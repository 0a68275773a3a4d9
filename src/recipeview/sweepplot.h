#pragma once

#include "trends/charts.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// A sweep's rows as a plot: the step's set value along the bottom, each
// measured value as a line over it, each on a value axis of its own (left,
// right, left, …) since they come in different units.
class SweepPlot : public QWidget
{
    Q_OBJECT
public:
    explicit SweepPlot(QWidget *parent = nullptr);

    // A new sweep: the file's headings ("Time", the step, then the values);
    // the measured ones get a line each.
    void startSweep(const QString &parameter, const QStringList &headers);
    // One row: the step's value and the values in the order of the headers
    // after the step.
    void addRow(double stepValue, const QList<double> &values);

    // The lines drawn (one per measured value) and the points of each.
    int lineCount() const;
    int pointCount(int line) const;
    QString lineName(int line) const;
    QImage image() const;

private:
    QChartView *view = nullptr;
    QChart *chart = nullptr;
    // What a line's values (or the steps) spread over so far.
    struct Range
    {
        bool empty = true;
        double low = 0.0;
        double high = 0.0;
    };
    QValueAxis *stepAxis = nullptr;
    Range stepRange;
    struct Line
    {
        int column = 0; // in the values of a row
        QLineSeries *series = nullptr;
        QValueAxis *axis = nullptr;
        Range range;
    };
    QList<Line> lines;
};
