/*
 * Draws the measured values of a sweep against its step value while the rows come in. startSweep()
 * clears the previous sweep and makes a series and an axis for each measured heading; addRow()
 * then picks each line's value by its column and widens the axes to fit. The step axis lasts as
 * long as the chart, while the value axes are replaced with every sweep.
 */
#include "recipeview/sweepplot.h"

#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

SweepPlot::SweepPlot(QWidget *parent)
    : QWidget(parent)
    , chart(new QChart)
{
    chart->setTheme(QChart::ChartThemeDark);
    chart->legend()->setAlignment(Qt::AlignBottom);
    view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("sweepChart"));
    view->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    stepAxis = new QValueAxis(chart);
    stepAxis->setLabelFormat(QStringLiteral("%g"));
    stepAxis->setTickCount(6);
    chart->addAxis(stepAxis, Qt::AlignBottom);
}

void SweepPlot::startSweep(const QString &parameter, const QStringList &headers)
{
    for (const Line &line : qAsConst(lines)) {
        // Removing a series or an axis hands its ownership back from the chart, so both are
        // deleted here.
        chart->removeSeries(line.series);
        delete line.series;
        chart->removeAxis(line.axis);
        delete line.axis;
    }
    lines.clear();
    stepRange = Range();
    // "Time", "<parameter> step (unit)", then the values.
    stepAxis->setTitleText(headers.value(1));
    chart->setTitle(tr("Sweep of %1").arg(parameter));
    // column counts from the first value, two headings in. With "Time", "Current step (mA)",
    // "Current set-point (mA)", "Current measured (mA)", column 0 is skipped and column 1 gets a
    // line, fed by values[1] in addRow().
    for (int column = 0; column + 2 < headers.size(); ++column) {
        const QString header = headers.at(column + 2);
        if (!header.contains(QLatin1String(" measured")))
            continue;
        Line line;
        line.column = column;
        line.series = new QLineSeries(chart);
        line.series->setName(header);
        line.series->setPointsVisible(true);
        chart->addSeries(line.series);
        line.axis = new QValueAxis(chart);
        line.axis->setTitleText(header);
        line.axis->setLabelFormat(QStringLiteral("%g"));
        chart->addAxis(line.axis, lines.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        // Both axes must already be in the chart when a series is attached to them.
        line.series->attachAxis(stepAxis);
        line.series->attachAxis(line.axis);
        // The theme gives the series its colour when it is added, so this comes after addSeries().
        line.axis->setLinePenColor(line.series->color());
        lines << line;
    }
}

void SweepPlot::addRow(double stepValue, const QList<double> &values)
{
    const auto widen = [](QValueAxis *axis, Range &range, double value) {
        if (!std::isfinite(value))
            return;
        range.low = range.empty ? value : std::min(range.low, value);
        range.high = range.empty ? value : std::max(range.high, value);
        range.empty = false;
        // A flat line still gets some room above and below.
        const double pad = range.high > range.low ? (range.high - range.low) * 0.05
                                                  : std::max(1.0, std::abs(value) * 0.05);
        axis->setRange(range.low - pad, range.high + pad);
    };
    widen(stepAxis, stepRange, stepValue);
    for (Line &line : lines) {
        // A row that is too short reads as NaN and adds no point.
        const double value = values.value(line.column, std::nan(""));
        if (!std::isfinite(value))
            continue;
        line.series->append(stepValue, value);
        widen(line.axis, line.range, value);
    }
}

int SweepPlot::lineCount() const
{
    return lines.size();
}

int SweepPlot::pointCount(int line) const
{
    // An index out of range yields a default Line, whose series is null.
    return lines.value(line).series ? lines.at(line).series->count() : 0;
}

QString SweepPlot::lineName(int line) const
{
    return lines.value(line).series ? lines.at(line).series->name() : QString();
}

QImage SweepPlot::image() const
{
    // Taken at the widget's present size, so a larger window gives a larger picture.
    return view->grab().toImage();
}
