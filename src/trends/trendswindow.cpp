/*
 * Shows a feed's history as stacked charts, one for each unit in use, with a readout line and a
 * table of figures below. User actions change the viewport first; if it accepts them, the controls
 * are updated and the view is redrawn at once. New samples, the follow timer and layout changes
 * only schedule a redraw, and each redraw sets the pause before the next from its own cost. A
 * trace is known by its index everywhere: in the history, the state list, the table rows and the
 * colours. Panes are built anew when the shown traces or their units change.
 */
#include "trends/trendswindow.h"

#include "config/units.h"
#include "controls/theme.h"
#include "controls/themesheets.h"
#include "recording/trendfeed.h"
#include "trends/recordingbar.h"
#include "trends/recordingcontrol.h"
#include "trends/savefilechooser.h"
#include "trends/trendchart.h"
#include "trends/trendpane.h"
#include "trends/trendtable.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

// The feed must be there, as its history is read before the constructor ends. Without a recording
// control the window makes a file chooser of its own; with one it uses the control's, so both
// share the last folder.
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

    // Requests that come while this timer runs are met by the one redraw at its end.
    redrawTimer.setSingleShot(true);
    redrawTimer.setInterval(TrendViewport::redrawPauseMs);
    connect(&redrawTimer, &QTimer::timeout, this, &TrendsWindow::redraw);
    // While following, the window moves on with the clock, even when no samples arrive.
    followTimer.setInterval(TrendViewport::followTickMs);
    connect(&followTimer, &QTimer::timeout, this, &TrendsWindow::scheduleRedraw);

    buildControls();
    connect(feed, &TrendFeed::tracesChanged, this, &TrendsWindow::tracesChanged);
    connect(feed, &TrendFeed::samplesAdded, this, &TrendsWindow::samplesAdded);
    connect(feed, &TrendFeed::markersChanged, this, [this] {
        for (const Pane &pane : qAsConst(paneList))
            pane.view->setMarkers(this->feed->markers());
    });
    // Fills the view from what the feed already holds. It comes after buildControls(), since it
    // uses the table, the buttons and the pane layout.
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
    // Each entry carries its span as data, so the code finds it by value and the order of the
    // entries is free.
    spanBox->addItem(tr("1 min"), QVariant::fromValue(Span::OneMinute));
    spanBox->addItem(tr("10 min"), QVariant::fromValue(Span::TenMinutes));
    spanBox->addItem(tr("1 h"), QVariant::fromValue(Span::OneHour));
    spanBox->addItem(tr("All"), QVariant::fromValue(Span::All));
    spanBox->setCurrentIndex(spanBox->findData(QVariant::fromValue(viewport.span())));
    // activated comes from the user only. setSpan() sets the index itself, and with a signal for
    // every change that would call it again.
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
    // clicked is not emitted by setChecked(), so updateControls() can set the button without
    // coming back here.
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
    readoutLabel->setText(TrendReadout::labelText(QStringLiteral("00:00:00.000")));
    // The height is taken while a sample text is in the label, then fixed before the text is
    // cleared.
    readoutLabel->setFixedHeight(readoutLabel->sizeHint().height());
    readoutLabel->clear();
    layout->addWidget(readoutLabel);

    table = new TrendTable(this);
    connect(table, &TrendTable::traceToggled, this, &TrendsWindow::setTraceShown);
    layout->addWidget(table);
    updateControls();
}

void TrendsWindow::setFileChooser(FileChooser chooser)
{
    // With a recording control this is the shared chooser, so the function set here serves both.
    files->setChooser(std::move(chooser));
}

