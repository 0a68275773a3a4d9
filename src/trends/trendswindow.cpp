#include "trends/trendswindow.h"

#include "controls/theme.h"
#include "config/command.h"
#include "controls/themesheets.h"
#include "files/filewrite.h"
#include "recording/trendfeed.h"
#include "trends/recordingbar.h"
#include "trends/recordingcontrol.h"
#include "trends/savefilechooser.h"
#include "trends/trendpane.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {
const QMargins paneMargins(4, 0, 8, 0);

enum Column { NameColumn, UnitColumn, PointerColumn, MeanColumn, MinColumn, MaxColumn, PeakToPeakColumn, DeviationColumn, ColumnCount };

QColor colourOf(int trace)
{
    constexpr int colours = int(sizeof Theme::trendTraceRgb / sizeof Theme::trendTraceRgb[0]);
    return QColor(Theme::trendTraceRgb[trace % colours]);
}

QString timeText(qint64 ms)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("HH:mm:ss.zzz"));
}
} // namespace

TrendsWindow::TrendsWindow(TrendFeed *feed, RecordingControl *recording, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , feed(feed)
    , recording(recording)
    , files(recording ? recording->files() : new SaveFileChooser(this))
    , temperatureSymbol(QStringLiteral("C"))
{
    setObjectName(QStringLiteral("trendsWindow"));
    setWindowTitle(tr("Trends"));
    setStyleSheet(Theme::styleSheet(QStringLiteral("TrendsWindow")));
    resize(1100, 900);

    redrawTimer.setSingleShot(true);
    redrawTimer.setInterval(TrendViewport::redrawPauseMs);
    connect(&redrawTimer, &QTimer::timeout, this, &TrendsWindow::redraw);
    followTimer.setInterval(TrendViewport::followTickMs);
    connect(&followTimer, &QTimer::timeout, this, &TrendsWindow::scheduleRedraw);

    buildControls();
    connect(feed, &TrendFeed::tracesChanged, this, &TrendsWindow::tracesChanged);
    connect(feed, &TrendFeed::samplesAdded, this, &TrendsWindow::samplesAdded);
    tracesChanged();
}

TrendsWindow::~TrendsWindow() = default;

void TrendsWindow::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout();
    bar->addWidget(new QLabel(tr("Window"), this));
    spanBox = new QComboBox(this);
    spanBox->setObjectName(QStringLiteral("spanBox"));
    spanBox->addItem(tr("1 min"), QVariant::fromValue(Span::OneMinute));
    spanBox->addItem(tr("10 min"), QVariant::fromValue(Span::TenMinutes));
    spanBox->addItem(tr("1 h"), QVariant::fromValue(Span::OneHour));
    spanBox->addItem(tr("All"), QVariant::fromValue(Span::All));
    spanBox->setCurrentIndex(spanBox->findData(QVariant::fromValue(viewport.span())));
    connect(spanBox, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { setSpan(spanBox->itemData(index).value<Span>()); });
    bar->addWidget(spanBox);

    // A button of the bar, added in its turn.
    const auto addButton = [this, bar](const QString &text, const char *name, const QString &tip = QString()) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        bar->addWidget(button);
        return button;
    };
    pauseButton = addButton(tr("Pause"), "pauseButton");
    pauseButton->setCheckable(true);
    connect(pauseButton, &QPushButton::clicked, this, [this](bool paused) { setFollowing(!paused); });
    zoomBackButton = addButton(tr("Zoom back"), "zoomBackButton",
                               tr("Back to the view before the last zoom (or a right click on the plot)"));
    connect(zoomBackButton, &QPushButton::clicked, this, &TrendsWindow::zoomBack);
    bar->addStretch();
    exportButton = addButton(tr("Export PNG…"), "exportButton");
    connect(exportButton, &QPushButton::clicked, this, &TrendsWindow::exportPlot);
    exportLightButton = addButton(tr("Export light PNG…"), "exportLightButton",
                                  tr("The plot on white, with its title and figures, for reports and print"));
    connect(exportLightButton, &QPushButton::clicked, this, &TrendsWindow::exportLightPlot);
    copyButton = addButton(tr("Copy"), "copyButton", tr("Copy the plot to the clipboard"));
    connect(copyButton, &QPushButton::clicked, this, &TrendsWindow::copyPlot);
    layout->addLayout(bar);

    // Recording in a row of its own, so that the window fits a narrow
    // (high-scale) screen.
    layout->addWidget(new RecordingBar(recording, this));

    plotArea = new QWidget(this);
    plotArea->setObjectName(QStringLiteral("plotArea"));
    paneLayout = new QVBoxLayout(plotArea);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(2);
    layout->addWidget(plotArea, 1);

    readoutLabel = new QLabel(this);
    readoutLabel->setObjectName(QStringLiteral("readoutLabel"));
    readoutLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its line is there, as high, empty too: the pointer entering the plot
    // must not push the table down.
    readoutLabel->setText(tr("At the pointer: %1").arg(QStringLiteral("00:00:00.000")));
    readoutLabel->setFixedHeight(readoutLabel->sizeHint().height());
    readoutLabel->clear();
    layout->addWidget(readoutLabel);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("traceTable"));
    table->setHorizontalHeaderLabels({tr("Trace"), tr("Unit"), tr("At the pointer"), tr("Mean"), tr("Min"), tr("Max"), tr("Peak-to-peak"),
                                      tr("Std. deviation")});
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setToolTip(tr("Tick the traces to draw; the figures are those of the visible time"));
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == NameColumn && item->row() < traces.size())
            setTraceShown(item->row(), item->checkState() == Qt::Checked);
    });
    layout->addWidget(table);
    updateControls();
}

