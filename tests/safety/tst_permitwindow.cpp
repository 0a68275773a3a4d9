/*
 * Feeds timed readings of a value and its set-point to a PermitWindow and checks the verdict it
 * gives for a chosen moment. A verdict allows when the value has stayed within tolerance for the
 * whole window up to now, without a gap and with a recent reading; otherwise it gives a reason
 * and, where waiting alone would help, the time left. The length of a polling pass decides how old
 * a reading and how wide a gap may be. Both are passed in with the current time, so hours of
 * history can be replayed without waiting.
 */
#include "safety/permitwindow.h"

#include <QtTest>

namespace {

struct Reading
{
    qint64 time = 0;
    double measured = 0.0;
    double setValue = 0.0;
};
using Readings = QVector<Reading>;

// One reading every stepMs from `from` to `to` inclusive.
Readings series(qint64 from, qint64 to, qint64 stepMs, double measured, double setValue)
{
    Readings readings;
    // Both ends are included: 0 to 12000 in steps of 1000 gives 13 readings. The step must be
    // above zero or the loop does not end.
    for (qint64 t = from; t <= to; t += stepMs)
        readings.append(Reading{t, measured, setValue});
    return readings;
}

// The parameter name and the tolerance of 0.5 are fixed because the expected reasons below spell
// them out; a test that needs another tolerance changes its copy.
SafetyDescription::LaserPermit permit(double seconds)
{
    SafetyDescription::LaserPermit p;
    p.param = QStringLiteral("TEC temperature");
    p.tolerance = 0.5;
    p.seconds = seconds;
    return p;
}

// The escape keeps the degree sign independent of the encoding this source is read in.
const QString degrees = QStringLiteral("\u00b0C");

} // namespace

// Needed for Readings to travel through a QVariant as a test column. It specialises a Qt template,
// so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Readings)

