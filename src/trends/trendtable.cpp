/*
 * Keeps one table row per trace, addressed by the trace's index. fill() builds the cells, and the
 * setters then write into them by row and column, so they have nothing to write to until fill()
 * has run. A change in the name column goes out as traceToggled, which is why code that sets ticks
 * blocks signals first. Exports read the cell texts back, so they carry the figures as last
 * formatted here.
 */
#include "trends/trendtable.h"

#include "controls/theme.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include <cmath>

TrendTable::TrendTable(QWidget *parent)
    : QTableWidget(0, ColumnCount, parent)
{
    setObjectName(QStringLiteral("traceTable"));
    setHorizontalHeaderLabels({tr("Trace"), tr("Unit"), tr("At the pointer"), tr("Mean"), tr("Min"), tr("Max"),
                               tr("Peak-to-peak"), tr("Std. deviation")});
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setToolTip(tr("Tick the traces to draw; the figures are those of the visible time"));
    // itemChanged also fires for texts set by code, such as pointer values and figures; the column
    // test drops those.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == NameColumn)
            emit traceToggled(item->row(), item->checkState() == Qt::Checked);
    });
}

void TrendTable::fill(const QVector<Row> &rows)
{
    // The ticks set here must not come out as the operator's. Only the table's own signals are
    // blocked; its model is a separate object and still updates the view.
    const QSignalBlocker quiet(this);
    setRowCount(rows.size());
    for (int trace = 0; trace < rows.size(); ++trace) {
        const Row &row = rows.at(trace);
        auto *name = new QTableWidgetItem(row.name);
        // A narrow window elides long names.
        name->setToolTip(name->text());
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        name->setCheckState(row.shown ? Qt::Checked : Qt::Unchecked);
        name->setForeground(row.colour);
        setItem(trace, NameColumn, name);
        auto *unit = new QTableWidgetItem(row.unit);
        unit->setFlags(Qt::ItemIsEnabled);
        setItem(trace, UnitColumn, unit);
        for (int column = PointerColumn; column < ColumnCount; ++column) {
            auto *figure = new QTableWidgetItem();
            figure->setFlags(Qt::ItemIsEnabled);
            figure->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns its items and deletes the one a cell held before, so a refill also
            // clears the old figures.
            setItem(trace, column, figure);
        }
    }
    resizeColumnsToContents();
    horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // Every row without scrolling: there are a handful.
    int height = horizontalHeader()->sizeHint().height() + 2 * frameWidth();
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeight(r);
    // With the scroll bar off, a row beyond this height would be out of reach. A header of 25, a
    // frame of 1 and four rows of 30 give 25 + 2 + 120 = 147.
    setFixedHeight(height);
}

void TrendTable::setShown(int trace, bool shown)
{
    if (QTableWidgetItem *name = item(trace, NameColumn)) {
        const QSignalBlocker quiet(this);
        name->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
}

void TrendTable::setPointerText(int trace, const QString &text)
{
    if (QTableWidgetItem *cell = item(trace, PointerColumn))
        cell->setText(text);
}

void TrendTable::setFigures(int trace, const TrendMath::Statistics &figures, int decimals)
{
    // In the order of the columns from MeanColumn on: index 3, the peak-to-peak, lands in column 3
    // + 3 = PeakToPeakColumn. Reordering either breaks the match.
    const double values[] = {figures.mean, figures.min, figures.max, figures.peakToPeak, figures.standardDeviation};
    for (int i = 0; i < 5; ++i) {
        if (QTableWidgetItem *cell = item(trace, MeanColumn + i))
            cell->setText(std::isnan(values[i]) ? QStringLiteral("–") : systemLocale.toString(values[i], 'f', decimals));
    }
}

void TrendTable::fitFigures()
{
    // The name column is left out because it stretches over whatever width these leave.
    for (int column = UnitColumn; column < ColumnCount; ++column)
        resizeColumnToContents(column);
}

const QList<int> &TrendTable::exportColumns()
{
    static const QList<int> columns{NameColumn, UnitColumn, MeanColumn, MinColumn, MaxColumn, PeakToPeakColumn,
                                    DeviationColumn};
    return columns;
}

QStringList TrendTable::exportHeader() const
{
    QStringList header;
    for (int column : exportColumns())
        header << horizontalHeaderItem(column)->text();
    return header;
}

QStringList TrendTable::exportRow(int trace) const
{
    // A missing cell gives an empty string, so the row stays aligned with exportHeader().
    QStringList row;
    for (int column : exportColumns())
        row << (item(trace, column) ? item(trace, column)->text() : QString());
    return row;
}