void TrendsWindow::setTemperatureSymbol(const QString &symbol)
{
    // The new symbol is stored before the panes are rebuilt, because the grouping by unit reads
    // it.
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

// Called by the box and by code alike, hence the box is set to match. It redraws even if the span
// is the one already set.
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
    // The viewport says whether anything changed; if not, there is nothing to update or redraw.
    // The zoom methods below work the same way.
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

// Brings the buttons and the follow timer in line with the viewport, so it must run after each
// change of it. The timer runs only while the window is visible, which is why showEvent() calls
// this again.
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
    // Ignores an unknown trace and a state already set. The state is stored before the table is
    // told, so a toggle reported back by the table would end here instead of rebuilding the panes
    // again.
    if (trace < 0 || trace >= traces.size() || traces.at(trace).shown == shown)
        return;
    traces[trace].shown = shown;
    table->setShown(trace, shown);
    rebuildPanes();
    redraw();
}

QVector<bool> TrendsWindow::shownTraces() const
{
    QVector<bool> shown;
    for (const TraceState &state : traces)
        shown << state.shown;
    return shown;
}

// Takes the stored value of any trace, whatever the parameter's name says: the trace's temperature
// flag goes along to the conversion. The index is not checked.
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
    // As of the last redraw; an unknown trace gets default figures.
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
    // The state list already has its new size here, as the panes and the table below read from it
    // which traces are shown.
    viewport.reset();
    updateControls();
    rebuildPanes();
    fillTable();
    redraw();
}

// Throws away all panes and groups the shown traces by displayed unit, in trace order. With units
// °C, % and °C there are two panes: the first draws traces 0 and 2, the second trace 1. The new
// charts have no points yet, so callers redraw afterwards.
void TrendsWindow::rebuildPanes()
{
    for (Pane &pane : paneList) {
        paneLayout->removeWidget(pane.view);
        // Deleted later, so that a pane whose own signal led here can still return from it. The
        // chart belongs to its view and goes with it.
        pane.view->deleteLater();
    }
    // No member holds the note, so it is found by its object name.
    for (QLabel *label : plotArea->findChildren<QLabel *>(QStringLiteral("noTraces"))) {
        paneLayout->removeWidget(label);
        label->deleteLater();
    }
    paneList.clear();

    for (int trace = 0; trace < traces.size(); ++trace) {
        if (!traces.at(trace).shown)
            continue;
        const QString unit = displayedUnit(trace);
        auto same = std::find_if(paneList.begin(), paneList.end(),
                                 [&unit](const Pane &p) { return p.chart->unit() == unit; });
        if (same == paneList.end()) {
            Pane pane;
            pane.chart = new TrendChart(unit);
            pane.view = new TrendPane(pane.chart, plotArea);
            pane.view->setObjectName(QStringLiteral("trendPane"));
            pane.view->setMinimumHeight(120);
            connect(pane.view, &TrendPane::pointerMoved, this, &TrendsWindow::pointerMoved);
            connect(pane.view, &TrendPane::pointerLeft, this, &TrendsWindow::pointerLeft);
            connect(pane.view, &TrendPane::zoomRequested, this, &TrendsWindow::zoomTo);
            connect(pane.view, &TrendPane::zoomBackRequested, this, &TrendsWindow::zoomBack);
            // The plot's size decides how many columns and ticks are drawn, and the panes have to
            // be lined up again.
            connect(pane.chart, &QChart::plotAreaChanged, this, &TrendsWindow::scheduleRedraw);
            // markersChanged reaches only the panes that exist at that moment, so a new one
            // fetches the markers itself.
            pane.view->setMarkers(feed->markers());
            paneLayout->addWidget(pane.view, 1);
            paneList.append(pane);
            // Appending may move the list's contents, so the iterator from the search is no longer
            // valid.
            same = paneList.end() - 1;
        }
        same->chart->addTrace(trace, feed->history().traces().at(trace).name);
    }
    // One time scale under the lowest pane; the others keep its grid.
    for (int i = 0; i + 1 < paneList.size(); ++i)
        paneList.at(i).chart->timeAxis()->setLabelsVisible(false);
    // A note takes the place of the panes, and its text tells having no traces at all from having
    // hidden them all.
    if (paneList.isEmpty()) {
        auto *none = new QLabel(feed->history().traceCount() == 0 ? tr("No values to draw: connect a board")
                                                                  : tr("No trace chosen"),
                                plotArea);
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noTraces"));
        paneLayout->addWidget(none);
    }
}

