#include "safety/rampplan.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(RampTiming)

namespace {

// Raw units as a set value becomes them (halves upward).
qint64 raw(double value, double grid)
{
    return qint64(std::floor(value / grid + 0.5));
}

// Everything a plan promises, step by step; the first broken promise, or
// an empty text.
QString brokenPromise(const RampPlan &plan)
{
    const RampTiming &t = plan.timing();
    const double grid = t.grid;
    const double low = std::min(plan.start(), plan.target());
    const double high = std::max(plan.start(), plan.target());
    const double up = plan.target() > plan.start() ? 1.0 : -1.0;
    double previous = plan.start();
    qint64 previousAt = 0;
    for (qint64 i = 0; i < plan.count(); ++i) {
        const RampPlan::Step s = plan.step(i);
        const QString at = QStringLiteral("step %1 of %2 (%3 at %4 ms): ")
                               .arg(i + 1).arg(plan.count()).arg(s.value, 0, 'g', 12).arg(s.atMs);
        const bool last = i == plan.count() - 1;
        if (last && s.value != plan.target())
            return at + QStringLiteral("the last write is not the target exactly");
        if (!last && std::abs(s.value / grid - std::round(s.value / grid)) > 1e-6)
            return at + QStringLiteral("off the grid");
        if (s.value < low - 1e-9 || s.value > high + 1e-9)
            return at + QStringLiteral("beyond the start or the target");
        const qint64 dt = s.atMs - previousAt;
        if (dt < t.stepTimeMs())
            return at + QStringLiteral("sooner than the step time after the previous write");
        // What the board gets: a target off the grid is written as the
        // session rounds it.
        const double change = double(raw(s.value, grid) - raw(previous, grid)) * grid * up;
        if (change > t.rate * double(dt) / 1000.0 * (1 + 1e-6))
            return at + QStringLiteral("changes by %1, more than rate x %2 ms").arg(change).arg(dt);
        if (raw(s.value, grid) == raw(previous, grid))
            return at + QStringLiteral("changes nothing on the board");
        if (change < 0)
            return at + QStringLiteral("goes back");
        previous = s.value;
        previousAt = s.atMs;
    }
    if (plan.count() > 0 && plan.durationMs() != plan.step(plan.count() - 1).atMs)
        return QStringLiteral("the duration is not the time of the last write");
    return QString();
}

} // namespace

class tst_RampPlan : public QObject
{
    Q_OBJECT
private slots:
    void plans_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<double>("grid");
        QTest::addColumn<qint64>("writes");
        QTest::addColumn<qint64>("intervalMs");

