#include "safety/silencewatch.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// The decisions on a clock the test moves; one run on the system's clock
// shows that the watch's own timer calls them.
class tst_SilenceWatch : public QObject
{
    Q_OBJECT

    qint64 now = 1000000;
    SilenceWatch::Clock clock()
    {
        return [this] { return now; };
    }

private slots:
    void init() { now = 1000000; }

    void silentOnceAfterItsSecondsWhileConnected()
    {
        SilenceWatch watch(5.0, clock());
        QSignalSpy began(&watch, &SilenceWatch::silenceBegan);
        QSignalSpy ended(&watch, &SilenceWatch::silenceEnded);
        QVERIFY(began.isValid() && ended.isValid());
        QCOMPARE(SilenceWatch::alarmText(), QStringLiteral("board silent"));

        // Not connected: nothing is expected of the board.
        now += 60000;
        watch.check();
        QCOMPARE(watch.msUntilSilent(), qint64(-1));
        QCOMPARE(began.size(), 0);

        // The count runs from the connection.
        watch.setConnected(true);
        const qint64 connectedAt = now;
        QCOMPARE(watch.msUntilSilent(), qint64(5000));
        now += 3000;
        watch.replyReceived();
        QCOMPARE(watch.quietSince(), now);
        now += 4999;
        watch.check();
        QCOMPARE(watch.msUntilSilent(), qint64(1));
        QCOMPARE(began.size(), 0);
        now += 1;
        watch.check();
        QCOMPARE(began.size(), 1);
        QCOMPARE(began.at(0).at(0).toLongLong(), connectedAt + 3000);
        QVERIFY(watch.isSilent());
        QCOMPARE(watch.msUntilSilent(), qint64(-1));

        // Once, however long it lasts.
        now += 60000;
        watch.check();
        QCOMPARE(began.size(), 1);
        QCOMPARE(ended.size(), 0);

        // Replies back: over, and the count starts again from there.
        watch.replyReceived();
        QCOMPARE(ended.size(), 1);
        QVERIFY(!watch.isSilent());
        watch.replyReceived();
        QCOMPARE(ended.size(), 1);
        now += 5000;
        watch.check();
        QCOMPARE(began.size(), 2);
    }

    void connectingAgainRestartsTheCount()
    {
        SilenceWatch watch(2.0, clock());
        QSignalSpy began(&watch, &SilenceWatch::silenceBegan);
        QSignalSpy ended(&watch, &SilenceWatch::silenceEnded);
        watch.setConnected(true);
        now += 2000;
        watch.check();
        QCOMPARE(began.size(), 1);

        // The link goes: the silence is over with it.
        watch.setConnected(false);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!watch.isSilent());
        watch.setConnected(false);
        QCOMPARE(ended.size(), 1);

        // Replies while not connected do not start a count.
        watch.replyReceived();
        now += 10000;
        watch.check();
        QCOMPARE(began.size(), 1);

        // Connected again: from then, not from the last reply.
        watch.setConnected(true);
        now += 1999;
        watch.check();
        QCOMPARE(began.size(), 1);
        watch.setConnected(true); // already: the count goes on
        now += 1;
        watch.check();
        QCOMPARE(began.size(), 2);
    }

    void fractionOfASecond()
    {
        SilenceWatch watch(0.25, clock());
        QSignalSpy began(&watch, &SilenceWatch::silenceBegan);
        watch.setConnected(true);
        now += 249;
        watch.check();
        QCOMPARE(began.size(), 0);
        now += 1;
        watch.check();
        QCOMPARE(began.size(), 1);
    }

    void itsTimerComesDueOnTheSystemClock()
    {
        SilenceWatch watch(0.2);
        QSignalSpy began(&watch, &SilenceWatch::silenceBegan);
        QSignalSpy ended(&watch, &SilenceWatch::silenceEnded);
        QElapsedTimer elapsed;
        elapsed.start();
        watch.setConnected(true);
        // A reply while the timer runs: the timer, due 200 ms after the
        // connection, comes due before the silence and waits on for the
        // rest. Timers fire in the order they are due, however late.
        QTimer::singleShot(100, Qt::PreciseTimer, &watch, [&watch] { watch.replyReceived(); });
        QVERIFY(began.wait(10000));
        QCOMPARE(began.size(), 1);
        // 200 ms after the reply, not after the connection (less a few ms:
        // two clocks that count whole milliseconds).
        QVERIFY2(elapsed.elapsed() >= 290, qPrintable(QString::number(elapsed.elapsed())));
        watch.replyReceived();
        QCOMPARE(ended.size(), 1);
        QVERIFY(began.wait(10000));
        QCOMPARE(began.size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_SilenceWatch)
#include "tst_silencewatch.moc"
