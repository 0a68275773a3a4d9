#pragma once

#include "recording/trendmath.h"
#include "recording/trendviewport.h"
#include "trends/charts.h"
#include "trends/trendexport.h"
#include "trends/trendreadout.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class RecordingControl;
class SaveFileChooser;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TrendChart;
class TrendFeed;
class TrendPane;
class TrendTable;

// The "Trends" view beside the panel: the history of every set-point and
// measured value (TrendFeed) drawn over time, one pane per unit, in the
// units the panel shows. The operator chooses the traces (and sees their
// stability figures over the visible time) in the table below the plot,
// the time window, follows the newest values or pauses, zooms on a region
// by dragging over a pane (a right click or "Zoom back" returns), reads the
// values under the pointer, exports the plot as PNG or copies it, and
// starts or stops recording to CSV. The alarms of a model with a safety
// supervisor are marked across the panes where they were raised (the feed's
// markers, drawn by each TrendPane).
//
// The window keeps the drawing; the rest is in units of its own: what is
// shown and when it is redrawn (TrendViewport), the panes' charts
// (TrendChart), the statistics table (TrendTable), the pointer's readout
// (TrendReadout), the PNG export (TrendExport) and the recording's row
// (RecordingBar, of the window's RecordingControl).
//
// It only renders what the feed keeps: nothing goes to the board. Each
// trace is cut to at most four points per pixel column (TrendMath::decimate)
// and the plot is redrawn at most ten times a second, whatever the polling
// rate (less often when a redraw is dear: it never takes more than a fifth
// of the time, and not oftener than a pixel column's worth of time, up to
// a second).
class TrendsWindow : public QWidget
{
    Q_OBJECT
public:
    using Span = TrendViewport::Span;

    // Asks for a file to write; empty when cancelled. Unset: the file dialog.
    using FileChooser = std::function<QString(const QString &, const QString &, const QString &)>;

    // recording: the one recording control, the File menu's too; its file
    // chooser is the exports' (without one the view has a chooser of its
    // own and no recording).
    TrendsWindow(TrendFeed *feed, RecordingControl *recording, QWidget *parent = nullptr);
    ~TrendsWindow() override;

    // For the exports and the recording alike.
    void setFileChooser(FileChooser chooser);
    // "C" or "F", as the View menu has it: drawn history follows at once.
    void setTemperatureSymbol(const QString &symbol);

    Span span() const;
    void setSpan(Span span);
    bool isFollowing() const;
    // Following: the window ends now and moves on. Paused: it stays.
    void setFollowing(bool following);
    bool isZoomed() const;
    // Shows the region (ms since the epoch) and pauses; zoomBack() returns
    // to the view before it.
    void zoomTo(qint64 from, qint64 to);
    void zoomBack();
    // The time shown by the last redraw.
    qint64 visibleFrom() const;
    qint64 visibleTo() const;

    int traceCount() const;
    bool isTraceShown(int trace) const;
    void setTraceShown(int trace, bool shown);
    // The unit a trace is shown in ("mA", "°F").
    QString displayedUnit(int trace) const;
    // The trace's figures over the visible time, in its displayed unit.
    TrendMath::Statistics figures(int trace) const;

    // The panes, top to bottom: one per unit of the shown traces.
    QList<TrendPane *> panes() const;
    // The values under the pointer (the readout shows the time under the
    // plot and each trace's value in the table); empty without a pointer.
    QString readout() const;
    // The values at a time, as the readout would show them.
    QString readoutAt(qint64 time) const;

    // The least time between two redraws, as the last redraw set it (ms).
    int redrawPauseMs() const;

    // The plot as shown (every pane), as Copy puts it on the clipboard.
    QImage plotImage();
    // What an export writes: a title line (model, board, time span), the
    // plot, and the figures of the shown traces under it; dark as on screen,
    // or light for reports and print.
    using Look = TrendExport::Look;
    QImage exportImage(Look look = Look::Dark);
    // The title line of an export.
    QString exportTitle() const;
    bool exportPng(const QString &path, QString *errorText = nullptr, Look look = Look::Dark);
    void copyPlot();
    // The model and where the board is, for the export's title.
    void setSource(const QString &model, const QString &board);

public slots:
    // Starts recording (asking for the file) or stops it, as File → Record does.
    void recordToCsv();
    // Asks for a file and writes the plot to it (dark, or light).
    void exportPlot();
    void exportLightPlot();
    // Draws now, rather than at the next tick.
    void redraw();

signals:
    void redrawn();
    void visibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A pane: its chart (the traces of one unit) and the view that shows it.
    struct Pane
    {
        TrendChart *chart = nullptr;
        TrendPane *view = nullptr;
    };
    struct TraceState
    {
        bool shown = true;
        TrendMath::Statistics figures;
    };

    void buildControls();
    void tracesChanged();
    void rebuildPanes();
    void fillTable();
    void scheduleRedraw();
    void samplesAdded();
    void alignPlotAreas();
    // The trace's decimated points over [from, to] in its displayed unit,
    // one list per stretch between breaks; low and high take in their range.
    QVector<QVector<QPointF>> traceParts(int trace, qint64 from, qint64 to, int columns, double *low,
                                         double *high) const;
    void drawPane(const Pane &pane, const TrendViewport::Window &window);
    void updateFigures();
    void updateControls();
    void pointerMoved(qint64 time);
    void pointerLeft();
    void showReadout();
    QVector<bool> shownTraces() const;
    double shownValue(int trace, double celsius) const;
    void exportTo(Look look);
    // The panes in the light look (true) or back in the dark one.
    void setLightPanes(bool light);

    QPointer<TrendFeed> feed;
    QPointer<RecordingControl> recording;
    SaveFileChooser *files = nullptr;
    QString temperatureSymbol;
    // Span, following, zooms, the time shown and the redraws' pace.
    TrendViewport viewport;
    TrendReadout pointer;
    QVector<TraceState> traces;
    QList<Pane> paneList;
    bool placed = false;
    QString sourceModel;
    QString sourceBoard;

    QTimer redrawTimer;
    QTimer followTimer;

    QComboBox *spanBox = nullptr;
    QPushButton *pauseButton = nullptr;
    QPushButton *zoomBackButton = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *exportLightButton = nullptr;
    QPushButton *copyButton = nullptr;
    QWidget *plotArea = nullptr;
    QVBoxLayout *paneLayout = nullptr;
    QLabel *readoutLabel = nullptr;
    TrendTable *table = nullptr;
};