        // 1500 mA at 200 mA/s: 20 mA every 100 ms, 7.5 s.
        QTest::newRow("up") << 0.0 << 1500.0 << 200.0 << 100 << 50 << 1.0 << qint64(75) << qint64(100);
        QTest::newRow("down") << 1500.0 << 0.0 << 200.0 << 100 << 50 << 1.0 << qint64(75) << qint64(100);
        QTest::newRow("decimal grid") << 0.0 << 150.0 << 20.0 << 100 << 0 << 0.1 << qint64(75) << qint64(100);
        // 2.3 x 0.1 / 0.01 is a hair below 23 in binary: still 23 units a step.
        QTest::newRow("whole units a hair off in binary")
            << 0.0 << 23.0 << 2.3 << 100 << 0 << 0.01 << qint64(100) << qint64(100);
        QTest::newRow("through zero, signed register")
            << -20.0 << 20.0 << 5.0 << 100 << 0 << 0.01 << qint64(80) << qint64(100);
        QTest::newRow("target closer than one step") << 100.0 << 105.0 << 200.0 << 100 << 0 << 1.0 << qint64(1)
                                                     << qint64(100);
        QTest::newRow("target one raw unit away, down") << 100.0 << 99.0 << 200.0 << 100 << 0 << 1.0 << qint64(1)
                                                        << qint64(100);
        // 0.02 °C/s on a 0.01 °C grid: one unit every 500 ms, five step
        // times, never a write that changes nothing.
        QTest::newRow("one grid unit takes several step times")
            << 25.0 << 25.1 << 0.02 << 100 << 0 << 0.01 << qint64(10) << qint64(500);
        QTest::newRow("one grid unit takes a fraction over three step times")
            << 25.1 << 25.0 << 0.03 << 100 << 0 << 0.01 << qint64(10) << qint64(334);
        // 1.5 units a step: one unit every 100 ms would be a third too slow,
        // two every 134 ms keeps to the rate.
        QTest::newRow("a step of one and a half units") << 0.0 << 30.0 << 15.0 << 100 << 0 << 1.0 << qint64(15)
                                                        << qint64(134);
        QTest::newRow("step time below the link's pause")
            << 0.0 << 1500.0 << 200.0 << 20 << 150 << 1.0 << qint64(50) << qint64(150);
        QTest::newRow("as fast as the pause allows") << 0.0 << 1500.0 << 200.0 << 0 << 150 << 1.0 << qint64(50)
                                                     << qint64(150);
        // 10.05 is 100.5 units: the board gets 101, the steps before stop
        // at 100 (10.0), never past 10.05.
        QTest::newRow("off-grid target up") << 0.0 << 10.05 << 1.0 << 100 << 0 << 0.1 << qint64(101) << qint64(100);
        QTest::newRow("off-grid target down") << 20.0 << 10.05 << 1.0 << 100 << 0 << 0.1 << qint64(99) << qint64(100);
        QTest::newRow("rate beyond the whole distance") << 0.0 << 1500.0 << 1e6 << 100 << 0 << 1.0 << qint64(1)
                                                        << qint64(100);
    }
    void plans()
    {
        QFETCH(double, start);
        QFETCH(double, target);
        QFETCH(double, rate);
        QFETCH(int, stepMs);
        QFETCH(int, pauseMs);
        QFETCH(double, grid);
        QFETCH(qint64, writes);
        QFETCH(qint64, intervalMs);

        const RampPlan plan(start, target, RampTiming{rate, stepMs, pauseMs, grid});
        const QString broken = brokenPromise(plan);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        QCOMPARE(plan.count(), writes);
        QCOMPARE(plan.writeIntervalMs(), intervalMs);
        QCOMPARE(plan.durationMs(), writes * intervalMs);
        // Ramps of ten writes or more keep within 10 % of |target - start| / rate.
        if (writes >= 10) {
            const double ideal = std::abs(target - start) / rate * 1000.0;
            QVERIFY2(std::abs(double(plan.durationMs()) - ideal) <= 0.1 * ideal,
                     qPrintable(QStringLiteral("%1 ms against %2 ms").arg(plan.durationMs()).arg(ideal)));
        }
    }

    void progressAndANewTarget()
    {
        const RampTiming timing{200.0, 100, 50, 1.0};
        RampPlan plan(0.0, 1500.0, timing);
        QCOMPARE(plan.lastWritten(), 0.0);
        QCOMPARE(plan.delayToNextMs(), qint64(100));
        for (int i = 0; i < 10; ++i) {
            QVERIFY(!plan.isDone());
            QCOMPARE(plan.next().value, 20.0 * (i + 1));
            plan.markWritten();
        }
        QCOMPARE(plan.writtenCount(), qint64(10));
        QCOMPARE(plan.lastWritten(), 200.0);

        // Turned back: from 200 down, not from the board's 0 or a jump.
        RampPlan back = plan.towards(0.0);
        QCOMPARE(back.start(), 200.0);
        QCOMPARE(back.target(), 0.0);
        QCOMPARE(back.count(), qint64(10));
        QCOMPARE(back.next().value, 180.0);
        QVERIFY(brokenPromise(back).isEmpty());

        // Turned further up before anything of it was written: from 200.
        const RampPlan further = back.towards(1000.0);
        QCOMPARE(further.start(), 200.0);
        QCOMPARE(further.next().value, 220.0);
        QCOMPARE(further.count(), qint64(40));
        QCOMPARE(further.timing().rate, 200.0);

        // To the end: the last write is the target and nothing follows.
        while (!back.isDone())
            back.markWritten();
        QCOMPARE(back.lastWritten(), 0.0);
        back.markWritten();
        QCOMPARE(back.writtenCount(), qint64(10));
        // A finished ramp given a new target starts from its target.
        QCOMPARE(back.towards(40.0).next().value, 20.0);
    }

    void nothingToWrite_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("target");
        QTest::addColumn<RampTiming>("timing");
        QTest::newRow("the same value") << 25.0 << 25.0 << RampTiming{1.0, 100, 0, 0.01};
        QTest::newRow("within half a unit") << 25.0 << 25.004 << RampTiming{1.0, 100, 0, 0.01};
        QTest::newRow("no rate") << 0.0 << 10.0 << RampTiming{0.0, 100, 0, 1.0};
        QTest::newRow("no grid") << 0.0 << 10.0 << RampTiming{1.0, 100, 0, 0.0};
        QTest::newRow("target not a number") << 0.0 << std::nan("") << RampTiming{1.0, 100, 0, 1.0};
    }
    void nothingToWrite()
    {
        QFETCH(double, start);
        QFETCH(double, target);
        QFETCH(RampTiming, timing);
        const RampPlan plan(start, target, timing);
        QCOMPARE(plan.count(), qint64(0));
        QVERIFY(plan.isDone());
        QCOMPARE(plan.durationMs(), qint64(0));
        QCOMPARE(plan.lastWritten(), start);
        QVERIFY(RampPlan().isDone());
    }
};

QTEST_GUILESS_MAIN(tst_RampPlan)
#include "tst_rampplan.moc"