void TrendsWindow::fillTable()
{
    // Hidden traces get a row too, so that row and trace numbers agree and a trace can be switched
    // on again.
    const TrendHistory &history = feed->history();
    QVector<TrendTable::Row> rows;
    for (int trace = 0; trace < history.traceCount(); ++trace)
        rows << TrendTable::Row{history.traces().at(trace).name, displayedUnit(trace), TrendChart::colourOf(trace),
                                traces.value(trace).shown};
    table->fill(rows);
}

// ---- Drawing ---------------------------------------------------------------------

void TrendsWindow::samplesAdded()
{
    // A paused view shows a time that is over: new samples change nothing.
    if (viewport.showsNewSamples())
        scheduleRedraw();
}

// A timer already running is not started anew: otherwise steady samples could put the redraw off
// for ever. A hidden window schedules nothing, as showEvent() redraws.
void TrendsWindow::scheduleRedraw()
{
    if (isVisible() && !redrawTimer.isActive())
        redrawTimer.start();
}

void TrendsWindow::redraw()
{
    // This redraw also covers the one that was pending.
    redrawTimer.stop();
    QElapsedTimer cost;
    cost.start();
    const TrendViewport::Window window = viewport.windowAt(QDateTime::currentMSecsSinceEpoch(), feed->history());
    // The viewport learns the window before the figures and the readout are worked out, since both
    // ask it which samples are shown.
    viewport.shown(window);
    for (const Pane &pane : qAsConst(paneList))
        drawPane(pane, window);
    // Only after drawing, as new value labels can change the width an axis takes.
    alignPlotAreas();
    updateFigures();
    showReadout();

    // 0 stands for no pane at all; a plot with no width yet counts as 1.
    const int plotWidth = paneList.isEmpty() ? 0 : std::max(1, int(paneList.first().chart->plotArea().width()));
    // The next pause depends on how long this redraw took, the time span shown and the width of
    // the plot.
    redrawTimer.setInterval(TrendViewport::pauseAfterRedraw(cost.elapsed(), window.to - window.from, plotWidth));
    emit redrawn();
}

// Collects the points of all the pane's traces first, because the value axis needs their common
// range, then sets the axes and hands over the points. The number of ticks follows the height: 240
// pixels ask for 9, less than 30 for the minimum of 2, and from 300 on it stays at 11.
void TrendsWindow::drawPane(const Pane &pane, const TrendViewport::Window &window)
{
    TrendChart *chart = pane.chart;
    const int columns = TrendViewport::columnsFor(int(chart->plotArea().width()));
    // Starting from the infinities, the first value sets both ends. If low is still above high
    // afterwards, no trace had a value in the window, and the axis takes 0 to 1.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    QVector<QVector<QVector<QPointF>>> parts;
    for (int trace : chart->traces())
        parts << traceParts(trace, window.from, window.to, columns, &low, &high);
    if (low > high) {
        low = 0;
        high = 1;
    }
    // Every change of a range maps every point of the pane again: the old
    // points go first, the new ones come once the ranges are set.
    for (int trace : chart->traces()) {
        for (QLineSeries *series : chart->segments(trace))
            series->clear();
    }
    chart->timeAxis()->setFormat(TrendViewport::timeFormat(window));
    chart->timeAxis()->setRange(QDateTime::fromMSecsSinceEpoch(window.from), QDateTime::fromMSecsSinceEpoch(window.to));
    // A tick every 30 pixels or so.
    const TrendMath::Axis axis =
        TrendMath::niceAxis(low, high, std::clamp(int(chart->plotArea().height()) / 30 + 1, 2, 11));
    // Set only when different, as each change of range maps the points again.
    if (chart->valueAxis()->min() != axis.low || chart->valueAxis()->max() != axis.high)
        chart->valueAxis()->setRange(axis.low, axis.high);
    if (chart->valueAxis()->tickCount() != axis.ticks)
        chart->valueAxis()->setTickCount(axis.ticks);
    // parts has the order of chart->traces(), so i serves both. A trace with fewer stretches than
    // last time leaves its surplus series empty, as cleared above.
    for (int i = 0; i < chart->traces().size(); ++i) {
        const QVector<QVector<QPointF>> &traceLines = parts.at(i);
        for (int part = 0; part < traceLines.size(); ++part)
            chart->segment(chart->traces().at(i), part)->replace(traceLines.at(part));
    }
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
        // What the labels and the legend take up, without the margin already given; otherwise
        // margins from an earlier round would be counted again and grow.
        lefts << area.left() - margins.left();
        rights << pane.chart->size().width() - area.right() - margins.right();
        left = std::max(left, lefts.constLast());
        right = std::max(right, rights.constLast());
    }
    for (int i = 0; i < paneList.size(); ++i) {
        // Each pane gets the basic margin plus what it lacks to the largest: if the labels take 40
        // and 55, the first pane's left margin is 4 + 15 = 19 and the second's stays 4.
        QMargins margins = TrendChart::plotMargins;
        margins.setLeft(margins.left() + qRound(left - lefts.at(i)));
        margins.setRight(margins.right() + qRound(right - rights.at(i)));
        if (paneList.at(i).chart->margins() != margins)
            paneList.at(i).chart->setMargins(margins);
    }
}

