// What the Trends view shows of a history, decided without any widget: the
// window for each span, following and pausing, zooms and the way back, the
// samples drawn and the pace of the redraws.
#include "recording/trendhistory.h"
#include "recording/trendviewport.h"

#include <QtTest>

namespace {
using Span = TrendViewport::Span;
using Window = TrendViewport::Window;

constexpr qint64 minute = 60 * 1000;
constexpr qint64 now = 1700000000000; // ms since the epoch

// One trace sampled every second from first for count seconds.
TrendHistory historyOf(qint64 first, int count)
{
    TrendHistory history;
    history.reset({TrendHistory::Trace{QStringLiteral("0300"), QStringLiteral("Current set-point"),
                                       QStringLiteral("mA"), false, 1}});
    for (int i = 0; i < count; ++i)
        history.append(first + i * 1000, {float(i)});
    return history;
}
} // namespace

Q_DECLARE_METATYPE(Span)

class tst_TrendViewport : public QObject
{
    Q_OBJECT
private slots:
    // Following: the window ends now, as long as the span; All from the
    // first sample (a minute without one, a second at least).
    void followingWindow_data()
    {
        QTest::addColumn<Span>("span");
        QTest::addColumn<qint64>("first"); // -1: no samples
        QTest::addColumn<qint64>("from");
        QTest::newRow("1 min") << Span::OneMinute << now - 5 * minute << now - minute;
        QTest::newRow("10 min, the default") << Span::TenMinutes << now - 5 * minute << now - 10 * minute;
        QTest::newRow("1 h") << Span::OneHour << now - 5 * minute << now - 60 * minute;
        QTest::newRow("all of a history") << Span::All << now - 90 * minute << now - 90 * minute;
        QTest::newRow("all, nothing yet") << Span::All << qint64(-1) << now - minute;
        QTest::newRow("all, one sample just now") << Span::All << now - 200 << now - 1000;
    }
    void followingWindow()
    {
        QFETCH(Span, span);
        QFETCH(qint64, first);
        QFETCH(qint64, from);
        const TrendHistory history = first < 0 ? TrendHistory() : historyOf(first, 1);
        TrendViewport viewport;
        if (span != Span::TenMinutes)
            viewport.setSpan(span, history);
        QVERIFY(viewport.isFollowing());
        QCOMPARE(viewport.windowAt(now, history), (Window{from, now}));
        // It moves on with the time.
        QCOMPARE(viewport.windowAt(now + 5000, history).to, now + 5000);
    }

    // Paused, the window stays where the last redraw left it; a new span
    // takes its length back from that end; following again moves on.
    void pauseKeepsTheWindow()
    {
        const TrendHistory history = historyOf(now - 30 * minute, 600);
        TrendViewport viewport;
        viewport.shown(viewport.windowAt(now, history));
        QVERIFY(viewport.setFollowing(false));
        QVERIFY(!viewport.setFollowing(false)); // nothing changes
        QVERIFY(!viewport.showsNewSamples());
        QCOMPARE(viewport.windowAt(now + minute, history), (Window{now - 10 * minute, now}));
        viewport.setSpan(Span::OneMinute, history);
        QCOMPARE(viewport.windowAt(now + minute, history), (Window{now - minute, now}));
        viewport.setSpan(Span::All, history);
        QCOMPARE(viewport.windowAt(now + minute, history), (Window{now - 30 * minute, now}));
        QVERIFY(viewport.setFollowing(true));
        QVERIFY(viewport.showsNewSamples());
        QCOMPARE(viewport.windowAt(now + minute, history).to, now + minute);
    }

