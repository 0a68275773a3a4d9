// The Trends view: first on a history the test writes (figures, panes,
// zoom, readout, decimation, export), then in the main window against the
// virtual board (menus, live values in the panel's units, recording). With
// LUMATIC_SCREENSHOT_DIR set, the view of a running board is saved there as
// trends.png (docs/screenshots is made this way).
#include "controls/theme.h"
#include "automation/automationsettings.h"
#include "automation/commandserver.h"
#include "mainwindowfixture.h"
#include "sessionfixture.h"
#include "recording/csvrecorder.h"
#include "recording/trendfeed.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "trends/recordingcontrol.h"
#include "trends/savefilechooser.h"
#include "trends/trendpane.h"
#include "trends/trendswindow.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTcpSocket>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Upper limit in milliseconds for the waits below. They end as soon as their condition holds, so a
// large value costs time just when a test fails.
constexpr int waitMs = 20000;
// Time stamps in these tests are milliseconds since the epoch. The 64-bit type keeps products such
// as 7200 * second in 64 bits, like the stamps they are subtracted from.
constexpr qint64 second = 1000;
// Built from the code point, so the sign does not depend on how the compiler reads the encoding of
// the source. The temperature trace gets this sign alone as its unit; the window adds the C or F.
const QString degree = QString(QChar(0x00B0));

// Every point drawn for a trace, over all its segments.
QVector<QPointF> drawnPoints(TrendsWindow &window, const QString &trace, int *segments = nullptr)
{
    // Walks the panes and their series in order and picks the line series by name. A trace broken
    // by a gap is drawn as several series of one name, so their points are joined here in drawing
    // order. Series without points are skipped and not counted as segments.
    QVector<QPointF> points;
    int count = 0;
    for (TrendPane *pane : window.panes()) {
        for (QAbstractSeries *series : pane->chart()->series()) {
            auto *line = qobject_cast<QLineSeries *>(series);
            if (!line || line->name() != trace || line->count() == 0)
                continue;
            ++count;
            const auto linePoints = line->points();
            for (const QPointF &point : linePoints)
                points.append(point);
        }
    }
    // Assigned, not added to: what the caller's variable held before is lost, and a trace that is
    // not drawn gives 0.
    if (segments)
        *segments = count;
    return points;
}

// Reads the first vertical axis, whose title carries the unit. A pane without such an axis gives
// an empty string, so the comparison fails with a readable message instead of an access past the
// end.
QString axisTitle(TrendPane *pane)
{
    const QList<QAbstractAxis *> axes = pane->chart()->axes(Qt::Vertical);
    return axes.isEmpty() ? QString() : axes.first()->titleText();
}

void mouse(TrendPane *pane, QEvent::Type type, Qt::MouseButton button, const QPoint &at)
{
    // The state after the event: a press holds its button, a release no longer does. A move
    // reports no held button even in the middle of a drag, so a pane has to know of the drag from
    // the press before it, not from buttons().
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    // Position and receiver are both the viewport, where a scroll area gets its mouse events.
    // sendEvent() delivers before it returns, so callers can check the effect on the next line.
    QMouseEvent event(type, at, pane->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &event);
}

// The tolerance is relative for expected values above 1 and absolute below, so an expected 0 works
// too. For 1234.5 and 1e-6 the difference may be about 0.0012, for 0.5 it may be 0.000001. That
// leaves room for values that went through a float in the history.
bool near(double value, double expected, double tolerance = 1e-6)
{
    return std::abs(value - expected) <= tolerance * std::max(1.0, std::abs(expected));
}
} // namespace

// Qt Test runs the private slots in order, with init() before and cleanup() after each test. The
// first group of tests calls makeWindow() and checks a TrendsWindow on samples with known times;
// the second works with the main window in f, mostly through connectSteadyBoard(). The helpers
// return false on failure instead of ending the test, so they have to be called inside QVERIFY.
class tst_TrendsWindow : public QObject
{
    Q_OBJECT

    // A window on a history written by the test (no board).
    SessionFixture bare;
    // These four refer to each other by plain pointers: feed and recorder to the session in bare,
    // recording to recorder, window to feed and recording. The order of declaration makes the
    // implicit destruction run from the window back to the session; cleanup() keeps the same
    // order.
    std::unique_ptr<TrendFeed> feed;
    std::unique_ptr<CsvRecorder> recorder;
    std::unique_ptr<RecordingControl> recording;
    std::unique_ptr<TrendsWindow> window;
    // Taken once in makeWindow(). Samples, markers and expected times are offsets from it and not
    // from the running clock, so the time a test takes does not shift what it expects.
    qint64 now = 0;

    // The main window and its virtual board. init() prepares it for the tests on the bare window
    // as well, but they build no main window.
    MainWindowFixture f;