// Thins out the trace to the given columns and splits it at NaN values. The values 1, 2, NaN, NaN,
// 3 give two parts, as a NaN opens a new part only if the last one has points; a NaN at the end
// leaves an empty part behind. low and high are only ever widened, so one pair can collect the
// range of several traces, in the shown unit.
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

// Works out the figures from all samples in the shown range, not from the thinned points of the
// plot, and for hidden traces too. The statistics are taken in the stored unit and only the
// results converted. The table gets two decimals more than the trace has.
void TrendsWindow::updateFigures()
{
    const TrendHistory &history = feed->history();
    const TrendMath::Range range = viewport.shownRange(history);
    for (int trace = 0; trace < traces.size(); ++trace) {
        const Units::Linear shown =
            Units::shownLinear(history.traces().at(trace).temperature, Units::scaleOf(temperatureSymbol));
        const TrendMath::Statistics figures = TrendMath::converted(
            TrendMath::statistics(history.values(trace) + range.first, range.size()), shown.factor, shown.offset);
        traces[trace].figures = figures;
        table->setFigures(trace, figures, history.traces().at(trace).decimals + 2);
    }
    table->fitFigures();
}

// ---- Readout ---------------------------------------------------------------------

void TrendsWindow::pointerMoved(qint64 time)
{
    pointer.pointerAt(time);
    // Every pane reports here, so the readout serves whichever one the pointer is over.
    showReadout();
}

void TrendsWindow::pointerLeft()
{
    pointer.pointerLeft();
    showReadout();
}

void TrendsWindow::showReadout()
{
    // The time in the line under the plot, each trace's value in the table.
    const TrendHistory &history = feed->history();
    // Also run on each redraw: while the view follows, the data moves on under a resting pointer.
    readoutLabel->setText(pointer.label(history, viewport));
    // -1 clears the pointer column, both without a pointer and where no sample is found.
    const qint64 sample = pointer.sample(history, viewport);
    for (int trace = 0; trace < traces.size(); ++trace)
        table->setPointerText(trace,
                              sample >= 0 ? TrendReadout::valueText(history, trace, sample, temperatureSymbol) : QString());
}

QString TrendsWindow::readout() const
{
    return pointer.hasPointer() ? readoutAt(pointer.pointerTime()) : QString();
}

QString TrendsWindow::readoutAt(qint64 time) const
{
    return TrendReadout::textAt(feed->history(), viewport, time, shownTraces(), temperatureSymbol);
}

// ---- Export ------------------------------------------------------------------------

QImage TrendsWindow::plotImage()
{
    // A redraw still waiting is done now, so the picture does not lag behind the data.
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
    // The title gives the window last drawn, not the current time, so it fits the picture.
    return TrendExport::title(sourceModel, sourceBoard, viewport.visibleWindow());
}