    // A zoom pauses on its region; the way back goes through every zoom to
    // the view before the first, following again when it followed.
    void zoomsAndTheWayBack_data()
    {
        QTest::addColumn<bool>("followingBefore");
        QTest::newRow("from a following view") << true;
        QTest::newRow("from a paused view") << false;
    }
    void zoomsAndTheWayBack()
    {
        QFETCH(bool, followingBefore);
        const TrendHistory history = historyOf(now - 30 * minute, 600);
        TrendViewport viewport;
        viewport.shown(viewport.windowAt(now, history));
        if (!followingBefore)
            viewport.setFollowing(false);
        QVERIFY(!viewport.zoomTo(now - minute, now - minute)); // an empty region
        QVERIFY(!viewport.isZoomed());

        QVERIFY(viewport.zoomTo(now - 5 * minute, now - 2 * minute));
        viewport.shown(viewport.windowAt(now + 1000, history));
        QVERIFY(viewport.zoomTo(now - 4 * minute, now - 3 * minute));
        QVERIFY(viewport.isZoomed());
        QVERIFY(!viewport.isFollowing());
        QCOMPARE(viewport.windowAt(now + 2000, history), (Window{now - 4 * minute, now - 3 * minute}));

        QVERIFY(viewport.zoomBack());
        QCOMPARE(viewport.windowAt(now + 2000, history), (Window{now - 5 * minute, now - 2 * minute}));
        QVERIFY(viewport.zoomBack());
        QVERIFY(!viewport.isZoomed());
        QCOMPARE(viewport.isFollowing(), followingBefore);
        QCOMPARE(viewport.windowAt(now + 2000, history),
                 followingBefore ? (Window{now + 2000 - 10 * minute, now + 2000}) : (Window{now - 10 * minute, now}));
        QVERIFY(!viewport.zoomBack());

        // Pausing or following forgets the zooms, as a new span does.
        QVERIFY(viewport.zoomTo(now - 5 * minute, now - 2 * minute));
        QVERIFY(viewport.setFollowing(false));
        QVERIFY(!viewport.isZoomed());
        QVERIFY(viewport.zoomTo(now - 5 * minute, now - 2 * minute));
        viewport.setSpan(Span::OneHour, history);
        QVERIFY(!viewport.isZoomed());
        // A new model's traces: following again.
        viewport.reset();
        QVERIFY(viewport.isFollowing());
        QCOMPARE(viewport.span(), Span::OneHour);
    }

    // The samples drawn and read are those of the window last shown.
    void samplesOfTheShownWindow()
    {
        const TrendHistory history = historyOf(now - 100 * 1000, 100); // one a second up to now - 1 s
        TrendViewport viewport;
        viewport.setSpan(Span::OneMinute, history);
        viewport.shown(viewport.windowAt(now, history));
        const TrendMath::Range range = viewport.shownRange(history);
        QCOMPARE(range.first, std::size_t(40));
        QCOMPARE(range.last, std::size_t(100));
        QCOMPARE(viewport.sampleAt(history, now - 30 * 1000 + 400), qint64(70));
        // Before the window, the nearest shown sample: its first.
        QCOMPARE(viewport.sampleAt(history, now - 90 * 1000), qint64(40));
        viewport.shown(Window{now + minute, now + 2 * minute});
        QCOMPARE(viewport.sampleAt(history, now + 90 * 1000), qint64(-1));
        QCOMPARE(TrendViewport::columnsFor(40), 100);
        QCOMPARE(TrendViewport::columnsFor(900), 900);
    }

    void timeFormat_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("format");
        QTest::newRow("an hour") << 60 * minute << "HH:mm:ss";
        QTest::newRow("twelve hours") << 12 * 60 * minute << "HH:mm:ss";
        QTest::newRow("a day") << 24 * 60 * minute << "dd.MM HH:mm";
    }
    void timeFormat()
    {
        QFETCH(qint64, length);
        QFETCH(QString, format);
        QCOMPARE(TrendViewport::timeFormat(Window{now - length, now}), format);
    }

    // At most ten redraws a second; a dear redraw takes no more than a fifth
    // of the time (painting costs as much again); no oftener than a pixel
    // column's worth of time, up to a second.
    void redrawPace_data()
    {
        QTest::addColumn<qint64>("costMs");
        QTest::addColumn<qint64>("shownMs");
        QTest::addColumn<int>("plotWidth");
        QTest::addColumn<int>("pause");
        QTest::newRow("cheap, 10 min on 800 px") << qint64(2) << 10 * minute << 800 << 750;
        QTest::newRow("cheap, 1 min on 800 px") << qint64(2) << minute << 800 << 100;
        QTest::newRow("dear") << qint64(40) << minute << 800 << 400;
        QTest::newRow("a pixel is more than a second") << qint64(2) << 60 * minute << 800 << 1000;
        QTest::newRow("dear beats the second") << qint64(150) << 60 * minute << 800 << 1500;
        QTest::newRow("no plot") << qint64(0) << 60 * minute << 0 << 100;
    }
    void redrawPace()
    {
        QFETCH(qint64, costMs);
        QFETCH(qint64, shownMs);
        QFETCH(int, plotWidth);
        QFETCH(int, pause);
        QCOMPARE(TrendViewport::pauseAfterRedraw(costMs, shownMs, plotWidth), pause);
    }
};

QTEST_GUILESS_MAIN(tst_TrendViewport)
#include "tst_trendviewport.moc"
