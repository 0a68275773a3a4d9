/*
 * Checks how WriteSequences follows a list of requests from start() to its end. Each case starts
 * one or two runs, reports requests to written() or dropped(), and compares the Progress that
 * comes back. A run ends once its written and dropped requests together reach its total, and
 * isEmpty() turns true when no run is left. A Progress with id 0 means that the request belonged
 * to no run.
 */
#include "session/writesequences.h"

#include <QtTest>

namespace {
// Gives "preset 1+2/3" for one request written and two dropped out of three. The id is not part of
// the text, so a caller that may get id 0 has to test it first, as followsTheWrites() does.
QString shown(const WriteSequences::Progress &p)
{
    return QStringLiteral("%1 %2+%3/%4").arg(p.label).arg(p.written).arg(p.dropped).arg(p.total);
}
} // namespace

class tst_WriteSequences : public QObject
{
    Q_OBJECT
private slots:
    // Each request written moves its run on, in the order the link writes
    // them; requests of nobody's run (polling, a click) change nothing.
    void followsTheWrites()
    {
        WriteSequences runs;
        runs.start(QStringLiteral("preset"), {QStringLiteral("P0100 01F4"), QStringLiteral("P0200 0064"), QStringLiteral("P0300 0FA0")});
        QStringList seen;
        for (const QString &request : QStringList{QStringLiteral("P0100 01F4"), QStringLiteral("J0100"), QStringLiteral("P0800 0004"), QStringLiteral("P0200 0064"), QStringLiteral("P0300 0FA0")}) {
            const WriteSequences::Progress p = runs.written(request);
            seen << (p.id ? shown(p) + (p.finished() ? QStringLiteral(" end") : QString()) : QStringLiteral("-"));
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("preset 1+0/3"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("preset 2+0/3"), QStringLiteral("preset 3+0/3 end")}));
        QVERIFY(runs.isEmpty());
    }

    void droppedRequestsEndTheRun_data()
    {
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<bool>("ended");
        const QStringList none;
        // One written and two dropped make three, so the run ends. J0100 adds nothing, and several
        // requests dropped in one call give one Progress for the run, not one per request.
        QTest::newRow("the rest dropped") << QStringList{QStringLiteral("P0100 0001")}
                                          << QStringList{QStringLiteral("P0200 0002"), QStringLiteral("P0300 0003"), QStringLiteral("J0100")}
                                          << QStringList{QStringLiteral("preset 1+2/3")} << true;
        QTest::newRow("only reads dropped") << QStringList{QStringLiteral("P0100 0001")} << QStringList{QStringLiteral("J0100")} << none << false;
        // P0200 0002 is the second request of the run, yet it can be dropped while the first one
        // is still waiting.
        QTest::newRow("part dropped, the rest still to go")
            << none << QStringList{QStringLiteral("P0200 0002")} << QStringList{QStringLiteral("preset 0+1/3")} << false;
        QTest::newRow("everything dropped") << none << QStringList{QStringLiteral("P0100 0001"), QStringLiteral("P0200 0002"), QStringLiteral("P0300 0003")}
                                            << QStringList{QStringLiteral("preset 0+3/3")} << true;
    }
    void droppedRequestsEndTheRun()
    {
        QFETCH(QStringList, written);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, reported);
        QFETCH(bool, ended);
        WriteSequences runs;
        runs.start(QStringLiteral("preset"), {QStringLiteral("P0100 0001"), QStringLiteral("P0200 0002"), QStringLiteral("P0300 0003")});
        for (const QString &request : written)
            runs.written(request);
        QStringList seen;
        for (const WriteSequences::Progress &p : runs.dropped(dropped))
            seen << shown(p);
        QCOMPARE(seen, reported);
        QCOMPARE(runs.isEmpty(), ended);
    }

    // Two runs with the same request: each write and each drop counts once.
    void sameRequestInTwoRuns()
    {
        WriteSequences runs;
        const int first = runs.start(QStringLiteral("a"), {QStringLiteral("P0100 0001")});
        const int second = runs.start(QStringLiteral("b"), {QStringLiteral("P0100 0001"), QStringLiteral("P0200 0002")});
        QVERIFY(first != second);
        // The run started first takes the write and, with a total of one, is over. That leaves b
        // to take the same request when it is dropped next.
        QCOMPARE(runs.written(QStringLiteral("P0100 0001")).id, first);
        const QList<WriteSequences::Progress> touched = runs.dropped({QStringLiteral("P0100 0001")});
        QCOMPARE(touched.size(), 1);
        QCOMPARE(shown(touched.first()), QStringLiteral("b 0+1/2"));
        QVERIFY(!runs.isEmpty());
    }

    void emptyRunIsNotFollowed()
    {
        WriteSequences runs;
        // Even a run without requests gets a positive id, but it is not kept: no write or drop
        // could ever end it.
        QVERIFY(runs.start(QStringLiteral("preset"), {}) > 0);
        QVERIFY(runs.isEmpty());
        QCOMPARE(runs.written(QStringLiteral("P0100 0001")).id, 0);
    }
};

QTEST_GUILESS_MAIN(tst_WriteSequences)
#include "tst_writesequences.moc"