    // Current (mA, one decimal), TEC temperature (°C, two) and frequency
    // (Hz, none): one sample two hours ago, then four in the last minute.
    bool makeWindow()
    {
        // The session is there because the feed and the recorder need one. It is not connected, so
        // the history holds just what the test appends.
        DeviceSession &session = bare.make();
        feed = std::make_unique<TrendFeed>(&session);
        recorder = std::make_unique<CsvRecorder>(&session);
        TrendHistory &history = feed->history();
        // The order given here is the index used later: 0 is the current, 1 the temperature, 2 the
        // frequency. The flag that is true for the temperature makes its values follow the choice
        // of °C or °F, and the last number is the count of decimals shown.
        history.reset({{QStringLiteral("0303"), QStringLiteral("Current measured"), QStringLiteral("mA"), false, 1},
                       {QStringLiteral("0503"), QStringLiteral("TEC temperature measured"), degree, true, 2},
                       {QStringLiteral("0100"), QStringLiteral("Frequency set-point"), QStringLiteral("Hz"), false, 0}});
        now = QDateTime::currentMSecsSinceEpoch();
        // Values stand in the order of the traces. At two hours old, this sample lies outside the
        // spans of a minute, ten minutes and an hour, and comes into view with Span::All.
        history.append(now - 7200 * second, {0.5f, 18.0f, 1000.0f});
        // The oldest sample of the visible minute. At 40 s old it has about 20 s left before a
        // following view of 60 s moves past it, so a test that expects four samples has to get
        // there in that time.
        history.append(now - 40 * second, {1.0f, 20.0f, 1000.0f});
        history.append(now - 30 * second, {2.0f, 22.0f, 1000.0f});
        history.append(now - 20 * second, {3.0f, 24.0f, 1000.0f});
        history.append(now - 10 * second, {4.0f, 26.0f, 1000.0f});
        recording = std::make_unique<RecordingControl>(recorder.get());
        window = std::make_unique<TrendsWindow>(feed.get(), recording.get());
        // The history was filled directly and not through the feed, so the signal is sent by hand
        // to make the window take up the traces.
        emit feed->tracesChanged();
        window->resize(900, 700);
        window->setSpan(TrendsWindow::Span::OneMinute);
        window->show();
        // The tests turn times into pixels with pointAt(), which needs panes that have been laid
        // out at their real size.
        if (!QTest::qWaitForWindowExposed(window.get(), waitMs))
            return false;
        // Drawn on request, so the figures and points are up to date on return and do not depend
        // on when the window would next draw by itself.
        window->redraw();
        return true;
    }
    // The text of one table cell, with the traces as rows. The tests use column 0 for the tick, 2
    // for the value at the pointer, 3 for the mean, 6 for peak to peak and 7 for the standard
    // deviation. An absent table or item also reads as an empty string.
    QString cell(int row, int column)
    {
        auto *table = window->findChild<QTableWidget *>(QStringLiteral("traceTable"));
        return table && table->item(row, column) ? table->item(row, column)->text() : QString();
    }
    // A steady board in the main window, connected and polled.
    bool connectSteadyBoard()
    {
        // Starts the board, gives it fixed register values, then opens the main window and
        // connects. The profile is set before the connection, so the first pass already reads
        // these values and no other value gets into the history.
        if (!f.startBoard())
            return false;
        BoardProfile profile = BoardFixture::steadyProfile();
        // Register values are whole numbers without the decimal point. 12345 is shown as 1234.5
        // mA, and the 2501 below as 25.01 °C.
        profile.registers[QStringLiteral("0300")].value = 12345;
        profile.registers[QStringLiteral("0303")].value = 7;
        profile.registers[QStringLiteral("0503")].value = 2501;
        f.board().board().setProfile(profile);
        f.make().show();
        f.click("comPortConnectButton");
        // Two samples in the history prove that polling goes on after the first pass. The feed is
        // asked for again on each try, while qWaitFor() keeps the event loop running for the link
        // to the board.
        return QTest::qWaitFor([this] { return MainWindowProbe::trendFeed(f.window())->history().size() >= 2; },
                               waitMs);
    }
    QAction *action(const char *name) { return f.child<QAction>(name); }

private slots:
    void init()
    {
        QVERIFY(f.init());
        // No pause between commands, so passes follow quickly and the waits for samples or rows
        // stay short. Set for each test anew, since screenshot() changes it.
        appSettings.setComCommandsDelay(0);
    }
    // Runs after a failed test too, when some of the pointers may be empty; reset() on an empty
    // one does nothing. Users go before what they use: the window, then the recording control, the
    // recorder, the feed and last the session.
    void cleanup()
    {
        window.reset();
        recording.reset();
        recorder.reset();
        feed.reset();
        bare.cleanup();
        f.cleanup();
    }