void TrendsWindow::setFileChooser(FileChooser chooser)
{
    files->setChooser(std::move(chooser));
}

void TrendsWindow::setTemperatureSymbol(const QString &symbol)
{
    if (symbol == temperatureSymbol)
        return;
    temperatureSymbol = symbol;
    // Units change: the panes are regrouped and every value redrawn.
    rebuildPanes();
    fillTable();
    redraw();
}

// ---- View -------------------------------------------------------------------

TrendsWindow::Span TrendsWindow::span() const
{
    return viewport.span();
}

void TrendsWindow::setSpan(Span span)
{
    viewport.setSpan(span, feed->history());
    spanBox->setCurrentIndex(spanBox->findData(QVariant::fromValue(span)));
    updateControls();
    redraw();
}

bool TrendsWindow::isFollowing() const
{
    return viewport.isFollowing();
}

void TrendsWindow::setFollowing(bool following)
{
    if (!viewport.setFollowing(following))
        return;
    updateControls();
    redraw();
}

bool TrendsWindow::isZoomed() const
{
    return viewport.isZoomed();
}

void TrendsWindow::zoomTo(qint64 from, qint64 to)
{
    if (!viewport.zoomTo(from, to))
        return;
    updateControls();
    redraw();
}

void TrendsWindow::zoomBack()
{
    if (!viewport.zoomBack())
        return;
    updateControls();
    redraw();
}

qint64 TrendsWindow::visibleFrom() const
{
    return viewport.visibleWindow().from;
}

qint64 TrendsWindow::visibleTo() const
{
    return viewport.visibleWindow().to;
}

void TrendsWindow::updateControls()
{
    pauseButton->setChecked(!viewport.isFollowing());
    pauseButton->setText(viewport.isFollowing() ? tr("Pause") : tr("Follow"));
    zoomBackButton->setEnabled(viewport.isZoomed());
    if (viewport.isFollowing() && isVisible())
        followTimer.start();
    else
        followTimer.stop();
}

// ---- Traces and panes ---------------------------------------------------------

int TrendsWindow::traceCount() const
{
    return traces.size();
}

