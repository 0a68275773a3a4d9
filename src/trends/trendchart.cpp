/*
 * Draws the traces of one unit as line series on a shared time axis and value axis. A trace owns a
 * list of series, one for each stretch between breaks, which grows on demand and does not shrink
 * here; the caller fills and clears the points. Pens and the legend font are set again after each
 * change of theme, because the theme overwrites them.
 */
#include "trends/trendchart.h"

#include "controls/theme.h"

#include <QPen>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace {
constexpr qreal lineWidth = 1.5;
constexpr qreal legendScale = 0.9;
// The trace colours are made for a dark plot; on white they go darker.
constexpr int lightDarker = 170;
} // namespace

const QMargins TrendChart::plotMargins(4, 0, 8, 0);

TrendChart::TrendChart(const QString &unit)
    : unitText(unit)
{
    setTheme(QChart::ChartThemeDark);
    setBackgroundRoundness(0);
    setMargins(plotMargins);
    legend()->setAlignment(Qt::AlignRight);
    applyLegendFont();
    times = new QDateTimeAxis(this);
    times->setTickCount(7);
    addAxis(times, Qt::AlignBottom);
    values = new QValueAxis(this);
    values->setTitleText(unit);
    values->setLabelFormat(QStringLiteral("%g"));
    addAxis(values, Qt::AlignLeft);
}

QString TrendChart::unit() const
{
    return unitText;
}

QDateTimeAxis *TrendChart::timeAxis() const
{
    return times;
}

QValueAxis *TrendChart::valueAxis() const
{
    return values;
}

const QVector<int> &TrendChart::traces() const
{
    return traceList;
}

void TrendChart::addTrace(int trace, const QString &name)
{
    traceList.append(trace);
    names.insert(trace, name);
    segment(trace, 0);
}

// Makes the series missing up to index: asking for index 2 of a trace that has one series adds
// two. The name comes from addTrace(), so that has to come first.
QLineSeries *TrendChart::segment(int trace, int index)
{
    QVector<QLineSeries *> &segments = lines[trace];
    while (segments.size() <= index) {
        auto *series = new QLineSeries(this);
        series->setName(names.value(trace));
        series->setUseOpenGL(false);
        QPen pen(light ? colourOf(trace).darker(lightDarker) : colourOf(trace));
        pen.setWidthF(lineWidth);
        series->setPen(pen);
        addSeries(series);
        // A series can be attached to an axis only once it belongs to the chart, hence after
        // addSeries().
        series->attachAxis(times);
        series->attachAxis(values);
        // A break's later segments are the same trace: one legend entry.
        if (!segments.isEmpty()) {
            for (QLegendMarker *marker : legend()->markers(series))
                marker->setVisible(false);
        }
        segments.append(series);
    }
    return segments.at(index);
}

QVector<QLineSeries *> TrendChart::segments(int trace) const
{
    return lines.value(trace);
}

void TrendChart::setLight(bool isLight)
{
    light = isLight;
    // The dark theme's colours are put back by the theme itself.
    setTheme(light ? QChart::ChartThemeLight : QChart::ChartThemeDark);
    setBackgroundRoundness(0);
    // A change of theme has put its own font back, so the scaling starts from the full size and
    // does not add up.
    applyLegendFont();
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        for (QLineSeries *series : it.value()) {
            QPen pen(light ? colourOf(it.key()).darker(lightDarker) : colourOf(it.key()));
            pen.setWidthF(lineWidth);
            series->setPen(pen);
        }
    }
}

void TrendChart::applyLegendFont()
{
    // The theme sets the legend's font; a little smaller beside the plot.
    QFont legendFont = legend()->font();
    legendFont.setPointSizeF(legendFont.pointSizeF() * legendScale);
    legend()->setFont(legendFont);
}

QColor TrendChart::colourOf(int trace)
{
    // The number of colours in the table. Further traces start over: with 8 colours, trace 8 would
    // look like trace 0. The index must not be negative.
    constexpr int colours = int(sizeof Theme::trendTraceRgb / sizeof Theme::trendTraceRgb[0]);
    return QColor(Theme::trendTraceRgb[trace % colours]);
}
