/*
 * Checks that a moment is turned into the text of the local wall clock, across changes of summer
 * time, the turn of a year and times before 1970. The table asks a fresh LogTimeStamp for the same
 * moment twice; the list of steps drives one object through changing moments, because its cache
 * might hand out the text of an earlier one.
 */
#include "log/logtimestamp.h"

#include <QtTest>

namespace {
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

class tst_LogTimeStamp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The system zone of this test: one with summer time.
        qputenv("TZ", "Europe/Berlin");
    }

    void localWallTime_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        QTest::newRow("winter") << utc(2019, 12, 3, 13, 5, 9) << "03.12.2019 14:05:09";
        QTest::newRow("summer") << utc(2019, 7, 3, 13, 5, 9) << "03.07.2019 15:05:09";
        QTest::newRow("new year's eve in UTC") << utc(2019, 12, 31, 23, 30, 0) << "01.01.2020 00:30:00";
        // Milliseconds are cut off, not rounded: rounding up would give the next second, which the
        // local clock shows as 03:00:00.
        QTest::newRow("before summer time") << utc(2021, 3, 28, 0, 59, 59, 999) << "28.03.2021 01:59:59";
        QTest::newRow("summer time begins") << utc(2021, 3, 28, 1, 0, 0) << "28.03.2021 03:00:00";
        QTest::newRow("last summer second") << utc(2021, 10, 31, 0, 59, 59) << "31.10.2021 02:59:59";
        // One second after the row above, yet the text goes back from 02:59:59 to 02:00:00 as the
        // offset falls from two hours to one.
        QTest::newRow("winter time again") << utc(2021, 10, 31, 1, 0, 0) << "31.10.2021 02:00:00";
        QTest::newRow("local time as given") << QDateTime(QDate(2019, 12, 3), QTime(14, 5, 9)) << "03.12.2019 14:05:09";
    }
    void localWallTime()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        if (!QTimeZone(QByteArrayLiteral("Europe/Berlin")).isValid())
            QSKIP("no time zone data on this machine");
        LogTimeStamp stamp;
        QCOMPARE(stamp.text(when), text);
        // The same moment again comes from the cache, unchanged.
        QCOMPARE(stamp.text(when), text);
        // The zone given by the constructor, not the system's.
        LogTimeStamp tokyo(QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
        if (when.timeSpec() == Qt::UTC)
            QCOMPARE(tokyo.text(when), when.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo"))).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    }

    void eachSecondItsOwnText()
    {
        // A clock that moves on, stands still within a second, and is set back.
        const QList<QPair<QDateTime, QString>> steps{
            {utc(2020, 5, 1, 8, 0, 0, 0), QStringLiteral("01.05.2020 10:00:00")},
            {utc(2020, 5, 1, 8, 0, 0, 999), QStringLiteral("01.05.2020 10:00:00")},
            {utc(2020, 5, 1, 8, 0, 1, 0), QStringLiteral("01.05.2020 10:00:01")},
            {utc(2020, 5, 1, 8, 1, 1, 0), QStringLiteral("01.05.2020 10:01:01")},
            {utc(2020, 5, 2, 8, 1, 1, 0), QStringLiteral("02.05.2020 10:01:01")},
            {utc(2020, 5, 1, 8, 0, 0, 500), QStringLiteral("01.05.2020 10:00:00")},
            {utc(1969, 12, 31, 23, 59, 59, 500), QStringLiteral("01.01.1970 00:59:59")},
            {utc(1970, 1, 1, 0, 0, 0, 0), QStringLiteral("01.01.1970 01:00:00")},
        };
        // One object serves all steps, so each meets the cache its predecessor left. The moment
        // half a second before 1970 is -500 ms: division that cuts towards zero would put it in
        // second 0, together with the step after it.
        LogTimeStamp stamp;
        for (const auto &step : steps)
            QCOMPARE(stamp.text(step.first), step.second);
    }
};

QTEST_GUILESS_MAIN(tst_LogTimeStamp)
#include "tst_logtimestamp.moc"