class tst_PermitWindow : public QObject
{
    Q_OBJECT
private slots:
    void verdict_data()
    {
        // QTest checks each streamed value against the type of its column, hence the qint64 casts.
        // A plain literal is accepted for a QString column. In waitMs, -1 means there is no wait
        // to announce: either the permit is given, or time alone would not bring it.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<Readings>("readings");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("passMs");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("waitMs");

        // A reading a second, a pass a second; 10 s window, ±0.5.
        const Readings stable = series(0, 12000, 1000, 25.1, 25.0);
        QTest::newRow("stable over the whole window") << 10.0 << stable << qint64(12500) << qint64(1000) << true
                                                      << QString() << qint64(-1);
        // The window reaches back from 10000 to 0, and the reading at 0 just covers its start, so
        // the limit is inclusive.
        QTest::newRow("stable for exactly the window") << 10.0 << series(0, 10000, 1000, 25.1, 25.0) << qint64(10000)
                                                       << qint64(1000) << true << QString() << qint64(-1);
        QTest::newRow("not stable long enough yet")
            << 10.0 << series(0, 4000, 1000, 25.1, 25.0) << qint64(4000) << qint64(1000) << false
            << "TEC temperature stable for 4 s of 10 s" << qint64(6000);
        // Stable from 5000 to 12500 is 7.5 s. The text rounds down to 7 s, while the wait keeps
        // the exact 2500 ms.
        QTest::newRow("history that begins inside the window")
            << 10.0 << series(5000, 12000, 1000, 24.9, 25.0) << qint64(12500) << qint64(1000) << false
            << "TEC temperature stable for 7 s of 10 s" << qint64(2500);
        QTest::newRow("out of tolerance now")
            << 10.0 << stable + Readings{{13000, 24.1, 25.0}} << qint64(13000) << qint64(1000) << false
            << QStringLiteral("TEC temperature 24.10 \u00b0C is 0.90 from its set-point 25.00 (\u00b10.50)")
            << qint64(-1);
        // The reading at 5000 is off by 0.6, so the stable stretch begins at 6000: 6 s by 12000,
        // and 4000 ms to go.
        QTest::newRow("one reading out inside the window starts it again")
            << 10.0
            << series(0, 4000, 1000, 25.0, 25.0) + Readings{{5000, 25.6, 25.0}} + series(6000, 12000, 1000, 25.0, 25.0)
            << qint64(12000) << qint64(1000) << false << "TEC temperature stable for 6 s of 10 s" << qint64(4000);
        // The window starts at 2000 and the value has been good since 1000, so the bad reading at
        // 0 lies outside it.
        QTest::newRow("one reading out before the window does not matter")
            << 10.0 << Readings{{0, 26.0, 25.0}} + series(1000, 12000, 1000, 25.0, 25.0) << qint64(12000)
            << qint64(1000) << true << QString() << qint64(-1);
        QTest::newRow("on the edge of the tolerance") << 10.0 << series(0, 12000, 1000, 24.6, 25.1) << qint64(12000)
                                                      << qint64(1000) << true << QString() << qint64(-1);
        QTest::newRow("just beyond the tolerance")
            << 10.0 << series(0, 12000, 1000, 24.59, 25.1) << qint64(12000) << qint64(1000) << false
            << QStringLiteral("TEC temperature 24.59 \u00b0C is 0.51 from its set-point 25.10 (\u00b10.50)")
            << qint64(-1);
        // Each reading is judged against the set-point it came with. The measured value hardly
        // moves here, yet the new set-point of 30 puts it 5.00 away.
        QTest::newRow("a set-point moved away")
            << 10.0 << stable + Readings{{13000, 25.0, 30.0}} << qint64(13000) << qint64(1000) << false
            << QStringLiteral("TEC temperature 25.00 \u00b0C is 5.00 from its set-point 30.00 (\u00b10.50)")
            << qint64(-1);
        QTest::newRow("last reading two passes old") << 10.0 << stable << qint64(14000) << qint64(1000) << true
                                                     << QString() << qint64(-1);
        // The age limit is two passes, 2000 ms here. An age of exactly 2000 passes in the row
        // before; 2001 is refused, although the text rounds it to 2 s.
        QTest::newRow("last reading older than two passes")
            << 10.0 << stable << qint64(14001) << qint64(1000) << false << "TEC temperature: no reading for 2 s"
            << qint64(-1);
        // Polling stopped for six seconds: what the value did then is not known.
        QTest::newRow("a gap in the readings")
            << 10.0 << series(0, 3000, 1000, 25.0, 25.0) + series(9000, 12000, 1000, 25.0, 25.0) << qint64(12000)
            << qint64(1000) << false << "TEC temperature stable for 3 s of 10 s" << qint64(7000);
        // Readings 2000 ms apart are still joined, while the 6000 ms in the row before break the
        // stretch, which then counts from 9000.
        QTest::newRow("a gap of two passes is none") << 10.0 << series(0, 12000, 2000, 25.0, 25.0) << qint64(12000)
                                                     << qint64(1000) << true << QString() << qint64(-1);
        QTest::newRow("no reading yet") << 10.0 << Readings() << qint64(1000) << qint64(1000) << false
                                        << "TEC temperature: no reading yet" << qint64(-1);
        // Without a pass length there is no measure for old readings or gaps, so even a good
        // history is refused.
        QTest::newRow("no pass timed yet") << 10.0 << stable << qint64(12000) << qint64(0) << false
                                           << "TEC temperature: waiting for a first full polling pass" << qint64(-1);
        // With a window of 0 s the reading at 0, off by 5, has no say; the one at 1000, off by
        // 0.2, decides.
        QTest::newRow("no window: the last reading decides")
            << 0.0 << Readings{{0, 30.0, 25.0}, {1000, 25.2, 25.0}} << qint64(1500) << qint64(1000) << true
            << QString() << qint64(-1);
        QTest::newRow("a fraction of a second") << 2.5 << series(0, 2000, 500, 25.0, 25.0) << qint64(2000)
                                                << qint64(500) << false << "TEC temperature stable for 2 s of 2.5 s"
                                                << qint64(500);
    }
    void verdict()
    {
        QFETCH(double, seconds);
        QFETCH(Readings, readings);
        QFETCH(qint64, now);
        QFETCH(qint64, passMs);
        QFETCH(bool, allowed);
        QFETCH(QString, reason);
        QFETCH(qint64, waitMs);

        PermitWindow window(permit(seconds), degrees, 2);
        for (const Reading &r : readings)
            window.addReading(r.time, r.measured, r.setValue);
        const PermitWindow::Verdict v = window.verdict(now, passMs);
        // The reason is compared first because the test function returns at the first mismatch,
        // and the text tells most about what went wrong.
        QCOMPARE(v.reason, reason);
        QCOMPARE(v.allowed, allowed);
        QCOMPARE(v.waitMs, waitMs);
    }

