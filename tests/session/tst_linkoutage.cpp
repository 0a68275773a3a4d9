/*
 * Plays a scripted run of replies, time-outs and resets into one LinkOutage and checks what each
 * reply reports. A data row holds the events as strings. The test method splits each into a kind
 * and a time, makes the matching call and collects one number per reply. Time-outs and resets add
 * nothing to that list; their effect shows only in what later replies give.
 */
#include "session/linkoutage.h"
#include "testsupport.h"

#include <QtTest>

using TestSupport::texts;

// Events at times in milliseconds: "reply 1000", "timeout 2000", "reset".
// The expected column has, for each reply, the outage it reports in seconds
// (-1: none).
class tst_LinkOutage : public QObject
{
    Q_OBJECT
private slots:
    void outageFromTheLastReply_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<qint64>>("reported");

        QTest::newRow("replies only") << texts({"reply 0", "reply 150", "reply 300"}) << QList<qint64>{-1, -1, -1};
        QTest::newRow("from the last reply, not the time-out")
            << texts({"reply 1000", "timeout 2000", "reply 6000"}) << QList<qint64>{-1, 5};
        // The start stays at 1000 through all three time-outs: 11000 - 1000 = 10000 ms, so 10.
        // Counting from the first time-out would give 9.
        QTest::newRow("repeated time-outs keep the first start")
            << texts({"reply 1000", "timeout 2000", "timeout 3000", "timeout 4000", "reply 11000"})
            << QList<qint64>{-1, 10};
        // The second outage starts at the reply that ended the first: 6000 - 2499 = 3501 ms, so 4,
        // where cutting off the fraction would give 3.
        QTest::newRow("rounded to the nearest second")
            << texts({"reply 0", "timeout 1000", "reply 2499", "timeout 3500", "reply 6000"})
            << QList<qint64>{-1, 2, 4};
        QTest::newRow("half a second rounds up") << texts({"reply 0", "timeout 1000", "reply 1500"}) << QList<qint64>{-1, 2};
        QTest::newRow("never answered: from the time-out")
            << texts({"timeout 1000", "timeout 2000", "reply 4000"}) << QList<qint64>{3};
        QTest::newRow("told once") << texts({"reply 0", "timeout 1000", "reply 3000", "reply 3200"})
                                   << QList<qint64>{-1, 3, -1};
        QTest::newRow("a closed port is a new connection")
            << texts({"reply 0", "timeout 1000", "reset", "reply 9000"}) << QList<qint64>{-1, -1};
        QTest::newRow("after a reset, from the next time-out")
            << texts({"reply 0", "reset", "timeout 5000", "reply 7000"}) << QList<qint64>{-1, 2};
    }
    void outageFromTheLastReply()
    {
        QFETCH(QStringList, events);
        QFETCH(QList<qint64>, reported);
        LinkOutage outage;
        QList<qint64> seen;
        for (const QString &event : events) {
            const QString kind = event.section(QLatin1Char(' '), 0, 0);
            // "reset" has no second part, so this gives 0, which the reset branch does not use.
            const qint64 at = event.section(QLatin1Char(' '), 1).toLongLong();
            if (kind == QLatin1String("reply"))
                seen << outage.replied(at);
            else if (kind == QLatin1String("timeout"))
                outage.timedOut(at);
            else
                outage.reset();
        }
        QCOMPARE(seen, reported);
    }
};

QTEST_GUILESS_MAIN(tst_LinkOutage)
#include "tst_linkoutage.moc"
