/*
 * Plays refusals, answers and clears into one PollRefusals and checks which registers it leaves
 * out, and when. The same object carries its counts through a whole row, so the order of the
 * events decides the result. What a refusal returns is compared right after its event; the full
 * set of left-out registers is compared once the row is done.
 */
#include "session/pollrefusals.h"
#include "testsupport.h"

#include <QtTest>

using TestSupport::texts;

// Events as the session feeds them: "refused J0200" (an error reply to the
// request in flight), "answered 0200" (a reply applied to the register),
// "clear" (a new connection or model). The description's codes are those of
// `codes`. The expected column gives, for each event, the code its refusal
// left out (empty: none), and then the registers left out at the end.
class tst_PollRefusals : public QObject
{
    Q_OBJECT
private slots:
    void leftOutAfterThreeInARow_data()
    {
        const QStringList codes{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0a1a")};
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("events");
        // Needs an entry for every event, an empty one for answers and clears too.
        QTest::addColumn<QStringList>("leaving"); // per event
        QTest::addColumn<QStringList>("leftOut");

        QTest::newRow("three in a row")
            << codes << texts({"refused J0200", "refused J0200", "refused J0200"})
            << texts({"", "", "0200"}) << texts({"0200"});
        // The count goes 1, 2, back to 0 at the answer, then 1, 2, so it does not reach three.
        QTest::newRow("an answer between starts the count again")
            << codes << texts({"refused J0200", "refused J0200", "answered 0200", "refused J0200", "refused J0200"})
            << texts({"", "", "", "", ""}) << QStringList();
        // The answer for 0100 leaves the count of 0200 at 1; the two refusals after it make 2 and
        // 3.
        QTest::newRow("another register's answer does not")
            << codes << texts({"refused J0200", "answered 0100", "refused J0200", "refused J0200"})
            << texts({"", "", "", "0200"}) << texts({"0200"});
        // The fifth event is the third refusal of 0100, while 0200 stands at 2 and stays in.
        QTest::newRow("each register counts for itself")
            << codes << texts({"refused J0100", "refused J0200", "refused J0100", "refused J0200", "refused J0100"})
            << texts({"", "", "", "", "0100"}) << texts({"0100"});
        // The request has the code in capitals, the description in small letters. The result takes
        // the description's spelling, which is why refused() is given the codes.
        QTest::newRow("named as the description writes it")
            << codes << texts({"refused J0A1A", "refused J0A1A", "refused J0A1A"})
            << texts({"", "", "0a1a"}) << texts({"0a1a"});
        QTest::newRow("once left out, told once")
            << codes << texts({"refused J0200", "refused J0200", "refused J0200", "refused J0200"})
            << texts({"", "", "0200", ""}) << texts({"0200"});
        // 0702 and 0999 are refused three times each, enough to leave out a listed register, but
        // neither is among the codes.
        QTest::newRow("writes, the model ID and unknown registers count for nothing")
            << codes
            << texts({"refused P0200 0001", "refused J0702", "refused J0702", "refused J0702", "refused J0999",
                           "refused J0999", "refused J0999", "refused hello"})
            << texts({"", "", "", "", "", "", "", ""}) << QStringList();
        QTest::newRow("a new connection reads every register again")
            << codes << texts({"refused J0200", "refused J0200", "refused J0200", "clear", "refused J0200"})
            << texts({"", "", "0200", "", ""}) << QStringList();
        // Four refusals in all, but two on each side of the clear. Had the count lived on, the
        // fourth event would return 0100.
        QTest::newRow("and counts from nothing")
            << codes << texts({"refused J0100", "refused J0100", "clear", "refused J0100", "refused J0100"})
            << texts({"", "", "", "", ""}) << QStringList();
        // 0200 reaches three first, at the fifth event, and 0100 at the sixth; the final list is
        // sorted by code, not by when they left.
        QTest::newRow("in code order")
            << codes
            << texts({"refused J0200", "refused J0100", "refused J0200", "refused J0100", "refused J0200",
                           "refused J0100"})
            << texts({"", "", "", "", "0200", "0100"}) << texts({"0100", "0200"});
    }
    void leftOutAfterThreeInARow()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, events);
        QFETCH(QStringList, leaving);
        QFETCH(QStringList, leftOut);
        // The loop indexes both lists by event, so a row of uneven length has to stop here.
        QCOMPARE(leaving.size(), events.size());
        PollRefusals refusals;
        for (int i = 0; i < events.size(); ++i) {
            const QString kind = events.at(i).section(QLatin1Char(' '), 0, 0);
            // Takes everything after the first space, so "P0200 0001" reaches refused() whole.
            const QString what = events.at(i).section(QLatin1Char(' '), 1);
            QString left;
            if (kind == QLatin1String("refused"))
                left = refusals.refused(what, codes);
            else if (kind == QLatin1String("answered"))
                refusals.answered(what);
            else
                refusals.clear();
            QVERIFY2(left == leaving.at(i), qPrintable(QStringLiteral("event %1 (%2): %3").arg(i).arg(events.at(i), left)));
        }
        QCOMPARE(refusals.leftOutCodes(), leftOut);
        // The same size and every code contained: together these show both accessors give the same
        // registers, without relying on an order in leftOut().
        QCOMPARE(refusals.leftOut().size(), leftOut.size());
        for (const QString &code : leftOut)
            QVERIFY(refusals.leftOut().contains(code));
    }
};

QTEST_GUILESS_MAIN(tst_PollRefusals)
#include "tst_pollrefusals.moc"
