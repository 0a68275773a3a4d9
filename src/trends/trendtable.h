#pragma once

#include "recording/trendmath.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QVector>

// The statistics table under the Trends view's plot: one row per trace with
// the tick that draws it, its unit, its value at the pointer and its
// figures over the visible time (mean, min, max, peak-to-peak, standard
// deviation), every row shown without scrolling.
class TrendTable : public QTableWidget
{
    Q_OBJECT
public:
    enum Column { NameColumn, UnitColumn, PointerColumn, MeanColumn, MinColumn, MaxColumn, PeakToPeakColumn,
                  DeviationColumn, ColumnCount };

    struct Row
    {
        QString name;
        QString unit;
        QColor colour;
        bool shown = true;
    };

    explicit TrendTable(QWidget *parent = nullptr);

    // One row per trace, with empty figures.
    void fill(const QVector<Row> &rows);
    // The tick, without traceToggled.
    void setShown(int trace, bool shown);
    void setPointerText(int trace, const QString &text);
    // A trace's figures with decimals ("–" for none); fitFigures() once
    // all are in.
    void setFigures(int trace, const TrendMath::Statistics &figures, int decimals);
    void fitFigures();

    // The columns an export writes under the plot (all but the pointer's),
    // and a trace's row in them as shown.
    QStringList exportHeader() const;
    QStringList exportRow(int trace) const;

signals:
    // The operator ticked or unticked a trace.
    void traceToggled(int trace, bool shown);

private:
    static const QList<int> &exportColumns();
};