// Switches all panes between the looks and finishes their layout within the call, so that they can
// be grabbed straight away.
void TrendsWindow::setLightPanes(bool light)
{
    for (const Pane &pane : qAsConst(paneList)) {
        pane.chart->setLight(light);
        // Around the chart, the view's own background.
        pane.view->setBackgroundBrush(light ? QBrush(Qt::white) : QBrush());
    }
    // The theme lays the axes and legends out anew; the image is taken
    // now, with one moment at one x in every pane again.
    for (int round = 0; round < 3; ++round) {
        for (const Pane &pane : qAsConst(paneList)) {
            // Layout requests normally wait for the event loop; here they are delivered at once,
            // the legend's before those of the chart that makes room for it. New margins ask for
            // another layout, hence the repeated rounds.
            QCoreApplication::sendPostedEvents(pane.chart->legend(), QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(pane.chart, QEvent::LayoutRequest);
        }
        alignPlotAreas();
    }
}

QImage TrendsWindow::exportImage(Look look)
{
    // For the light look the panes on screen are switched over, grabbed and switched back before
    // this method returns. The figures come from the table, which the look does not affect.
    const bool light = look == Look::Light;
    if (light)
        setLightPanes(true);
    // The panes on the export's own background (the window's would show
    // between them).
    QImage plot = plotImage();
    if (!paneList.isEmpty()) {
        // Of the grabbed image only the size and pixel ratio are kept; the panes are painted in
        // again at their places. Without panes the image stays as grabbed, with its note.
        plot.fill(TrendExport::background(look));
        QPainter panes(&plot);
        for (const Pane &pane : qAsConst(paneList))
            panes.drawPixmap(pane.view->geometry().topLeft(), pane.view->grab());
    }
    if (light)
        setLightPanes(false);

    // The figures as the table shows them, for the shown traces.
    TrendExport::Figures figures;
    figures.header = table->exportHeader();
    for (int trace = 0; trace < traces.size(); ++trace) {
        // Hidden traces are left out of rows and colours alike, so the two lists stay in step.
        if (!traces.at(trace).shown)
            continue;
        figures.rows << table->exportRow(trace);
        // The same darkening as TrendChart uses for its light lines, so that a name matches its
        // line.
        figures.colours << (light ? TrendChart::colourOf(trace).darker(170) : TrendChart::colourOf(trace));
    }
    return TrendExport::compose(plot, exportTitle(), figures, look, font());
}

bool TrendsWindow::exportPng(const QString &path, QString *errorText, Look look)
{
    return TrendExport::writePng(path, exportImage(look), errorText);
}

void TrendsWindow::copyPlot()
{
    // Just the plot area in its screen look, without the title and figures of an export.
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
    // The dialog itself asks before an existing file is chosen, so an export may replace one.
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
    // Without a recording control this does nothing.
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
    // Done once only: after that, the window comes back where the user left it.
    if (!placed) {
        placed = true;
        // Beside the panel when the screen has room for it there.
        if (QWidget *panel = parentWidget()) {
            // 8 pixels right of the panel's frame, tops level. The window moves there only if all
            // of it fits the free part of the screen; otherwise its place is left to the system.
            const QRect beside(panel->frameGeometry().topRight() + QPoint(8, 0), frameGeometry().size());
            const QScreen *screen = panel->screen();
            if (screen && screen->availableGeometry().contains(beside))
                move(beside.topLeft());
        }
    }
    // The window counts as visible by now, so the follow timer can start; the redraw catches up on
    // what came in while it was hidden.
    updateControls();
    redraw();
    emit visibilityChanged(isVisible());
}

void TrendsWindow::hideEvent(QHideEvent *event)
{
    // Nothing is drawn while hidden: both timers stop, and scheduleRedraw() starts none until the
    // window is shown again.
    followTimer.stop();
    redrawTimer.stop();
    QWidget::hideEvent(event);
    emit visibilityChanged(isVisible());
}

void TrendsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Scheduled rather than drawn at once, as dragging an edge sends many of these events.
    scheduleRedraw();
}
