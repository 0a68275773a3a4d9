#include "link/pausetimer.h"

#include <QtTest>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

class tst_PauseTimer : public QObject
{
    Q_OBJECT

private slots:
    // Fires once, and never before its interval has passed: the board
    // relies on every pause as a minimum.
    void firesOnceAfterTheInterval_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("no pause") << 0;
        QTest::newRow("short") << 3;
        QTest::newRow("commands pause") << 50;
        QTest::newRow("over a second") << 1001;
    }
    void firesOnceAfterTheInterval()
    {
        QFETCH(int, ms);
        PauseTimer timer;
        QSignalSpy fired(&timer, &PauseTimer::timeout);
        QVERIFY(fired.isValid());
        QElapsedTimer clock;
        qint64 firedAtNs = -1;
        connect(&timer, &PauseTimer::timeout, this, [&] { firedAtNs = clock.nsecsElapsed(); });

        clock.start();
        timer.start(std::chrono::milliseconds(ms));
        QVERIFY(timer.isActive());
        QVERIFY(fired.wait(10000));
        QVERIFY2(firedAtNs >= qint64(ms) * 1000000, qPrintable(QString::number(firedAtNs)));
        QVERIFY(!timer.isActive());

        // Single shot: a later, longer timer comes first.
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy laterFired(&later, &QTimer::timeout);
        QVERIFY(laterFired.isValid());
        later.start(ms + 50);
        QVERIFY(laterFired.wait(10000));
        QCOMPARE(fired.size(), 1);
    }

    // A stopped timer stays quiet, also when its time had come already.
    void stopAndRestart()
    {
        PauseTimer timer;
        QSignalSpy fired(&timer, &PauseTimer::timeout);
        QVERIFY(fired.isValid());

        timer.start(0ms);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5) {
            // Its time passes here, before the event loop sees it.
        }
        timer.stop();
        QVERIFY(!timer.isActive());
        QTimer reference;
        reference.setSingleShot(true);
        QSignalSpy referenceFired(&reference, &QTimer::timeout);
        QVERIFY(referenceFired.isValid());
        reference.start(50);
        QVERIFY(referenceFired.wait(10000));
        QCOMPARE(fired.size(), 0);

        // A restart counts from the restart.
        timer.start(20ms);
        clock.restart();
        timer.start(200ms);
        QVERIFY(fired.wait(10000));
        QCOMPARE(fired.size(), 1);
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
    }

    // A restart replaces the running interval, whichever of the two ways
    // (the loop's zero timer, the timerfd) either of them takes: it fires
    // once, after the new interval, and the old one never fires.
    void restartTakesTheNewInterval_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("pause, then none") << 100 << 0;
        QTest::newRow("none, then a pause") << 0 << 100;
        QTest::newRow("long, then short") << 400 << 30;
        QTest::newRow("short, then long") << 30 << 200;
    }
    void restartTakesTheNewInterval()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        PauseTimer timer;
        QSignalSpy fired(&timer, &PauseTimer::timeout);
        QVERIFY(fired.isValid());
        QElapsedTimer clock;
        timer.start(std::chrono::milliseconds(first));
        clock.start();
        timer.start(std::chrono::milliseconds(second));
        QVERIFY(fired.wait(10000));
        QVERIFY2(clock.elapsed() >= second, qPrintable(QString::number(clock.elapsed())));

        // Past the first interval too: nothing more.
        QTimer reference;
        reference.setSingleShot(true);
        QSignalSpy referenceFired(&reference, &QTimer::timeout);
        QVERIFY(referenceFired.isValid());
        reference.start(std::max(first, second) + 50);
        QVERIFY(referenceFired.wait(10000));
        QCOMPARE(fired.size(), 1);
        QVERIFY(!timer.isActive());
    }
};

QTEST_GUILESS_MAIN(tst_PauseTimer)
#include "tst_pausetimer.moc"