    void edgeOfTheTolerance_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("setValue");
        QTest::addColumn<bool>("within");
        // 20.1 - 20.0 is a hair beyond 0.1 in binary; the board's grid is
        // 0.1 and the value is on the edge.
        QTest::newRow("one grid step below") << 20.0 << 20.1 << true;
        QTest::newRow("one grid step above") << 20.2 << 20.1 << true;
        QTest::newRow("on the set-point") << 20.1 << 20.1 << true;
        // This row bounds the rounding slack: 0.11 against a tolerance of 0.1 must still be
        // refused, so the allowance has to stay below a hundredth.
        QTest::newRow("beyond by a hundredth") << 19.99 << 20.1 << false;
        QTest::newRow("two grid steps") << 20.3 << 20.1 << false;
    }
    void edgeOfTheTolerance()
    {
        QFETCH(double, measured);
        QFETCH(double, setValue);
        QFETCH(bool, within);
        SafetyDescription::LaserPermit p = permit(0.0);
        p.tolerance = 0.1;
        PermitWindow window(p, degrees, 1);
        QCOMPARE(window.withinTolerance(measured, setValue), within);
        // With no window, one reading at the time of asking settles the verdict, so it must agree
        // with withinTolerance().
        window.addReading(0, measured, setValue);
        QCOMPARE(window.verdict(0, 1000).allowed, within);
    }

    void waitsAndThenAllows()
    {
        PermitWindow window(permit(10.0), degrees, 2);
        window.addReading(0, 20.0, 25.0); // still cooling
        qint64 t = 0;
        // Time 0 is added a second time, so two readings may share a time. The value climbs by 1
        // each second: 24.0 at 4000 is still outside, 25.0 at 5000 is the first inside.
        for (; t <= 5000; t += 1000)
            window.addReading(t, 20.0 + t / 1000.0, 25.0);
        // The loop has left t at 6000, one second into the stable stretch.
        QVERIFY(!window.verdict(t, 1000).allowed);
        // In its window from 5000 on; the wait counts down with time.
        for (; t < 15000; t += 1000) {
            window.addReading(t, 25.0, 25.0);
            const PermitWindow::Verdict v = window.verdict(t, 1000);
            QVERIFY(!v.allowed);
            // The stretch began at 5000 and needs 10000 ms, so the permit is due at 15000: 9000 ms
            // to wait at 6000, 1000 ms at 14000.
            QCOMPARE(v.waitMs, 15000 - t);
        }
        window.addReading(15000, 25.0, 25.0);
        QVERIFY(window.verdict(15000, 1000).allowed);
    }

    void longHistoryKeepsItsWindow()
    {
        // An hour stable at ten readings a second, then one stray reading:
        // the window starts over however long the history was.
        PermitWindow window(permit(10.0), degrees, 2);
        qint64 t = 0;
        for (; t < 3600000; t += 100)
            window.addReading(t, 25.0, 25.0);
        QVERIFY(window.verdict(t, 500).allowed);
        // The stray reading falls at 3600000, and the first good one after it at 3600100. By
        // 3605000 that makes 4900 ms, shown as 4 s, with 5100 ms left.
        window.addReading(t, 26.0, 25.0);
        for (t += 100; t <= 3605000; t += 100)
            window.addReading(t, 25.0, 25.0);
        const PermitWindow::Verdict v = window.verdict(3605000, 500);
        QCOMPARE(v.reason, QStringLiteral("TEC temperature stable for 4 s of 10 s"));
        QCOMPARE(v.waitMs, qint64(5100));
    }

    void clearForgetsTheHistory()
    {
        PermitWindow window(permit(1.0), degrees, 1);
        for (qint64 t = 0; t <= 3000; t += 500)
            window.addReading(t, 25.0, 25.0);
        QVERIFY(window.verdict(3000, 500).allowed);
        window.clear();
        QCOMPARE(window.verdict(3000, 500).reason, QStringLiteral("TEC temperature: no reading yet"));
        // Only 500 ms separate this reading from the last one before clear(), so a history that
        // had survived would join up and allow at once. The answer of 0 s shows that the stretch
        // starts here.
        window.addReading(3500, 25.0, 25.0);
        QCOMPARE(window.verdict(3500, 500).reason, QStringLiteral("TEC temperature stable for 0 s of 1 s"));
    }
};

QTEST_GUILESS_MAIN(tst_PermitWindow)
#include "tst_permitwindow.moc"
