// The trends' arithmetic against hand-computed rows: statistics, windows,
// the nearest sample and min/max decimation; and the bound of the history.
#include "recording/trendhistory.h"
#include "recording/trendmath.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using TrendMath::Point;

// QFETCH and addColumn pass values through the meta-type system, which has to know these types
// before the tables below use them.
Q_DECLARE_METATYPE(std::vector<float>)
Q_DECLARE_METATYPE(std::vector<qint64>)
Q_DECLARE_METATYPE(QVector<TrendMath::Point>)

namespace {
// Marks a break among the samples. NaN is unequal even to itself, so the checks use std::isnan or
// a helper that pairs two NaN.
constexpr float gap = std::numeric_limits<float>::quiet_NaN();
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// Equal within 1e-9, absolute up to a magnitude of 1 and relative above: 0.5 may be off by 1e-9,
// 1000 by 1e-6. Two NaN are the same; NaN against a number fails, because a comparison with NaN is
// false.
bool same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

// Only for the failure message of decimate(), where both point lists are printed side by side.
QString text(const QVector<Point> &points)
{
    QStringList parts;
    for (const Point &p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.time).arg(p.value);
    return parts.join(QLatin1Char(' '));
}
} // namespace

// Most functions here come in pairs: Qt Test calls the one ending in _data first to fill a table,
// then runs its partner once per row. The tests share no state, so a row can be added or run
// alone. The inputs are small enough to check by hand, apart from the day of samples that tests
// the decimation at size.
class tst_TrendMath : public QObject
{
    Q_OBJECT
private slots:
    void statistics_data()
    {
        QTest::addColumn<std::vector<float>>("values");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("peakToPeak");
        QTest::addColumn<double>("deviation");
        // Without values the results are NaN and not 0, which would look like a measurement.
        QTest::newRow("none") << std::vector<float>{} << 0 << none << none << none << none << none;
        QTest::newRow("only breaks") << std::vector<float>{gap, gap} << 0 << none << none << none << none << none;
        // The deviation divides by the count less one, so a single value would give 0 / 0 and is
        // expected as NaN, while its peak-to-peak is a plain 0.
        QTest::newRow("one value: no spread") << std::vector<float>{25.0f} << 1 << 25.0 << 25.0 << 25.0 << 0.0 << none;
        // mean 2.5; squares 2.25 + 0.25 + 0.25 + 2.25 = 5; 5 / 3 = 1.6667
        QTest::newRow("1 2 3 4") << std::vector<float>{1, 2, 3, 4} << 4 << 2.5 << 1.0 << 4.0 << 3.0
                                 << std::sqrt(5.0 / 3.0);
        // The count is of values and not of entries: 4 of the 6 here. The rest must equal the row
        // above, so a break may not enter the divisor either.
        QTest::newRow("breaks are skipped") << std::vector<float>{1, gap, 2, 3, gap, 4} << 4 << 2.5 << 1.0 << 4.0
                                            << 3.0 << std::sqrt(5.0 / 3.0);
        // mean 4; squares 4 + 0 + 4 = 8; 8 / 2 = 4
        QTest::newRow("negative") << std::vector<float>{-2, -4, -6} << 3 << -4.0 << -6.0 << -2.0 << 4.0 << 2.0;
        // Unlike a single value, equal values have a known deviation, which is 0.
        QTest::newRow("constant") << std::vector<float>{7, 7, 7} << 3 << 7.0 << 7.0 << 7.0 << 0.0 << 0.0;
        // A TEC holding 25 °C within a hundredth: 25.00, 25.01, 25.02, 25.01
        // mean 25.01; squares 1e-4 + 0 + 1e-4 + 0; / 3 -> 6.667e-5 -> 0.008165
        QTest::newRow("millikelvins at 25 degrees")
            << std::vector<float>{25.00f, 25.01f, 25.02f, 25.01f} << 4 << 25.01 << 25.0 << 25.02 << 0.02
            << std::sqrt(2e-4 / 3.0);
    }
    void statistics()
    {
        // The name in each QFETCH must match a column of statistics_data(), and the type must be
        // the column's type.
        QFETCH(std::vector<float>, values);
        QFETCH(int, count);
        QFETCH(double, mean);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, peakToPeak);
        QFETCH(double, deviation);
        const TrendMath::Statistics s = TrendMath::statistics(values.data(), values.size());
        QCOMPARE(int(s.count), count);
        // Floats in, so to float precision.
        const auto near = [](double a, double b) {
            // Relative above 1, absolute below: 25.01 may be off by about 5e-5, and the
            // peak-to-peak of 0.02 by 2e-6. The wider limit than in same() is needed because
            // 25.01f already differs from 25.01 by up to about 1e-6.
            return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 2e-6 * std::max(1.0, std::abs(b));
        };
        QVERIFY2(near(s.mean, mean), qPrintable(QString::number(s.mean, 'g', 12)));
        QVERIFY2(near(s.min, min), qPrintable(QString::number(s.min, 'g', 12)));
        QVERIFY2(near(s.max, max), qPrintable(QString::number(s.max, 'g', 12)));
        QVERIFY2(near(s.peakToPeak, peakToPeak), qPrintable(QString::number(s.peakToPeak, 'g', 12)));
        // An absolute limit, not scaled up for large values. An expected NaN has to come back as
        // NaN.
        QVERIFY2(std::isnan(deviation) ? std::isnan(s.standardDeviation)
                                       : std::abs(s.standardDeviation - deviation) <= 2e-6,
                 qPrintable(QString::number(s.standardDeviation, 'g', 12)));
    }

    void convertedToFahrenheit()
    {
        const std::vector<float> celsius{-2, -4, -6};
        // The factor applies to every figure, but the offset only to mean, min and max. A
        // difference has no offset: the spread of 4 becomes 4 * 1.8 = 7.2, not 39.2, and the
        // deviation of 2 becomes 3.6.
        const TrendMath::Statistics s =
            TrendMath::converted(TrendMath::statistics(celsius.data(), celsius.size()), 9.0 / 5.0, 32.0);
        // -2 -4 -6 °C are 28.4 24.8 21.2 °F: mean 24.8, spread 7.2, deviation 3.6
        QCOMPARE(int(s.count), 3);
        QVERIFY(same(s.mean, 24.8));
        QVERIFY(same(s.min, 21.2));
        QVERIFY(same(s.max, 28.4));
        QVERIFY(same(s.peakToPeak, 7.2));
        QVERIFY(same(s.standardDeviation, 3.6));
        // Statistics of nothing stay that way: the count is not scaled, and NaN times a factor
        // plus an offset is still NaN.
        const TrendMath::Statistics empty = TrendMath::converted(TrendMath::Statistics(), 9.0 / 5.0, 32.0);
        QCOMPARE(int(empty.count), 0);
        QVERIFY(std::isnan(empty.mean) && std::isnan(empty.standardDeviation));
    }

    // The times from and to are both included, while the result is a half-open index range: first
    // is the first sample inside, last is one past the final one. So last - first is the number of
    // samples.
    void window_data()
    {
        QTest::addColumn<std::vector<qint64>>("times");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        const std::vector<qint64> times{100, 200, 300, 400, 500};
        QTest::newRow("everything") << times << qint64(0) << qint64(1000) << 0 << 5;
        // 200 to 400 takes the indexes 1, 2 and 3, hence last is 4.
        QTest::newRow("ends included") << times << qint64(200) << qint64(400) << 1 << 4;
        QTest::newRow("between samples") << times << qint64(150) << qint64(450) << 1 << 4;
        QTest::newRow("one sample") << times << qint64(300) << qint64(300) << 2 << 3;
        QTest::newRow("before all") << times << qint64(0) << qint64(50) << 0 << 0;
        // An empty range still tells where it lies: 5, 5 is behind all samples, as 0, 0 above is
        // before them.
        QTest::newRow("after all") << times << qint64(600) << qint64(900) << 5 << 5;
        // The first sample from 400 on is index 3, but the first one after 200 is index 2. Last
        // may not fall below first, or last - first would wrap around in an unsigned type.
        QTest::newRow("reversed is empty") << times << qint64(400) << qint64(200) << 3 << 3;
        // All samples with the same time belong together: both at 200 are taken, indexes 1 and 2.
        QTest::newRow("equal times") << std::vector<qint64>{100, 200, 200, 300} << qint64(200) << qint64(200) << 1 << 3;
        QTest::newRow("no samples") << std::vector<qint64>{} << qint64(0) << qint64(10) << 0 << 0;
    }
    void window()
    {
        QFETCH(std::vector<qint64>, times);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, first);
        QFETCH(int, last);
        const TrendMath::Range range = TrendMath::window(times.data(), times.size(), from, to);
        QCOMPARE(int(range.first), first);
        QCOMPARE(int(range.last), last);
    }

    // The search is limited to the samples first to last - 1, and the index returned counts from
    // the start of the whole array, not of the range.
    void nearest_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("index");
        // times 100 200 300 400 500
        QTest::newRow("on a sample") << qint64(300) << 0 << 5 << 2;
        QTest::newRow("closer to the earlier") << qint64(340) << 0 << 5 << 2;
        QTest::newRow("closer to the later") << qint64(360) << 0 << 5 << 3;
        // 350 is 50 away from both 300 and 400; the tie has a fixed answer.
        QTest::newRow("half way takes the earlier") << qint64(350) << 0 << 5 << 2;
        // The range 1 to 4 holds 200, 300 and 400. A time outside it gets the sample at the near
        // end, although 100 at index 0 would be closer.
        QTest::newRow("before the range") << qint64(0) << 1 << 4 << 1;
        // The end is index 3, as last itself is not part of the range; 500 at index 4 is closer
        // but outside.
        QTest::newRow("after the range") << qint64(900) << 1 << 4 << 3;
        // Nothing to choose from, so -1. Callers must test for it before they use the index.
        QTest::newRow("empty range") << qint64(300) << 2 << 2 << -1;
    }
    void nearest()
    {
        QFETCH(qint64, time);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, index);
        const std::vector<qint64> times{100, 200, 300, 400, 500};
        QCOMPARE(int(TrendMath::nearest(times.data(), TrendMath::Range{std::size_t(first), std::size_t(last)}, time)),
                 index);
    }

    // Each column keeps at most its first, lowest, highest and last sample, in order of time and
    // without repeats. In the row with two columns the first five values are 3 1 7 2 4: 3, 1, 7
    // and 4 stay, and the 2 is dropped, since it is neither an extreme nor at an end.
    void decimate_data()
    {
        QTest::addColumn<std::vector<qint64>>("times");
        QTest::addColumn<std::vector<float>>("values");
        QTest::addColumn<qint64>("from");
        // A sample exactly at this time still counts, in the last column: the row with the window
        // 2 to 7 expects the point {7, 9}.
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QVector<Point>>("points");
        const std::vector<qint64> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

        QTest::newRow("fewer samples than columns: all of them")
            << std::vector<qint64>{0, 10, 20} << std::vector<float>{1, 2, 3} << qint64(0) << qint64(30) << 100
            << QVector<Point>{{0, 1}, {10, 2}, {20, 3}};
        // One column: first 1 (also the lowest), highest 8 at 3, last 3 at 4.
        QTest::newRow("one column: first, lowest, highest, last")
            << std::vector<qint64>{0, 1, 2, 3, 4} << std::vector<float>{1, 5, 2, 8, 3} << qint64(0) << qint64(5) << 1
            << QVector<Point>{{0, 1}, {3, 8}, {4, 3}};
        // The highest before the lowest keeps its place in time.
        QTest::newRow("order of occurrence")
            << std::vector<qint64>{0, 1, 2, 3, 4} << std::vector<float>{4, 9, 6, 0, 5} << qint64(0) << qint64(5) << 1
            << QVector<Point>{{0, 4}, {1, 9}, {3, 0}, {4, 5}};
        // Two columns of five samples: [0..4] and [5..9].
        QTest::newRow("two columns")
            << ten << std::vector<float>{3, 1, 7, 2, 4, 5, 5, 9, 0, 6} << qint64(0) << qint64(10) << 2
            << QVector<Point>{{0, 3}, {1, 1}, {2, 7}, {4, 4}, {5, 5}, {7, 9}, {8, 0}, {9, 6}};
        // A flat column collapses to its first and last sample.
        QTest::newRow("flat")
            << ten << std::vector<float>(10, 2.5f) << qint64(0) << qint64(10) << 1
            << QVector<Point>{{0, 2.5}, {9, 2.5}};
        // The break splits the column: before it 1 2 3, after it 6 4.
        QTest::newRow("a break inside a column")
            << std::vector<qint64>{0, 1, 2, 3, 4, 5} << std::vector<float>{1, 3, 2, gap, 6, 4} << qint64(0) << qint64(6)
            << 1 << QVector<Point>{{0, 1}, {1, 3}, {2, 2}, {3, none}, {4, 6}, {5, 4}};
        // The second NaN at time 2 is dropped even though it has a column of its own, so the rule
        // holds across columns and not just within one.
        QTest::newRow("breaks in a row give one")
            << std::vector<qint64>{0, 1, 2, 3} << std::vector<float>{1, gap, gap, 2} << qint64(0) << qint64(4) << 4
            << QVector<Point>{{0, 1}, {1, none}, {3, 2}};
        // A break only separates two stretches of line. With no point before it there is nothing
        // to separate.
        QTest::newRow("a leading break draws nothing")
            << std::vector<qint64>{0, 1, 2} << std::vector<float>{gap, 1, 2} << qint64(0) << qint64(3) << 3
            << QVector<Point>{{1, 1}, {2, 2}};
        // Only the samples of the window: 2..6 of ten, in two columns of
        // [2, 4.5) and [4.5, 7).
        QTest::newRow("window inside the samples")
            << ten << std::vector<float>{9, 9, 1, 2, 3, 4, 5, 9, 9, 9} << qint64(2) << qint64(7) << 2
            << QVector<Point>{{2, 1}, {4, 3}, {5, 4}, {7, 9}};
        QTest::newRow("window without samples")
            << ten << std::vector<float>(10, 1.0f) << qint64(20) << qint64(30) << 2 << QVector<Point>{};
    }
    void decimate()
    {
        QFETCH(std::vector<qint64>, times);
        QFETCH(std::vector<float>, values);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, columns);
        QFETCH(QVector<Point>, points);
        const QVector<Point> result = TrendMath::decimate(times.data(), values.data(), times.size(), from, to, columns);
        // The rows with a break can match only if the points' comparison takes two NaN values as
        // equal, which the plain == of doubles does not.
        QVERIFY2(result == points, qPrintable(text(result) + QStringLiteral("  expected  ") + text(points)));
    }

    void decimationKeepsAFewPointsPerColumn()
    {
        // A day of samples a second into 800 columns.
        const std::size_t n = 86400;
        // 86400 samples in 800 columns are 108 for each. The sine repeats about every 314 samples,
        // so a period spans roughly three columns and the extremes fall at different places within
        // them.
        std::vector<qint64> times(n);
        std::vector<float> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            times[i] = qint64(i) * 1000;
            values[i] = float(std::sin(double(i) / 50.0));
        }
        const QVector<Point> points =
            TrendMath::decimate(times.data(), values.data(), n, 0, qint64(n) * 1000, 800);
        // Four points per column at most: 3200. The data has no breaks, which would add points of
        // their own.
        QVERIFY(points.size() <= 4 * 800);
        // Two at least, as the first and last sample of a column are always kept: 1600.
        QVERIFY(points.size() >= 2 * 800);
        // Every column's extremes are among them.
        double low = 2, high = -2;
        // Both start outside the range of a sine, so the first point replaces them.
        for (const Point &p : points) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
        // Decimation picks samples and does not average them, so the extremes of the points are
        // those of all the samples.
        const TrendMath::Statistics all = TrendMath::statistics(values.data(), n);
        QCOMPARE(low, all.min);
        QCOMPARE(high, all.max);
    }

    // The steps are 1, 2 or 5 times a power of ten, and both ends lie on a multiple of the step.
    // Ticks include both ends: 0 to 1000 in steps of 500 makes 3. The finest step that needs no
    // more than maxTicks is expected.
    void niceAxis_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<double>("axisLow");
        QTest::addColumn<double>("axisHigh");
        QTest::addColumn<int>("ticks");
        // 840 / 4 = 210: steps of 100 and 200 need 10 and 6 ticks, 500 needs 3.
        QTest::newRow("current") << 0.0 << 840.0 << 5 << 0.0 << 1000.0 << 3;
        // 3.04 / 4 = 0.76: 0.1, 0.2, 0.5 and 1 are too fine; 2 gives 24..30.
        QTest::newRow("temperature") << 24.97 << 28.01 << 5 << 24.0 << 30.0 << 4;
        // Steps of 0.2 would run from 24.8 to 28.2 with 18 ticks, which is too many for 11. Steps
        // of 0.5 run from 24.5 to 28.5 with 9.
        QTest::newRow("more room, finer steps") << 24.97 << 28.01 << 11 << 24.5 << 28.5 << 9;
        // Flat at 1000: a percent around it, 990..1010 in steps of 5.
        QTest::newRow("flat") << 1000.0 << 1000.0 << 5 << 990.0 << 1010.0 << 5;
        // A percent of zero has no width, so the axis needs a range of its own here: -0.5 to 0.5.
        QTest::newRow("flat at zero") << 0.0 << 0.0 << 3 << -0.5 << 0.5 << 3;
        // 0.1 has no exact binary form, so a rounding error must not add a twelfth tick.
        QTest::newRow("tenths") << 0.0 << 1.0 << 11 << 0.0 << 1.0 << 11;
        // Steps of 0.2 would give 7 ticks from -0.4 to 0.8. Steps of 0.5 give -0.5, 0, 0.5 and 1.
        QTest::newRow("across zero") << -0.4 << 0.7 << 5 << -0.5 << 1.0 << 4;
        // With values on both sides of zero, every step has a tick below, at and above it, so two
        // can never be met. The finest step that gets down to three is 1; 0.5 still needs four.
        QTest::newRow("two ticks asked, three given across zero") << -0.4 << 0.7 << 2 << -1.0 << 1.0 << 3;
        // A chart without values still gets a usable axis, 0 to 1 with a tick at each end.
        QTest::newRow("no values") << qQNaN() << qQNaN() << 5 << 0.0 << 1.0 << 2;
    }
    void niceAxis()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, maxTicks);
        QFETCH(double, axisLow);
        QFETCH(double, axisHigh);
        QFETCH(int, ticks);
        const TrendMath::Axis axis = TrendMath::niceAxis(low, high, maxTicks);
        // Uses same() because the fuzzy comparison of QCOMPARE is relative and would reject a tiny
        // rounding error against an expected 0.
        QVERIFY2(same(axis.low, axisLow), qPrintable(QString::number(axis.low)));
        QVERIFY2(same(axis.high, axisHigh), qPrintable(QString::number(axis.high)));
        QCOMPARE(axis.ticks, ticks);
    }

    void historyIsBounded()
    {
        TrendHistory history(16);
        history.reset({{QStringLiteral("0303"), QStringLiteral("Current measured"), QStringLiteral("mA"), false},
                       {QStringLiteral("0503"), QStringLiteral("TEC temperature measured"), QString(QChar(0x00B0)), true}});
        QVERIFY(history.isEmpty());
        // Time and first value are both i, and the second value is 100 + i, so every later check
        // shows which sample it found.
        for (int i = 0; i < 16; ++i)
            history.append(i, {float(i), float(100 + i)});
        QCOMPARE(int(history.size()), 16);
        // Full: the oldest eighth (2 of 16) makes room for the next one.
        history.append(16, {16.0f, 116.0f});
        // 16 - 2 + 1 = 15. The samples 0 and 1 are gone, so index 0 now holds sample 2: an index
        // is not valid across an append.
        QCOMPARE(int(history.size()), 15);
        QCOMPARE(history.firstTime(), qint64(2));
        QCOMPARE(history.lastTime(), qint64(16));
        QCOMPARE(history.values(0)[0], 2.0f);
        QCOMPARE(history.values(1)[14], 116.0f);
        // Goes through the trimming many times over: the size moves between 15 and 16.
        for (int i = 17; i < 1000; ++i)
            history.append(i, {float(i), float(100 + i)});
        QVERIFY(history.size() <= 16);
        QCOMPARE(history.lastTime(), qint64(999));
        // One sample takes 8 bytes of time and 4 for each of the two traces, so 16 samples may use
        // 256 bytes. Spare capacity beyond the limit would fail here if it is counted.
        QVERIFY(history.memoryBytes() <= 16 * (sizeof(qint64) + 2 * sizeof(float)));

        // A break is NaN in every trace; a missing value NaN in its own.
        QVERIFY(!history.endsWithGap());
        history.appendGap(1000);
        QVERIFY(history.endsWithGap());
        QVERIFY(std::isnan(history.values(0)[history.size() - 1]));
        QVERIFY(std::isnan(history.values(1)[history.size() - 1]));
        // A row shorter than the number of traces is filled up with NaN. One real value is enough
        // for the entry not to be a break.
        history.append(1001, {1.0f});
        QVERIFY(!history.endsWithGap());
        QCOMPARE(history.values(0)[history.size() - 1], 1.0f);
        QVERIFY(std::isnan(history.values(1)[history.size() - 1]));

        history.clear();
        QVERIFY(history.isEmpty());
        // Clearing drops the samples but keeps the traces; only reset() replaces those.
        QCOMPARE(history.traceCount(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_TrendMath)
#include "tst_trendmath.moc"