bool TrendsWindow::isTraceShown(int trace) const
{
    return trace >= 0 && trace < traces.size() && traces.at(trace).shown;
}

void TrendsWindow::setTraceShown(int trace, bool shown)
{
    if (trace < 0 || trace >= traces.size() || traces.at(trace).shown == shown)
        return;
    traces[trace].shown = shown;
    if (QTableWidgetItem *item = table->item(trace, NameColumn)) {
        const QSignalBlocker quiet(table);
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    rebuildPanes();
    redraw();
}

double TrendsWindow::shownValue(int trace, double celsius) const
{
    return Units::shown(celsius, feed->history().traces().at(trace).temperature, Units::scaleOf(temperatureSymbol));
}

QString TrendsWindow::displayedUnit(int trace) const
{
    const TrendHistory::Trace &t = feed->history().traces().at(trace);
    return Units::shownUnit(t.unit, t.temperature, temperatureSymbol);
}

TrendMath::Statistics TrendsWindow::figures(int trace) const
{
    return traces.value(trace).figures;
}

QList<TrendPane *> TrendsWindow::panes() const
{
    QList<TrendPane *> list;
    for (const Pane &pane : paneList)
        list << pane.view;
    return list;
}

void TrendsWindow::tracesChanged()
{
    // A new model: its traces, all shown, and the view follows again.
    traces = QVector<TraceState>(feed->history().traceCount());
    viewport.reset();
    updateControls();
    rebuildPanes();
    fillTable();
    redraw();
}

void TrendsWindow::rebuildPanes()
{
    for (Pane &pane : paneList) {
        paneLayout->removeWidget(pane.view);
        pane.view->deleteLater();
    }
    for (QLabel *label : plotArea->findChildren<QLabel *>(QStringLiteral("noTraces"))) {
        paneLayout->removeWidget(label);
        label->deleteLater();
    }
    paneList.clear();
    for (TraceState &state : traces)
        state.segments.clear();

    for (int trace = 0; trace < traces.size(); ++trace) {
        if (!traces.at(trace).shown)
            continue;
        const QString unit = displayedUnit(trace);
        auto same = std::find_if(paneList.begin(), paneList.end(), [&unit](const Pane &p) { return p.unit == unit; });
        if (same == paneList.end()) {
            Pane pane;
            pane.unit = unit;
            pane.chart = new QChart();
            pane.chart->setTheme(QChart::ChartThemeDark);
            pane.chart->setBackgroundRoundness(0);
            pane.chart->setMargins(paneMargins);
            // Beside the plot: the panes are wide rather than tall.
            pane.chart->legend()->setAlignment(Qt::AlignRight);
            QFont legendFont = pane.chart->legend()->font();
            legendFont.setPointSizeF(legendFont.pointSizeF() * 0.9);
            pane.chart->legend()->setFont(legendFont);
            pane.timeAxis = new QDateTimeAxis(pane.chart);
            pane.timeAxis->setTickCount(7);
            pane.chart->addAxis(pane.timeAxis, Qt::AlignBottom);
            pane.valueAxis = new QValueAxis(pane.chart);
            pane.valueAxis->setTitleText(unit);
            pane.valueAxis->setLabelFormat(QStringLiteral("%g"));
            pane.chart->addAxis(pane.valueAxis, Qt::AlignLeft);
            pane.view = new TrendPane(pane.chart, plotArea);
            pane.view->setObjectName(QStringLiteral("trendPane"));
            pane.view->setMinimumHeight(120);
            connect(pane.view, &TrendPane::pointerMoved, this, &TrendsWindow::pointerMoved);
            connect(pane.view, &TrendPane::pointerLeft, this, &TrendsWindow::pointerLeft);
            connect(pane.view, &TrendPane::zoomRequested, this, &TrendsWindow::zoomTo);
            connect(pane.view, &TrendPane::zoomBackRequested, this, &TrendsWindow::zoomBack);
            connect(pane.chart, &QChart::plotAreaChanged, this, &TrendsWindow::scheduleRedraw);
            paneLayout->addWidget(pane.view, 1);
            paneList.append(pane);
            same = paneList.end() - 1;
        }
        same->traces.append(trace);
        // The first segment stands for the trace in the legend.
        segment(*same, trace, 0);
    }
    // One time scale under the lowest pane; the others keep its grid.
    for (int i = 0; i + 1 < paneList.size(); ++i)
        paneList.at(i).timeAxis->setLabelsVisible(false);
    if (paneList.isEmpty()) {
        auto *none = new QLabel(feed->history().traceCount() == 0 ? tr("No values to draw: connect a board")
                                                                  : tr("No trace chosen"),
                                plotArea);
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noTraces"));
        paneLayout->addWidget(none);
    }
}

QLineSeries *TrendsWindow::segment(Pane &pane, int trace, int index)
{
    QVector<QLineSeries *> &segments = traces[trace].segments;
    while (segments.size() <= index) {
        auto *series = new QLineSeries(pane.chart);
        series->setName(feed->history().traces().at(trace).name);
        series->setUseOpenGL(false);
        QPen pen(colourOf(trace));
        pen.setWidthF(1.5);
        series->setPen(pen);
        pane.chart->addSeries(series);
        series->attachAxis(pane.timeAxis);
        series->attachAxis(pane.valueAxis);
        // A break's later segments are the same trace: one legend entry.
        if (!segments.isEmpty()) {
            for (QLegendMarker *marker : pane.chart->legend()->markers(series))
                marker->setVisible(false);
        }
        segments.append(series);
    }
    return segments.at(index);
}

void TrendsWindow::fillTable()
{
    const QSignalBlocker quiet(table);
    const TrendHistory &history = feed->history();
    table->setRowCount(history.traceCount());
    for (int trace = 0; trace < history.traceCount(); ++trace) {
        auto *name = new QTableWidgetItem(history.traces().at(trace).name);
        // A narrow window elides long names.
        name->setToolTip(name->text());
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        name->setCheckState(traces.at(trace).shown ? Qt::Checked : Qt::Unchecked);
        name->setForeground(colourOf(trace));
        table->setItem(trace, NameColumn, name);
        auto *unit = new QTableWidgetItem(displayedUnit(trace));
        unit->setFlags(Qt::ItemIsEnabled);
        table->setItem(trace, UnitColumn, unit);
        for (int column = PointerColumn; column < ColumnCount; ++column) {
            auto *figure = new QTableWidgetItem();
            figure->setFlags(Qt::ItemIsEnabled);
            figure->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(trace, column, figure);
        }
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // Every row without scrolling: there are a handful.
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    table->setFixedHeight(height);
}

// ---- Drawing ---------------------------------------------------------------------

void TrendsWindow::samplesAdded()
{
    // A paused view shows a time that is over: new samples change nothing.
    if (viewport.showsNewSamples())
        scheduleRedraw();
}

void TrendsWindow::scheduleRedraw()
{
    if (isVisible() && !redrawTimer.isActive())
        redrawTimer.start();
}

void TrendsWindow::redraw()
{
    redrawTimer.stop();
    QElapsedTimer cost;
    cost.start();
    const TrendViewport::Window window = viewport.windowAt(QDateTime::currentMSecsSinceEpoch(), feed->history());
    viewport.shown(window);
    const qint64 from = window.from;
    const qint64 to = window.to;

    for (Pane &pane : paneList) {
        const int columns = TrendViewport::columnsFor(int(pane.chart->plotArea().width()));
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        QVector<QVector<QVector<QPointF>>> parts;
        for (int trace : qAsConst(pane.traces))
            parts << traceParts(trace, from, to, columns, &low, &high);
        if (low > high) {
            low = 0;
            high = 1;
        }
        // Every change of a range maps every point of the pane again: the
        // old points go first, the new ones come once the ranges are set.
        for (int trace : qAsConst(pane.traces)) {
            for (QLineSeries *series : qAsConst(traces[trace].segments))
                series->clear();
        }
        pane.timeAxis->setFormat(TrendViewport::timeFormat(window));
        pane.timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
        // A tick every 30 pixels or so.
        const TrendMath::Axis axis =
            TrendMath::niceAxis(low, high, std::clamp(int(pane.chart->plotArea().height()) / 30 + 1, 2, 11));
        if (pane.valueAxis->min() != axis.low || pane.valueAxis->max() != axis.high)
            pane.valueAxis->setRange(axis.low, axis.high);
        if (pane.valueAxis->tickCount() != axis.ticks)
            pane.valueAxis->setTickCount(axis.ticks);
        for (int i = 0; i < pane.traces.size(); ++i) {
            const QVector<QVector<QPointF>> &traceParts = parts.at(i);
            for (int part = 0; part < traceParts.size(); ++part)
                segment(pane, pane.traces.at(i), part)->replace(traceParts.at(part));
        }
    }
    alignPlotAreas();
    updateFigures(from, to);
    showReadout();

    const int plotWidth = paneList.isEmpty() ? 0 : std::max(1, int(paneList.first().chart->plotArea().width()));
    redrawTimer.setInterval(TrendViewport::pauseAfterRedraw(cost.elapsed(), to - from, plotWidth));
    emit redrawn();
}

int TrendsWindow::redrawPauseMs() const
{
    return redrawTimer.interval();
}

void TrendsWindow::alignPlotAreas()
{
    // Each pane lays out its own axis labels and legend, so their plots
    // would start and end at different places. The margins make up the
    // difference, so that one moment stands at one x in every pane; a
    // change of a pane's layout comes back here (plotAreaChanged) until the
    // margins no longer change.
    if (paneList.size() < 2)
        return;
    QVector<qreal> lefts;
    QVector<qreal> rights;
    qreal left = 0;
    qreal right = 0;
    for (const Pane &pane : qAsConst(paneList)) {
        const QRectF area = pane.chart->plotArea();
        const QMargins margins = pane.chart->margins();
        lefts << area.left() - margins.left();
        rights << pane.chart->size().width() - area.right() - margins.right();
        left = std::max(left, lefts.constLast());
        right = std::max(right, rights.constLast());
    }
    for (int i = 0; i < paneList.size(); ++i) {
        QMargins margins = paneMargins;
        margins.setLeft(margins.left() + qRound(left - lefts.at(i)));
        margins.setRight(margins.right() + qRound(right - rights.at(i)));
        if (paneList.at(i).chart->margins() != margins)
            paneList.at(i).chart->setMargins(margins);
    }
}

QVector<QVector<QPointF>> TrendsWindow::traceParts(int trace, qint64 from, qint64 to, int columns, double *low,
                                                   double *high) const
{
    const TrendHistory &history = feed->history();
    const QVector<TrendMath::Point> points =
        TrendMath::decimate(history.times(), history.values(trace), history.size(), from, to, columns);
    // A line per stretch between breaks.
    QVector<QVector<QPointF>> parts(1);
    for (const TrendMath::Point &point : points) {
        if (std::isnan(point.value)) {
            if (!parts.constLast().isEmpty())
                parts.append(QVector<QPointF>());
            continue;
        }
        const double value = shownValue(trace, point.value);
        *low = std::min(*low, value);
        *high = std::max(*high, value);
        parts.last().append(QPointF(point.time, value));
    }
    return parts;
}

void TrendsWindow::updateFigures(qint64 from, qint64 to)
{
    const TrendHistory &history = feed->history();
    const TrendMath::Range range = TrendMath::window(history.times(), history.size(), from, to);
    for (int trace = 0; trace < traces.size(); ++trace) {
        const Units::Linear shown =
            Units::shownLinear(history.traces().at(trace).temperature, Units::scaleOf(temperatureSymbol));
        const TrendMath::Statistics figures = TrendMath::converted(
            TrendMath::statistics(history.values(trace) + range.first, range.size()), shown.factor, shown.offset);
        traces[trace].figures = figures;

        const int decimals = history.traces().at(trace).decimals + 2;
        const double values[] = {figures.mean, figures.min, figures.max, figures.peakToPeak,
                                 figures.standardDeviation};
        for (int i = 0; i < 5; ++i) {
            if (QTableWidgetItem *item = table->item(trace, MeanColumn + i))
                item->setText(std::isnan(values[i]) ? QStringLiteral("–") : systemLocale.toString(values[i], 'f', decimals));
        }
    }
    for (int column = UnitColumn; column < ColumnCount; ++column)
        table->resizeColumnToContents(column);
}

// ---- Readout ---------------------------------------------------------------------

void TrendsWindow::pointerMoved(qint64 time)
{
    pointerInside = true;
    pointerTime = time;
    showReadout();
}

void TrendsWindow::pointerLeft()
{
    pointerInside = false;
    showReadout();
}

qint64 TrendsWindow::sampleAtPointer() const
{
    if (!pointerInside)
        return -1;
    return viewport.sampleAt(feed->history(), pointerTime);
}

QString TrendsWindow::valueText(int trace, qint64 sample) const
{
    const TrendHistory &history = feed->history();
    const double value = history.values(trace)[sample];
    if (std::isnan(value))
        return QStringLiteral("–");
    const int decimals = Units::shownDecimals(history.traces().at(trace).decimals,
                                              history.traces().at(trace).temperature, Units::scaleOf(temperatureSymbol));
    return systemLocale.toString(shownValue(trace, value), 'f', decimals);
}

void TrendsWindow::showReadout()
{
    // The time in the line under the plot, each trace's value in the table.
    const qint64 sample = sampleAtPointer();
    if (sample >= 0)
        readoutLabel->setText(tr("At the pointer: %1").arg(timeText(feed->history().times()[sample])));
    else
        readoutLabel->setText(pointerInside ? tr("At the pointer: %1").arg(timeText(pointerTime)) : QString());
    for (int trace = 0; trace < traces.size(); ++trace) {
        if (QTableWidgetItem *item = table->item(trace, PointerColumn))
            item->setText(sample >= 0 ? valueText(trace, sample) : QString());
    }
}

QString TrendsWindow::readout() const
{
    return pointerInside ? readoutAt(pointerTime) : QString();
}

QString TrendsWindow::readoutAt(qint64 time) const
{
    const TrendHistory &history = feed->history();
    const qint64 sample = viewport.sampleAt(history, time);
    if (sample < 0)
        return timeText(time);
    QStringList parts{timeText(history.times()[sample])};
    for (int trace = 0; trace < traces.size(); ++trace) {
        if (traces.at(trace).shown) {
            parts << history.traces().at(trace).name + QStringLiteral(": ") + valueText(trace, sample)
                         + QLatin1Char(' ') + displayedUnit(trace);
        }
    }
    return parts.join(QStringLiteral("   "));
}

// ---- Export ------------------------------------------------------------------------

QImage TrendsWindow::plotImage()
{
    if (redrawTimer.isActive())
        redraw();
    return plotArea->grab().toImage();
}

void TrendsWindow::setSource(const QString &model, const QString &board)
{
    sourceModel = model;
    sourceBoard = board;
}

QString TrendsWindow::exportTitle() const
{
    const QLocale c = QLocale::c();
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(viewport.visibleWindow().from);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(viewport.visibleWindow().to);
    const QString end = c.toString(to, from.date() == to.date() ? QStringLiteral("HH:mm:ss")
                                                               : QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const QString span = tr("%1 to %2").arg(c.toString(from, QStringLiteral("dd.MM.yyyy HH:mm:ss")), end);
    QString source = sourceModel.isEmpty() ? tr("no model") : sourceModel;
    if (!sourceBoard.isEmpty())
        source = tr("%1 on %2").arg(source, sourceBoard);
    return tr("Ostrel Lumatic trends: %1, %2").arg(source, span);
}

void TrendsWindow::setLightPanes(bool light)
{
    // The dark theme's colours are put back by the theme itself; the trace
    // colours, made for a dark plot, go darker on white.
    for (const Pane &pane : qAsConst(paneList)) {
        pane.chart->setTheme(light ? QChart::ChartThemeLight : QChart::ChartThemeDark);
        pane.chart->setBackgroundRoundness(0);
        // Around the chart, the view's own background.
        pane.view->setBackgroundBrush(light ? QBrush(Qt::white) : QBrush());
        QFont legendFont = pane.chart->legend()->font();
        legendFont.setPointSizeF(legendFont.pointSizeF() * 0.9);
        pane.chart->legend()->setFont(legendFont);
        for (int trace : pane.traces) {
            for (QLineSeries *series : qAsConst(traces[trace].segments)) {
                QPen pen(light ? colourOf(trace).darker(170) : colourOf(trace));
                pen.setWidthF(1.5);
                series->setPen(pen);
            }
        }
    }
    // The theme lays the axes and legends out anew; the image is taken
    // now, with one moment at one x in every pane again.
    for (int round = 0; round < 3; ++round) {
        for (const Pane &pane : qAsConst(paneList)) {
            QCoreApplication::sendPostedEvents(pane.chart->legend(), QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(pane.chart, QEvent::LayoutRequest);
        }
        alignPlotAreas();
    }
}

QImage TrendsWindow::exportImage(Look look)
{
    const bool light = look == Look::Light;
    const QColor background = light ? QColor(Qt::white) : QColor(51, 51, 51);
    if (light)
        setLightPanes(true);
    // The panes on the export's own background (the window's would show
    // between them).
    QImage plot = plotImage();
    if (!paneList.isEmpty()) {
        plot.fill(background);
        QPainter panes(&plot);
        for (const Pane &pane : qAsConst(paneList))
            panes.drawPixmap(pane.view->geometry().topLeft(), pane.view->grab());
    }
    if (light)
        setLightPanes(false);

    // The figures as the table shows them, for the shown traces.
    QList<QStringList> rows;
    QStringList header;
    for (int column : {int(NameColumn), int(UnitColumn), int(MeanColumn), int(MinColumn), int(MaxColumn),
                       int(PeakToPeakColumn), int(DeviationColumn)})
        header << table->horizontalHeaderItem(column)->text();
    QList<int> rowTraces;
    for (int trace = 0; trace < traces.size(); ++trace) {
        if (!traces.at(trace).shown)
            continue;
        QStringList row;
        for (int column : {int(NameColumn), int(UnitColumn), int(MeanColumn), int(MinColumn), int(MaxColumn),
                           int(PeakToPeakColumn), int(DeviationColumn)})
            row << (table->item(trace, column) ? table->item(trace, column)->text() : QString());
        rows << row;
        rowTraces << trace;
    }

    const QColor text = light ? QColor(Qt::black) : QColor(Qt::white);
    const int dpr = qMax(1, qRound(plot.devicePixelRatio()));
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics metrics(font());
    const int pad = 8;
    const int line = metrics.height() + 4;
    // Column widths from the widest text of each column (the header bold).
    QFont headerFont = font();
    headerFont.setBold(true);
    const QFontMetrics headerMetrics(headerFont);
    QVector<int> widths(header.size(), 0);
    for (int c = 0; c < header.size(); ++c) {
        widths[c] = headerMetrics.horizontalAdvance(header.at(c));
        for (const QStringList &row : qAsConst(rows))
            widths[c] = qMax(widths[c], metrics.horizontalAdvance(row.at(c)));
        widths[c] += 2 * pad;
    }
    const QSize plotSize = plot.size() / dpr;
    int tableWidth = 0;
    for (int w : qAsConst(widths))
        tableWidth += w;
    const QString title = exportTitle();
    const int width = std::max({plotSize.width(), tableWidth + 2 * pad, titleMetrics.horizontalAdvance(title) + 2 * pad});
    const int titleHeight = titleMetrics.height() + 2 * pad;
    const int height = titleHeight + plotSize.height() + pad + line * (1 + rows.size()) + pad;

    QImage image(QSize(width, height) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    QPainter painter(&image);
    painter.setPen(text);
    painter.setFont(titleFont);
    painter.drawText(QRect(pad, 0, width - 2 * pad, titleHeight), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.drawImage(QPoint(0, titleHeight), plot);
    painter.setFont(font());
    int y = titleHeight + plotSize.height() + pad;
    const auto drawRow = [&](const QStringList &cells, const QColor &firstColour, bool bold) {
        QFont rowFont = font();
        rowFont.setBold(bold);
        painter.setFont(rowFont);
        int x = pad;
        for (int c = 0; c < cells.size(); ++c) {
            painter.setPen(c == 0 ? firstColour : text);
            const Qt::Alignment align = c < 2 ? Qt::AlignLeft : Qt::AlignRight;
            painter.drawText(QRect(x + pad, y, widths.at(c) - 2 * pad, line), align | Qt::AlignVCenter, cells.at(c));
            x += widths.at(c);
        }
        y += line;
    };
    drawRow(header, text, true);
    for (int i = 0; i < rows.size(); ++i)
        drawRow(rows.at(i), light ? colourOf(rowTraces.at(i)).darker(170) : colourOf(rowTraces.at(i)), false);
    painter.end();
    return image;
}

bool TrendsWindow::exportPng(const QString &path, QString *errorText, Look look)
{
    // Encoded first, then put in place whole: a full disk leaves an older
    // picture of the same name as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(exportImage(look))) {
        if (errorText)
            *errorText = writer.errorString();
        return false;
    }
    return FileWrite::replaceContent(path, buffer.data(), false, errorText);
}

void TrendsWindow::copyPlot()
{
    QGuiApplication::clipboard()->setImage(plotImage());
}

void TrendsWindow::exportPlot()
{
    exportTo(Look::Dark);
}

void TrendsWindow::exportLightPlot()
{
    exportTo(Look::Light);
}

void TrendsWindow::exportTo(Look look)
{
    const QString file = files->choose(this, tr("Export the plot"), tr("PNG images (*.png)"), QStringLiteral("trends-"),
                                       QStringLiteral(".png"));
    if (file.isEmpty())
        return;
    QString error;
    if (!exportPng(file, &error, look))
        QMessageBox::warning(this, tr("Plot not exported"), tr("Cannot write %1: %2").arg(file, error));
}

// ---- Recording -----------------------------------------------------------------------

void TrendsWindow::recordToCsv()
{
    if (recording)
        recording->toggle(this);
}

// ---- Window ------------------------------------------------------------------------------

void TrendsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A place remembered from before (WindowPlaces) comes first.
    if (!placed && testAttribute(Qt::WA_Moved))
        placed = true;
    if (!placed) {
        placed = true;
        // Beside the panel when the screen has room for it there.
        if (QWidget *panel = parentWidget()) {
            const QRect beside(panel->frameGeometry().topRight() + QPoint(8, 0), frameGeometry().size());
            const QScreen *screen = panel->screen();
            if (screen && screen->availableGeometry().contains(beside))
                move(beside.topLeft());
        }
    }
    updateControls();
    redraw();
    emit visibilityChanged(isVisible());
}

void TrendsWindow::hideEvent(QHideEvent *event)
{
    followTimer.stop();
    redrawTimer.stop();
    QWidget::hideEvent(event);
    emit visibilityChanged(isVisible());
}

void TrendsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleRedraw();
}