    void figuresOfTheVisibleTime()
    {
        QVERIFY(makeWindow());
        QCOMPARE(window->traceCount(), 3);
        // The last minute: 1 2 3 4 mA, 20 22 24 26 °C.
        TrendMath::Statistics current = window->figures(0);
        // Four, not five: the sample from two hours ago is outside the visible minute and must not
        // enter the figures.
        QCOMPARE(int(current.count), 4);
        QVERIFY(near(current.mean, 2.5));
        QVERIFY(near(current.min, 1.0));
        QVERIFY(near(current.max, 4.0));
        QVERIFY(near(current.peakToPeak, 3.0));
        // The deviation of a sample, divided by n - 1. The distances from the mean are -1.5, -0.5,
        // 0.5 and 1.5, their squares add up to 5, and 5 is divided by 3. For the temperature the
        // distances are -3, -1, 1 and 3, which gives 20 / 3.
        QVERIFY(near(current.standardDeviation, std::sqrt(5.0 / 3.0)));
        TrendMath::Statistics temperature = window->figures(1);
        QVERIFY(near(temperature.mean, 23.0));
        QVERIFY(near(temperature.standardDeviation, std::sqrt(20.0 / 3.0)));
        QCOMPARE(window->displayedUnit(1), degree + QStringLiteral("C"));
        // In the table: two decimals more than the panel shows.
        QCOMPARE(cell(0, 3), systemLocale.toString(2.5, 'f', 3));
        QCOMPARE(cell(1, 7), systemLocale.toString(std::sqrt(20.0 / 3.0), 'f', 4));
        // The frequency stays at 1000 Hz, so its peak to peak is zero. With no decimals on the
        // panel, the table shows it with two.
        QCOMPARE(cell(2, 6), systemLocale.toString(0.0, 'f', 2));

        // Fahrenheit: the history already drawn follows.
        window->setTemperatureSymbol(QStringLiteral("F"));
        QCOMPARE(window->displayedUnit(1), degree + QStringLiteral("F"));
        temperature = window->figures(1);
        // A level is scaled and shifted: 23 * 1.8 + 32 = 73.4. A difference is just scaled: the
        // span of 6 °C becomes 6 * 1.8 = 10.8, without the 32. The standard deviation is such a
        // difference too.
        QVERIFY(near(temperature.mean, 73.4));
        QVERIFY(near(temperature.min, 68.0));
        QVERIFY(near(temperature.max, 78.8));
        QVERIFY(near(temperature.peakToPeak, 10.8));
        QVERIFY(near(temperature.standardDeviation, std::sqrt(20.0 / 3.0) * 1.8));
        // The points drawn are converted as well as the figures, and the loop below relies on
        // their order from oldest to newest. 20 °C becomes 68 °F and 26 °C becomes 78.8 °F.
        const QVector<QPointF> drawn = drawnPoints(*window, QStringLiteral("TEC temperature measured"));
        QCOMPARE(drawn.size(), 4);
        const double fahrenheit[] = {68.0, 71.6, 75.2, 78.8};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(drawn.at(i).y(), fahrenheit[i], 1e-5), qPrintable(QString::number(drawn.at(i).y())));
        // Other units stay.
        QVERIFY(near(window->figures(0).mean, 2.5));
    }

    void onePanePerUnit()
    {
        QVERIFY(makeWindow());
        QList<TrendPane *> panes = window->panes();
        QCOMPARE(panes.size(), 3);
        // The panes come in the order in which their units first occur in the history.
        QCOMPARE(axisTitle(panes.at(0)), QStringLiteral("mA"));
        QCOMPARE(axisTitle(panes.at(1)), degree + QStringLiteral("C"));
        QCOMPARE(axisTitle(panes.at(2)), QStringLiteral("Hz"));

        // Unticked in the table: its pane goes; its figures stay.
        auto *table = window->findChild<QTableWidget *>(QStringLiteral("traceTable"));
        QVERIFY(table);
        // Goes through the table item, as a click on the tick box would. Further down
        // setTraceShown() goes the other way and has to set the tick. Both take effect before the
        // call returns.
        table->item(2, 0)->setCheckState(Qt::Unchecked);
        QVERIFY(!window->isTraceShown(2));
        panes = window->panes();
        QCOMPARE(panes.size(), 2);
        QVERIFY(drawnPoints(*window, QStringLiteral("Frequency set-point")).isEmpty());
        QCOMPARE(int(window->figures(2).count), 4);
        window->setTraceShown(2, true);
        QCOMPARE(table->item(2, 0)->checkState(), Qt::Checked);
        QCOMPARE(window->panes().size(), 3);

        // Two traces of one unit share a pane.
        feed->history().reset({{QStringLiteral("0300"), QStringLiteral("Current set-point"), QStringLiteral("mA"), false, 1},
                               {QStringLiteral("0303"), QStringLiteral("Current measured"), QStringLiteral("mA"), false, 1}});
        emit feed->tracesChanged();
        QCOMPARE(window->panes().size(), 1);
        QCOMPARE(window->traceCount(), 2);
    }

    void alarmsAreMarkedAcrossThePanes()
    {
        QVERIFY(makeWindow());
        // Both markers are added after the window was drawn, so a redraw is asked for below before
        // the panes are read.
        feed->addMarker(now - 15 * second, QStringLiteral("Overheat is lit"));
        feed->addMarker(now - 3600 * second, QStringLiteral("board silent"));
        window->redraw();
        const QList<TrendPane *> panes = window->panes();
        QVERIFY(!panes.isEmpty());
        for (TrendPane *pane : panes) {
            // The minute shown holds the one; the hour-old one is off it.
            const QVector<TrendFeed::Marker> shown = pane->markersShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().text, QStringLiteral("Overheat is lit"));
            // Drawn: a red line where its time stands.
            // Red where nothing else is: a dashed line, smoothed or not.
            const QImage image = pane->grab().toImage();
            // pointAt() gives widget coordinates, used here as a column of the grabbed image. The
            // two are the same at a device pixel ratio of 1.
            const int x = pane->pointAt(now - 15 * second).x();
            int red = 0;
            for (int y = 0; y < image.height(); ++y) {
                // The neighbouring columns are searched too, because a smoothed line may spread
                // over them or land one pixel beside the rounded position. The clamp keeps the
                // column inside the image at its edges.
                for (int dx = -1; dx <= 1; ++dx) {
                    const QColor c = image.pixelColor(std::clamp(x + dx, 0, image.width() - 1), y);
                    // Red has to be bright and more than twice as strong as green and as blue. A
                    // pixel of 220, 60, 60 counts; a grey of 200, 200, 200 does not, since 200 is
                    // not more than 400.
                    red += c.red() > 100 && c.red() > 2 * c.green() && c.red() > 2 * c.blue() ? 1 : 0;
                }
            }
            QVERIFY2(red > 10, qPrintable(QString::number(red)));
        }
    }

    void zoomPauseAndWindow()
    {
        QVERIFY(makeWindow());
        QVERIFY(window->isFollowing());
        QVERIFY(!window->isZoomed());
        // The view follows the clock, so its end is at or after the moment the samples were
        // written. The exact end is not known here; the length of 60 s is.
        QVERIFY(window->visibleTo() >= now);
        QCOMPARE(window->visibleTo() - window->visibleFrom(), 60 * second);

        // Zooming stops following, so from here on both ends of the view are exact and can be
        // compared without tolerance.
        window->zoomTo(now - 35 * second, now - 15 * second);
        QVERIFY(window->isZoomed());
        QVERIFY(!window->isFollowing());
        QCOMPARE(window->visibleFrom(), now - 35 * second);
        QCOMPARE(window->visibleTo(), now - 15 * second);
        // 2 and 3 mA.
        const TrendMath::Statistics zoomed = window->figures(0);
        QCOMPARE(int(zoomed.count), 2);
        QVERIFY(near(zoomed.mean, 2.5));
        QVERIFY(near(zoomed.peakToPeak, 1.0));
        // Two values, 0.5 to each side of their mean: 0.25 + 0.25 = 0.5, divided by n - 1 = 1.
        QVERIFY(near(zoomed.standardDeviation, std::sqrt(0.5)));
        // A zoom within the zoom, holding just the sample at -30 s. Each step back undoes one
        // level: first to the earlier range, then to the full view, which takes up following
        // again.
        window->zoomTo(now - 32 * second, now - 28 * second);
        QCOMPARE(int(window->figures(0).count), 1);
        window->zoomBack();
        QCOMPARE(window->visibleFrom(), now - 35 * second);
        window->zoomBack();
        QVERIFY(!window->isZoomed());
        QVERIFY(window->isFollowing());

        // Paused, new values do not move the view; following, they show.
        window->setFollowing(false);
        const qint64 from = window->visibleFrom();
        const qint64 to = window->visibleTo();
        // The new sample has to lie after the end of the paused view. Without this wait its time
        // could still fall inside the range shown and it would rightly be counted.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > to, waitMs);
        feed->history().append(QDateTime::currentMSecsSinceEpoch(), {9.0f, 30.0f, 1000.0f});
        emit feed->samplesAdded();
        window->redraw();
        QCOMPARE(window->visibleFrom(), from);
        QCOMPARE(window->visibleTo(), to);
        QCOMPARE(int(window->figures(0).count), 4);
        window->setFollowing(true);
        // No redraw is asked for: following again moves the view to the present at once. The new
        // sample joins the four older ones and raises the maximum to 9.
        QCOMPARE(int(window->figures(0).count), 5);
        QVERIFY(near(window->figures(0).max, 9.0));

        // The time window: ten minutes, and everything.
        window->setSpan(TrendsWindow::Span::TenMinutes);
        QCOMPARE(window->visibleTo() - window->visibleFrom(), 600 * second);
        // Ten minutes still leave out the sample from two hours ago. With Span::All the view
        // starts exactly at that sample, and the count goes from five to six.
        QCOMPARE(int(window->figures(0).count), 5);
        window->setSpan(TrendsWindow::Span::All);
        QCOMPARE(window->visibleFrom(), now - 7200 * second);
        QCOMPARE(int(window->figures(0).count), 6);
        // Paused, a shorter window ends where the view ends.
        window->setFollowing(false);
        const qint64 end = window->visibleTo();
        window->setSpan(TrendsWindow::Span::OneHour);
        QCOMPARE(window->visibleTo(), end);
        QCOMPARE(window->visibleFrom(), end - 3600 * second);
    }

    void draggingZoomsAndThePointerReads()
    {
        QVERIFY(makeWindow());
        TrendPane *pane = window->panes().first();
        const QPoint left = pane->pointAt(now - 35 * second);
        const QPoint right = pane->pointAt(now - 15 * second);
        // Two pixels' worth of time.
        const qint64 pixel = 2 * 20 * second / qMax(1, right.x() - left.x()) + 1;

        mouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, left);
        mouse(pane, QEvent::MouseMove, Qt::LeftButton, right);
        mouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, right);
        QVERIFY(window->isZoomed());
        QVERIFY2(qAbs(window->visibleFrom() - (now - 35 * second)) <= pixel, qPrintable(QString::number(window->visibleFrom() - now)));
        QVERIFY2(qAbs(window->visibleTo() - (now - 15 * second)) <= pixel, qPrintable(QString::number(window->visibleTo() - now)));
        // The samples at -30 s and -20 s lie 5 s inside the dragged range, so rounding to pixels
        // cannot change the count.
        QCOMPARE(int(window->figures(0).count), 2);

        // A click without a drag zooms nowhere; a right click goes back.
        const QPoint middle = pane->pointAt(now - 25 * second);
        mouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, middle);
        mouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, middle);
        QVERIFY(window->isZoomed());
        QCOMPARE(int(window->figures(0).count), 2);
        mouse(pane, QEvent::MouseButtonPress, Qt::RightButton, middle);
        mouse(pane, QEvent::MouseButtonRelease, Qt::RightButton, middle);
        QVERIFY(!window->isZoomed());
        QVERIFY(window->isFollowing());

        // The values of the sample nearest to the pointer, in every pane's unit.
        mouse(pane, QEvent::MouseMove, Qt::NoButton, window->panes().at(1)->pointAt(now - 21 * second));
        // The time is written in the C locale and the values in the system's, as in the window.
        // Each value has the decimals of its trace: one for mA, two for °C, none for Hz.
        const QString expected =
            QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(now - 20 * second), QStringLiteral("HH:mm:ss.zzz"))
            + QStringLiteral("   Current measured: ") + systemLocale.toString(3.0, 'f', 1)
            + QStringLiteral(" mA   TEC temperature measured: ") + systemLocale.toString(24.0, 'f', 2) + QLatin1Char(' ')
            + degree + QStringLiteral("C   Frequency set-point: ") + systemLocale.toString(1000.0, 'f', 0)
            + QStringLiteral(" Hz");
        QCOMPARE(window->readout(), expected);
        // On screen: the time under the plot, the values in the table.
        QCOMPARE(TestSupport::child<QLabel>(*window, "readoutLabel")->text(),
                 QStringLiteral("At the pointer: ")
                     + QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(now - 20 * second), QStringLiteral("HH:mm:ss.zzz")));
        QCOMPARE(cell(0, 2), systemLocale.toString(3.0, 'f', 1));
        QCOMPARE(cell(1, 2), systemLocale.toString(24.0, 'f', 2));
        window->setTemperatureSymbol(QStringLiteral("F"));
        // Changing the unit rewrites the readout at once, with no new movement of the pointer. 24
        // * 1.8 + 32 = 75.2, and °F is shown with one decimal more than °C.
        QCOMPARE(cell(1, 2), systemLocale.toString(75.2, 'f', 3));
        QVERIFY2(window->readout().contains(QStringLiteral("TEC temperature measured: ") + systemLocale.toString(75.2, 'f', 3)
                                            + QLatin1Char(' ') + degree + QLatin1Char('F')),
                 qPrintable(window->readout()));
        // Sent to the pane itself and not to its viewport, unlike the mouse events above. Leaving
        // has to clear the readout, the label and the value column together.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pane, &leave);
        QVERIFY(window->readout().isEmpty());
        QVERIFY(TestSupport::child<QLabel>(*window, "readoutLabel")->text().isEmpty());
        QVERIFY(cell(0, 2).isEmpty());
    }

    void drawsAFewPointsPerPixelColumn()
    {
        QVERIFY(makeWindow());
        // An hour of samples every 50 ms, a sawtooth of 0..99, and a break.
        TrendHistory &history = feed->history();
        history.clear();
        // 72000 steps of 50 ms are exactly one hour, so the samples fill the span chosen below.
        // The sawtooth repeats after 100 steps, which is 5 s. Step 36000, half way, is a gap
        // instead of a sample.
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3600 * second;
        for (int i = 0; i < 72000; ++i) {
            if (i == 36000)
                history.appendGap(start + i * 50);
            else
                history.append(start + i * 50, {float(i % 100), 25.0f, 1000.0f});
        }
        window->setSpan(TrendsWindow::Span::OneHour);
        // Once the panes have settled (a pane that changes its size is
        // drawn again), at most four points a pixel column.
        const auto columns = [this] { return std::max(100, int(window->panes().first()->chart()->plotArea().width())); };
        // At 800 columns this allows 3204 points for the 71999 samples. The extra 4 leave room for
        // one more column.
        QTRY_VERIFY2_WITH_TIMEOUT(drawnPoints(*window, QStringLiteral("Current measured")).size() <= 4 * columns() + 4,
                                  qPrintable(QStringLiteral("%1 points, %2 columns")
                                                 .arg(drawnPoints(*window, QStringLiteral("Current measured")).size())
                                                 .arg(columns())),
                                  waitMs);
        int segments = 0;
        const QVector<QPointF> drawn = drawnPoints(*window, QStringLiteral("Current measured"), &segments);
        // The lower bound: thinning must not go below one point a column either. The gap has to
        // survive it too, as two segments.
        QVERIFY(drawn.size() >= columns());
        QCOMPARE(segments, 2);
        // Every column still shows the whole swing.
        double low = 100, high = -1;
        for (const QPointF &p : drawn) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        QCOMPARE(low, 0.0);
        QCOMPARE(high, 99.0);
    }

    void exportsAndCopiesThePlot()
    {
        QVERIFY(makeWindow());
        const QImage image = window->plotImage();
        QVERIFY(!image.isNull());
        // The image covers the widget that holds the panes, without the table or the buttons. The
        // clipboard gets this same size further down, while the exported file is larger.
        QCOMPARE(image.size(), window->findChild<QWidget *>(QStringLiteral("plotArea"))->size());

        QString error;
        QVERIFY2(window->exportPng(QDir::current().filePath(QStringLiteral("plot.png")), &error), qPrintable(error));
        QImage written(QStringLiteral("plot.png"));
        // The plot with a title line above and the figures below it.
        const QSize exported = window->exportImage().size();
        QCOMPARE(written.size(), exported);
        QVERIFY(exported.height() > image.height());
        QVERIFY(exported.width() >= image.width());
        // Through the button: a name without a suffix gets ".png".
        QString caption;
        // Stands in for the file dialog, which would block the test. It answers only if the name
        // suggested starts with "trends-"; otherwise the empty answer counts as cancelled, no
        // chosen.png is written and the check on its size fails.
        window->setFileChooser([&caption](const QString &title, const QString &, const QString &suggested) {
            caption = title;
            return QFileInfo(suggested).fileName().startsWith(QStringLiteral("trends-")) ? QStringLiteral("chosen")
                                                                                          : QString();
        });
        TestSupport::child<QPushButton>(*window, "exportButton")->click();
        QVERIFY(QImage(QStringLiteral("chosen.png")).size() == exported);

        TestSupport::child<QPushButton>(*window, "copyButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), image.size());
    }

    void exportHasTitleFiguresAndALightLook()
    {
        QVERIFY(makeWindow());
        window->setSource(QStringLiteral("LDD-1500 TEC"), QStringLiteral("/dev/ttyUSB0"));
        window->redraw();
        const QLocale c = QLocale::c();
        // Taken after the redraw and before the title is asked for, so that the title and these
        // two times describe the same view.
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(window->visibleFrom());
        const QDateTime to = QDateTime::fromMSecsSinceEpoch(window->visibleTo());
        QCOMPARE(window->exportTitle(),
                 QStringLiteral("Ostrel Lumatic trends: LDD-1500 TEC on /dev/ttyUSB0, %1 to %2")
                     .arg(c.toString(from, QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                          c.toString(to, from.date() == to.date() ? QStringLiteral("HH:mm:ss")
                                                                  : QStringLiteral("dd.MM.yyyy HH:mm:ss"))));

        const QImage plot = window->plotImage();
        const QImage dark = window->exportImage(TrendsWindow::Look::Dark);
        const QImage light = window->exportImage(TrendsWindow::Look::Light);
        QCOMPARE(light.size(), dark.size());
        // Title, plot, then a header and one line per shown trace (three).
        const int line = window->fontMetrics().height() + 4;
        // A lower bound, not the exact height: the title, the header and the three traces make
        // five lines, and they have to add at least four of these heights.
        QVERIFY(dark.height() >= plot.height() + 4 * line);
        // The light one is light where the dark one is dark: the corners,
        // and the middle of the plot.
        const auto lightness = [](const QImage &image, QPoint at) { return QColor(image.pixel(at)).lightness(); };
        for (const QPoint &at : {QPoint(1, 1), QPoint(dark.width() - 2, dark.height() - 2),
                                 QPoint(dark.width() / 2, dark.height() / 2)}) {
            QVERIFY2(lightness(dark, at) < 100, qPrintable(QStringLiteral("dark at %1,%2").arg(at.x()).arg(at.y())));
            QVERIFY2(lightness(light, at) > 200, qPrintable(QStringLiteral("light at %1,%2").arg(at.x()).arg(at.y())));
        }
        // The table under the plot is drawn: text, not plain background.
        int inked = 0;
        // The lowest three lines of the dark export, where the rows of the table stand. The
        // background there is dark, so pixels above 150 come from the text.
        for (int y = dark.height() - 3 * line; y < dark.height(); ++y) {
            for (int x = 0; x < dark.width(); ++x) {
                if (lightness(dark, QPoint(x, y)) > 150)
                    ++inked;
            }
        }
        QVERIFY2(inked > 300, qPrintable(QString::number(inked)));
        // On screen the plot stays dark after a light export.
        const QImage after = window->plotImage();
        QCOMPARE(after.size(), plot.size());
        QVERIFY(lightness(after, QPoint(after.width() / 2, after.height() / 2)) < 100);
        // Through its button.
        window->setFileChooser([](const QString &, const QString &, const QString &) { return QStringLiteral("report"); });
        TestSupport::child<QPushButton>(*window, "exportLightButton")->click();
        QCOMPARE(QImage(QStringLiteral("report.png")).size(), light.size());
    }

    void hoveringKeepsTheTableInPlace()
    {
        QVERIFY(makeWindow());
        // As narrow as it goes, where a wider column would need more room.
        window->resize(window->minimumSizeHint().width(), window->height());
        auto *table = window->findChild<QTableWidget *>(QStringLiteral("traceTable"));
        QTRY_VERIFY_WITH_TIMEOUT(table->isVisible(), waitMs);
        // Lets pending layout work finish before the positions are stored. A late layout would
        // otherwise look like a change caused by hovering.
        QCoreApplication::processEvents();
        const QRect before = table->geometry();
        const int last = table->rowCount() - 1;
        const QRect lastRow = table->visualItemRect(table->item(last, 0));
        const bool barBefore = table->horizontalScrollBar()->isVisible();
        const QRect readoutBefore = TestSupport::child<QLabel>(*window, "readoutLabel")->geometry();
        TrendPane *pane = window->panes().first();
        mouse(pane, QEvent::MouseMove, Qt::NoButton, pane->pointAt(now - 20 * second));
        QVERIFY(!TestSupport::child<QLabel>(*window, "readoutLabel")->text().isEmpty());
        QVERIFY(!cell(0, 2).isEmpty());
        QCoreApplication::processEvents();
        // Posted events are handled first, then the layout is worked out by force, then the events
        // that this causes are handled. A change of size set off by the new texts would have shown
        // by now.
        window->layout()->activate();
        QCoreApplication::processEvents();
        QCOMPARE(table->geometry(), before);
        QCOMPARE(table->visualItemRect(table->item(last, 0)), lastRow);
        QCOMPARE(table->horizontalScrollBar()->isVisible(), barBefore);
        QCOMPARE(TestSupport::child<QLabel>(*window, "readoutLabel")->geometry(), readoutBefore);
    }

    void opensInsideTheScreenAndKeepsItsPlace()
    {
        f.make().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window(), waitMs));
        action("actionTrends")->trigger();
        TrendsWindow *trends = MainWindowProbe::trendsWindow(f.window());
        QVERIFY(QTest::qWaitForWindowExposed(trends, waitMs));
        // Its own 1100 x 900 would not fit this screen.
        const QRect screen = trends->screen()->availableGeometry();
        // A condition of the test itself: on a screen with room for 1100 x 900 the next check
        // would prove nothing, so the test fails instead of passing for no reason.
        QVERIFY2(screen.width() < 1100 || screen.height() < 900, "the screen is large enough: nothing to fit");
        QVERIFY2(screen.contains(trends->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(trends->width()).arg(trends->height())));

        // Moved and resized, closed with the program: the next start opens
        // it there again.
        trends->resize(600, 450);
        trends->move(screen.topLeft() + QPoint(30, 40));
        // A window system may carry out a move later than the call, so the position is waited for
        // before it is stored as the place to come back to.
        QTRY_COMPARE_WITH_TIMEOUT(trends->pos(), screen.topLeft() + QPoint(30, 40), waitMs);
        // pos() includes the window frame and size() does not. The pair is formed the same way
        // after the restart, so the two rectangles can be compared.
        const QRect placed(trends->pos(), trends->size());
        QVERIFY(f.window().close());
        f.make().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window(), waitMs));
        action("actionTrends")->trigger();
        // Fetched again: the earlier pointer belongs to the main window that was closed.
        trends = MainWindowProbe::trendsWindow(f.window());
        QVERIFY(QTest::qWaitForWindowExposed(trends, waitMs));
        QCOMPARE(QRect(trends->pos(), trends->size()), placed);
    }

    void recordButtonStartsAndStops()
    {
        QVERIFY(makeWindow());
        auto *button = TestSupport::child<QPushButton>(*window, "recordButton");
        auto *label = TestSupport::child<QLabel>(*window, "recordingLabel");
        QCOMPARE(button->text(), QStringLiteral("Record to CSV…"));
        // Answers only a request for CSV files. The name comes without a suffix, so the check on
        // the path also shows that ".csv" is added and that the name is taken relative to the
        // current directory.
        window->setFileChooser([](const QString &, const QString &filter, const QString &) {
            return filter.contains(QStringLiteral("*.csv")) ? QStringLiteral("recorded") : QString();
        });
        button->click();
        QVERIFY(recorder->isRecording());
        QCOMPARE(recorder->filePath(), QDir::current().absoluteFilePath(QStringLiteral("recorded.csv")));
        QCOMPARE(button->text(), QStringLiteral("Stop recording"));
        QVERIFY2(label->text().contains(QStringLiteral("recorded.csv")), qPrintable(label->text()));
        button->click();
        QVERIFY(!recorder->isRecording());
        QCOMPARE(button->text(), QStringLiteral("Record to CSV…"));

        // With the raw values: their columns follow the values once a
        // description is loaded; the choice is fixed while recording.
        auto *raw = TestSupport::child<QCheckBox>(*window, "rawColumnsBox");
        raw->setChecked(true);
        button->click();
        QVERIFY(recorder->isRecording());
        QVERIFY(!raw->isEnabled());
        button->click();
        QVERIFY(raw->isEnabled());

        // Cancelled: nothing starts.
        window->setFileChooser([](const QString &, const QString &, const QString &) { return QString(); });
        button->click();
        QVERIFY(!recorder->isRecording());
    }

    // ---- In the main window, against the board ----

    void entriesAddedToTheMenus()
    {
        MainWindow &w = f.make();
        const QList<QAction *> view = f.child<QMenu>("menuView")->actions();
        // The count is checked first, so the positions read below exist.
        QCOMPARE(view.size(), 5);
        QCOMPARE(view.mid(0, 3), (QList<QAction *>{action("actionTemperature_in_C"), action("actionTemperature_in_F"),
                                                   action("actionCompact_view")}));
        QVERIFY(view.at(3)->isSeparator());
        QCOMPARE(view.at(4), action("actionTrends"));
        QCOMPARE(view.at(4)->text(), QStringLiteral("Trends"));

        // After the form's entries and separator, before the recent files.
        const QList<QAction *> file = f.child<QMenu>("menuFile")->actions();
        QCOMPARE(file.mid(0, 4), (QList<QAction *>{action("actionLoad_settings"), action("actionSave_settings"),
                                                   action("actionKeep_checkboxes"), action("actionExit")}));
        QVERIFY(file.at(4)->isSeparator());
        QCOMPARE(file.at(5), action("actionRecord_to_CSV"));
        QCOMPARE(file.at(5)->text(), QStringLiteral("Record to CSV…"));
        // The recipes' entries follow it.
        QCOMPARE(file.at(6), action("actionRun_recipe"));
        QCOMPARE(file.at(7)->menu(), f.child<QMenu>("menuRecent_recipes"));
        QVERIFY(file.at(8)->isSeparator());
        QCOMPARE(file.size(), 9);

        // The view opens beside the panel and its entry follows it.
        w.show();
        // The view is built when it is first asked for. Closing it later just hides it: the check
        // further down expects the same object when the entry is triggered again.
        QVERIFY(!MainWindowProbe::trendsWindow(w));
        action("actionTrends")->trigger();
        TrendsWindow *trends = MainWindowProbe::trendsWindow(w);
        QVERIFY(trends);
        QVERIFY(trends->isVisible());
        QCOMPARE(trends->windowTitle(), QStringLiteral("Trends"));
        QVERIFY(action("actionTrends")->isChecked());
        trends->close();
        QVERIFY(!action("actionTrends")->isChecked());
        action("actionTrends")->trigger();
        QCOMPARE(MainWindowProbe::trendsWindow(w), trends);
        QVERIFY(trends->isVisible());
    }

    void liveValuesInThePanelsUnits()
    {
        QVERIFY(connectSteadyBoard());
        MainWindow &w = f.window();
        action("actionTrends")->trigger();
        TrendsWindow *trends = MainWindowProbe::trendsWindow(w);
        QVERIFY(trends);
        // Counts from here on, so the wait below needs a drawing that happens after the view was
        // opened, not the one made on opening.
        QSignalSpy redrawn(trends, &TrendsWindow::redrawn);
        QVERIFY(redrawn.isValid());
        QStringList names;
        for (const TrendHistory::Trace &trace : MainWindowProbe::trendFeed(w)->history().traces())
            names << trace.name;
        // The order of these names is the index of the traces. The measured TEC temperature is
        // last, which is why figures(5) is used at the end.
        QCOMPARE(names, (QStringList{QStringLiteral("Frequency set-point"), QStringLiteral("Duration set-point"), QStringLiteral("Current set-point"),
                                     QStringLiteral("Current measured"), QStringLiteral("TEC temperature set-point"), QStringLiteral("TEC temperature measured")}));
        QStringList units;
        for (TrendPane *pane : trends->panes())
            units << axisTitle(pane);
        // Six traces but four panes: the two currents share one, and so do the two temperatures.
        QCOMPARE(units, (QStringList{QStringLiteral("Hz"), QStringLiteral("us"), QStringLiteral("mA"), degree + QStringLiteral("C")}));

        // New passes reach the plot without being asked.
        QVERIFY(redrawn.wait(waitMs));
        QVector<QPointF> drawn = drawnPoints(*trends, QStringLiteral("TEC temperature measured"));
        QVERIFY(!drawn.isEmpty());
        for (const QPointF &p : drawn)
            QVERIFY(near(p.y(), 25.01, 1e-6));
        for (const QPointF &p : drawnPoints(*trends, QStringLiteral("Current set-point")))
            QVERIFY(near(p.y(), 1234.5, 1e-6));

        // °F in the View menu: the panes and what is drawn already.
        action("actionTemperature_in_F")->trigger();
        QCOMPARE(axisTitle(trends->panes().last()), degree + QStringLiteral("F"));
        drawn = drawnPoints(*trends, QStringLiteral("TEC temperature measured"));
        QVERIFY(!drawn.isEmpty());
        for (const QPointF &p : drawn)
            QVERIFY(near(p.y(), 77.018, 1e-6));
        QVERIFY(near(trends->figures(5).mean, 77.018, 1e-6));
    }

    void recordingFromTheFileMenuSendsNothing()
    {
        QVERIFY(connectSteadyBoard());
        MainWindow &w = f.window();
        action("actionTrends")->trigger();
        TrendsWindow *trends = MainWindowProbe::trendsWindow(w);
        // Set on the view, yet used by the entry in the File menu: both ask for the file through
        // the same recording control.
        trends->setFileChooser([](const QString &, const QString &, const QString &) {
            return QDir::current().filePath(QStringLiteral("menu.csv"));
        });
        TestSupport::child<QCheckBox>(*trends, "rawColumnsBox")->setChecked(true);
        CsvRecorder *recorder = MainWindowProbe::recorder(w);
        QAction *record = action("actionRecord_to_CSV");
        record->trigger();
        QVERIFY(recorder->isRecording());
        QCOMPARE(record->text(), QStringLiteral("Stop recording"));
        QCOMPARE(TestSupport::child<QPushButton>(*trends, "recordButton")->text(), QStringLiteral("Stop recording"));
        QVERIFY(QTest::qWaitFor([recorder] { return recorder->rowsWritten() >= 3; }, waitMs));
        record->trigger();
        QVERIFY(!recorder->isRecording());
        QCOMPARE(record->text(), QStringLiteral("Record to CSV…"));
        QFile file(QStringLiteral("menu.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recorded = file.readAll();
        // Each row ends with CR LF and the header takes one more line, so the count is the rows
        // written plus one. It is checked after the stop, when the file is complete.
        QCOMPARE(recorded.count("\r\n"), 1 + int(recorder->rowsWritten()));
        // Values and raw values of the steady board.
        const QList<QByteArray> lines = recorded.split('\n');
        // Trimming removes the CR that the split at LF leaves. Columns are then found by their
        // title and not by position, so other columns may come or go.
        const QList<QByteArray> header = lines.at(0).trimmed().split(',');
        const QList<QByteArray> row = lines.at(1).trimmed().split(',');
        QCOMPARE(row.at(header.indexOf("0503 TEC temperature measured (" + degree.toUtf8() + "C)")), QByteArray("25.01"));
        // The raw value in hexadecimal: 0x09C5 is 9 * 256 + 12 * 16 + 5 = 2501, the number set in
        // the profile and shown as 25.01 in the other column.
        QCOMPARE(row.at(header.indexOf("0503 raw")), QByteArray("0x09C5"));

        // The board heard the identification and reads of the described
        // registers, nothing else.
        const QStringList requests = f.board().requestTexts();
        // The identification has to come first and exactly once. Of each later request the letter
        // J is checked and the rest has to be a code from the device description, so a write or a
        // stray address would show up here.
        QCOMPARE(requests.first(), QStringLiteral("J0702"));
        QCOMPARE(requests.count(QStringLiteral("J0702")), 1);
        const QStringList codes = f.device().commands.keys();
        for (const QString &request : requests.mid(1))
            QVERIFY2(request.startsWith(QLatin1Char('J')) && codes.contains(request.mid(1)), qPrintable(request));
    }

    // File -> Record asks for the file itself: the Trends view is not built
    // for it. Opened later, the view shows that recording, with the same
    // choice of raw values, and stops it.
    void fileMenuRecordsWithoutTheTrendsView()
    {
        QVERIFY(connectSteadyBoard());
        MainWindow &w = f.window();
        // The control belongs to the main window and exists without the view. Chooser and raw
        // columns are therefore set on it, and the view takes them over when it is built.
        RecordingControl *control = MainWindowProbe::recordingControl(w);
        QString caption;
        control->files()->setChooser([&caption](const QString &title, const QString &filter, const QString &suggested) {
            caption = title;
            // Checks the filter and the suggested name. An unexpected request gets the empty
            // answer, which counts as cancelled, and the check for a running recording below
            // fails.
            return filter.contains(QStringLiteral("*.csv")) && QFileInfo(suggested).fileName().startsWith(QStringLiteral("lumatic-"))
                       ? QDir::current().filePath(QStringLiteral("without-view"))
                       : QString();
        });
        control->setRawColumns(true);
        QAction *record = action("actionRecord_to_CSV");
        record->trigger();
        QVERIFY(!MainWindowProbe::trendsWindow(w));
        QCOMPARE(caption, QStringLiteral("Record to CSV"));
        CsvRecorder *recorder = MainWindowProbe::recorder(w);
        QVERIFY(recorder->isRecording());
        QCOMPARE(recorder->filePath(), QDir::current().absoluteFilePath(QStringLiteral("without-view.csv")));
        QCOMPARE(record->text(), QStringLiteral("Stop recording"));
        QVERIFY(QTest::qWaitFor([recorder] { return recorder->rowsWritten() >= 1; }, waitMs));

        // The view is built while the recording runs, so it has to read the present state: the
        // signal that announced the start was sent before it existed.
        action("actionTrends")->trigger();
        TrendsWindow *trends = MainWindowProbe::trendsWindow(w);
        QVERIFY(trends);
        auto *button = TestSupport::child<QPushButton>(*trends, "recordButton");
        auto *raw = TestSupport::child<QCheckBox>(*trends, "rawColumnsBox");
        QCOMPARE(button->text(), QStringLiteral("Stop recording"));
        QVERIFY(raw->isChecked());
        QVERIFY(!raw->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::child<QLabel>(*trends, "recordingLabel")->text().startsWith(QStringLiteral("Recording to ")), waitMs);
        button->click();
        QVERIFY(!recorder->isRecording());
        QCOMPARE(record->text(), QStringLiteral("Record to CSV…"));
        QVERIFY(raw->isEnabled());
        QVERIFY(TestSupport::child<QLabel>(*trends, "recordingLabel")->text().startsWith(QStringLiteral("Recorded ")));
        // Its raw columns: the choice made before the view existed.
        QFile file(QStringLiteral("without-view.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readLine().contains(" raw"));
    }

    // The panel and the command interface drive one recording: started by
    // either, it shows in both and either stops it.
    void recordingIsSharedWithTheCommandInterface()
    {
        QVERIFY(connectSteadyBoard());
        MainWindow &w = f.window();
        // Any free port: another program may hold the default one.
        appSettings.store().setValue(QLatin1String(AutomationSettings::portKey), 0);
        action("actionCommand_server")->trigger();
        CommandServer *server = w.commandServer();
        QVERIFY(server->isListening());
        action("actionTrends")->trigger();
        TrendsWindow *trends = MainWindowProbe::trendsWindow(w);
        auto *button = TestSupport::child<QPushButton>(*trends, "recordButton");
        QAction *record = action("actionRecord_to_CSV");
        CsvRecorder *recorder = MainWindowProbe::recorder(w);
        QCOMPARE(server->instrument()->recorder(), recorder);

        QTcpSocket script;
        script.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(script.waitForConnected(waitMs));
        const auto query = [&script](const QByteArray &line) {
            script.write(line + '\n');
            // A blocking wait on the socket would stop the event loop that the server and the
            // panel need in this same process. qWaitFor() keeps it running until a whole line has
            // arrived. With no answer in time a fixed text comes back, so the comparison fails
            // readably.
            return QTest::qWaitFor([&script] { return script.canReadLine(); }, waitMs) ? script.readLine().trimmed()
                                                                                       : QByteArray("(no reply)");
        };

        // Started by a script: the panel shows it and stops it.
        QCOMPARE(query("REC:STAR \"script.csv\";:REC?"), QByteArray("1"));
        QVERIFY(recorder->isRecording());
        QCOMPARE(recorder->filePath(), QDir::current().absoluteFilePath(QStringLiteral("script.csv")));
        QCOMPARE(record->text(), QStringLiteral("Stop recording"));
        QCOMPARE(button->text(), QStringLiteral("Stop recording"));
        QVERIFY(QTest::qWaitFor([recorder] { return recorder->rowsWritten() >= 2; }, waitMs));
        const QString label = TestSupport::child<QLabel>(*trends, "recordingLabel")->text();
        QVERIFY2(label.contains(QStringLiteral("script.csv")), qPrintable(label));
        record->trigger();
        QVERIFY(!recorder->isRecording());
        QCOMPARE(query("REC?"), QByteArray("0"));
        QCOMPARE(button->text(), QStringLiteral("Record to CSV…"));

        // Started in the Trends view: the script sees it and stops it.
        trends->setFileChooser([](const QString &, const QString &, const QString &) {
            return QDir::current().filePath(QStringLiteral("panel.csv"));
        });
        button->click();
        QCOMPARE(query("REC?"), QByteArray("1"));
        QVERIFY(QTest::qWaitFor([recorder] { return recorder->rowsWritten() >= 1; }, waitMs));
        QCOMPARE(query("REC:STOP;:REC?"), QByteArray("0"));
        QVERIFY(!recorder->isRecording());
        QCOMPARE(button->text(), QStringLiteral("Record to CSV…"));
        QCOMPARE(record->text(), QStringLiteral("Record to CSV…"));
        // None of the commands sent above may have left an error behind, even where the query
        // after it gave the expected answer.
        QCOMPARE(query("SYST:ERR?"), QByteArray("0,\"No error\""));

        // Both files hold their header and rows.
        for (const QString &name : {QStringLiteral("script.csv"), QStringLiteral("panel.csv")}) {
            QFile file(name);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            // Two line ends are the header and at least one row.
            QVERIFY2(file.readAll().count("\r\n") >= 2, qPrintable(name));
        }
    }

    void screenshot()
    {
        const QByteArray dir = qgetenv("LUMATIC_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMATIC_SCREENSHOT_DIR is not set");
        // Replaces the 0 set by init(), so the passes are spread over more time in the picture.
        appSettings.setComCommandsDelay(50);
        QVERIFY(f.startBoard());
        MainWindow &w = f.make();
        w.show();
        f.click("comPortConnectButton");
        DeviceSession &session = f.session();
        QTRY_VERIFY_WITH_TIMEOUT(session.isLinkActive() && session.isConfigLoaded(), waitMs);
        action("actionTrends")->trigger();
        TrendsWindow *trends = MainWindowProbe::trendsWindow(w);
        trends->resize(1100, 900);
        trends->setSpan(TrendsWindow::Span::OneMinute);
        const TrendHistory &history = MainWindowProbe::trendFeed(w)->history();
        // n is the total number of samples in the history, not a number of further ones: the calls
        // below with 8, 20, 34 and 56 wait for 12, 14 and 22 more in turn. The limit is longer
        // than waitMs because dozens of passes are waited for at the slower pace.
        const auto passes = [&history](std::size_t n) {
            return QTest::qWaitFor([&] { return history.size() >= n; }, 120000);
        };
        // TEC on, then the laser; later a new temperature and current.
        QVERIFY(passes(8));
        QVERIFY(session.switchTec(true));
        QVERIFY(passes(20));
        QVERIFY(session.switchLaser(true));
        QVERIFY(passes(34));
        QCOMPARE(session.setParameter(QStringLiteral("TEC temperature"), 28.0).status,
                 DeviceSession::SetPointResult::Status::Sent);
        QCOMPARE(session.setParameter(QStringLiteral("Current"), 800.0).status,
                 DeviceSession::SetPointResult::Status::Sent);
        QVERIFY(passes(56));
        trends->redraw();
        TrendPane *pane = trends->panes().last();
        // The pointer is placed on the eighth sample from the end, so the picture shows the
        // readout in use. The history holds at least 56 samples by now, so the index is valid.
        mouse(pane, QEvent::MouseMove, Qt::NoButton, pane->pointAt(history.times()[history.size() - 8]));
        const QString file = QString::fromLocal8Bit(dir) + QStringLiteral("/trends.png");
        QVERIFY2(trends->grab().save(file), qPrintable(file));
        // Set after the first picture is saved; it gives the exported title a fixed device and
        // port.
        trends->setSource(QStringLiteral("LDD-1500 TEC"), QStringLiteral("/dev/ttyUSB0"));
        const QString light = QString::fromLocal8Bit(dir) + QStringLiteral("/trends-export-light.png");
        QVERIFY2(trends->exportPng(light, nullptr, TrendsWindow::Look::Light), qPrintable(light));
    }
};

// Makes a main() with an application object and runs the test class. The class is declared in a
// source file, so its moc output is included below for Q_OBJECT to link.
QTEST_MAIN(tst_TrendsWindow)
#include "tst_trendswindow.moc"
