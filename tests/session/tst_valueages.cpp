#include "session/valueages.h"

#include <QtTest>

class tst_ValueAges : public QObject
{
    Q_OBJECT
private slots:
    void staleAfterTwoOfItsPasses_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("stale");
        // A pass takes 1000 ms below.
        QTest::newRow("fresh") << 1 << qint64(500) << false;
        QTest::newRow("two passes old") << 1 << qint64(2000) << false;
        QTest::newRow("older than two passes") << 1 << qint64(2001) << true;
        // Read every fifth pass: stale after ten.
        QTest::newRow("slow register, six passes") << 5 << qint64(6000) << false;
        QTest::newRow("slow register, eleven passes") << 5 << qint64(11000) << true;
    }
    void staleAfterTwoOfItsPasses()
    {
        QFETCH(int, interval);
        QFETCH(qint64, age);
        QFETCH(bool, stale);
        ValueAges ages;
        ages.read(QStringLiteral("0300"), 10000); // the first reply starts the first pass
        ages.passCompleted(11000);
        QCOMPARE(ages.passLength(), qint64(1000));
        ages.read(QStringLiteral("0300"), 11000);
        QCOMPARE(ages.lastRead(QStringLiteral("0300")), qint64(11000));
        QCOMPARE(ages.isStale(QStringLiteral("0300"), interval, 11000 + age), stale);
    }

    void nothingStaleWithoutATimedPassOrAValue()
    {
        ValueAges ages;
        ages.read(QStringLiteral("0300"), 1000);
        // No pass timed yet: how old is old is not known.
        QVERIFY(!ages.isStale(QStringLiteral("0300"), 1, 100000));
        ages.passCompleted(2000);
        QVERIFY(ages.isStale(QStringLiteral("0300"), 1, 100000));
        // Never read: nothing shown that could be old.
        QVERIFY(!ages.isStale(QStringLiteral("0301"), 1, 100000));
        QCOMPARE(ages.lastRead(QStringLiteral("0301")), qint64(-1));
        ages.clear();
        QVERIFY(!ages.isStale(QStringLiteral("0300"), 1, 100000));
        QCOMPARE(ages.passLength(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(tst_ValueAges)
#include "tst_valueages.moc"
