#include "config/command.h"
#include "config/pollwalk.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {
// A description's register map with owned commands.
struct Registers
{
    std::vector<std::unique_ptr<Command>> owned;
    QMap<QString, Command *> map;

    Command *add(const QString &code, quint8 interval = 1)
    {
        owned.push_back(std::make_unique<Command>(code, QString(), 1.0, interval, false));
        map.insert(code, owned.back().get());
        return owned.back().get();
    }
    void pollOnNextTurn()
    {
        for (Command *c : qAsConst(map))
            c->pollOnNextTurn();
    }
};

QStringList repeated(const QString &text, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list << text;
    return list;
}

// The codes the walk chooses in `turns` consecutive steps.
QStringList walk(const QMap<QString, Command *> &map, QString &position, bool &pollAll, int turns)
{
    QStringList codes;
    for (int i = 0; i < turns; ++i) {
        const PollWalk::Step step = PollWalk::next(map, position, pollAll);
        codes << (step.command ? step.command->getCode() : QStringLiteral("-"));
        position = step.nextPosition;
    }
    return codes;
}
} // namespace

class tst_PollWalk : public QObject
{
    Q_OBJECT
private slots:
    void emptyDescriptionChoosesNothing()
    {
        QMap<QString, Command *> none;
        bool pollAll = true;
        const PollWalk::Step step = PollWalk::next(none, QStringLiteral("0100"), pollAll);
        QVERIFY(!step.command);
        QVERIFY(step.nextPosition.isEmpty());
        QVERIFY(pollAll);
    }

    void ascendingCodeOrderAndWrap()
    {
        Registers regs;
        // Inserted out of order: the walk follows the code text.
        regs.add(QStringLiteral("0700"));
        regs.add(QStringLiteral("0100"));
        regs.add(QStringLiteral("0200"));
        regs.pollOnNextTurn();
        QString position;
        bool pollAll = true;
        QCOMPARE(walk(regs.map, position, pollAll, 7),
                 (QStringList{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0700"), QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0700"), QStringLiteral("0100")}));
        QCOMPARE(position, QStringLiteral("0200"));
        QVERIFY(!pollAll);
    }

    // Registers the board refuses are passed over without being asked; the
    // others keep their order and counters.
    void leftOutRegistersArePassedOver()
    {
        Registers regs;
        regs.add(QStringLiteral("0100"));
        Command *refused = regs.add(QStringLiteral("0200"), 5);
        regs.add(QStringLiteral("0700"));
        regs.pollOnNextTurn();
        QString position = QStringLiteral("0200");
        bool pollAll = true;
        const QSet<QString> leftOut{QStringLiteral("0200")};
        QStringList codes;
        for (int i = 0; i < 5; ++i) {
            const PollWalk::Step step = PollWalk::next(regs.map, position, pollAll, leftOut);
            codes << step.command->getCode();
            position = step.nextPosition;
        }
        QCOMPARE(codes, (QStringList{QStringLiteral("0700"), QStringLiteral("0100"), QStringLiteral("0700"), QStringLiteral("0100"), QStringLiteral("0700")}));
        // Never asked: it is still due on its next turn.
        QVERIFY(refused->isTimeToPoll());

        bool all = false;
        const PollWalk::Step none = PollWalk::next(regs.map, QString(), all, {QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0700")});
        QVERIFY(!none.command);
    }

    void pollAllHoldsForOneTurnAndIsClearedOnTheWrap()
    {
        Registers regs;
        regs.add(QStringLiteral("0100"));
        regs.add(QStringLiteral("0101"), 10);
        regs.add(QStringLiteral("0102"), 10);
        QString position;
        bool pollAll = true;
        // Counters at 0: due anyway; the forced turn reads every register.
        QCOMPARE(walk(regs.map, position, pollAll, 3), (QStringList{QStringLiteral("0100"), QStringLiteral("0101"), QStringLiteral("0102")}));
        QVERIFY(!pollAll);
        QVERIFY(position.isEmpty());
        // Then only the interval-1 register, until the others come due again.
        QCOMPARE(walk(regs.map, position, pollAll, 9), repeated(QStringLiteral("0100"), 9));
        QCOMPARE(walk(regs.map, position, pollAll, 3), (QStringList{QStringLiteral("0100"), QStringLiteral("0101"), QStringLiteral("0102")}));
    }

    void intervalsCountEveryVisit_data()
    {
        QTest::addColumn<int>("interval");
        QTest::newRow("5") << 5;
        QTest::newRow("10") << 10;
    }
    void intervalsCountEveryVisit()
    {
        QFETCH(int, interval);
        Registers regs;
        regs.add(QStringLiteral("0100"));
        regs.add(QStringLiteral("0200"), quint8(interval));
        regs.pollOnNextTurn();
        QString position;
        bool pollAll = true;
        QCOMPARE(walk(regs.map, position, pollAll, 2), (QStringList{QStringLiteral("0100"), QStringLiteral("0200")}));

        // After the full pass the slow register is read on every interval-th
        // visit; visits that do not send still advance its counter.
        const QStringList codes = walk(regs.map, position, pollAll, 3 * interval);
        QCOMPARE(codes.count(QStringLiteral("0200")), 2);
        QCOMPARE(codes.count(QStringLiteral("0100")), 3 * interval - 2);
        const int first = codes.indexOf(QStringLiteral("0200"));
        const int second = codes.indexOf(QStringLiteral("0200"), first + 1);
        // Between two reads of 0200 the walk visited it interval - 1 times
        // without sending, and read 0100 after each of those visits and once
        // before them.
        QCOMPARE(second - first - 1, interval);
    }

    void aRegisterThatIsNeverDueAloneStillEnds()
    {
        Registers regs;
        regs.add(QStringLiteral("0100"), 100);
        QString position;
        bool pollAll = false;
        // Its counter passes through 0 within 101 checks, so one step ends
        // with it chosen.
        regs.map.first()->isTimeToPoll(); // counter 1: not due for 100 checks
        const PollWalk::Step step = PollWalk::next(regs.map, position, pollAll);
        QVERIFY(step.command);
        QCOMPARE(step.command->getCode(), QStringLiteral("0100"));
    }

    void positionIsACodeThatOutlivesTheDescription()
    {
        QString position;
        bool pollAll = true;
        {
            Registers first;
            for (const char *code : {"0100", "0200", "0300", "0400"})
                first.add(QLatin1String(code));
            first.pollOnNextTurn();
            QCOMPARE(walk(first.map, position, pollAll, 2), (QStringList{QStringLiteral("0100"), QStringLiteral("0200")}));
            QCOMPARE(position, QStringLiteral("0300"));
        } // description cleared: its commands are gone
        Registers second;
        // 0300 is not described any more: the walk resumes after it.
        for (const char *code : {"0100", "0250", "0350", "0500"})
            second.add(QLatin1String(code));
        second.pollOnNextTurn();
        QCOMPARE(walk(second.map, position, pollAll, 4), (QStringList{QStringLiteral("0350"), QStringLiteral("0500"), QStringLiteral("0100"), QStringLiteral("0250")}));
    }

    void positionBeyondEveryCodeWrapsAndEndsTheForcedTurn()
    {
        Registers regs;
        regs.add(QStringLiteral("0100"), 10);
        regs.add(QStringLiteral("0200"));
        bool pollAll = true;
        // Counters advance past 0: only 0200 is due on the wrapped turn.
        regs.map.value(QStringLiteral("0100"))->isTimeToPoll();
        regs.map.value(QStringLiteral("0200"))->isTimeToPoll();
        const PollWalk::Step step = PollWalk::next(regs.map, QStringLiteral("0A1A"), pollAll);
        QVERIFY(step.command);
        QCOMPARE(step.command->getCode(), QStringLiteral("0200"));
        QVERIFY(!pollAll);
        QVERIFY(step.nextPosition.isEmpty());
    }

    void forcedTurnFromTheMiddleCoversTheRestOfTheMap()
    {
        Registers regs;
        for (const char *code : {"0100", "0101", "0102", "0103"})
            regs.add(QLatin1String(code), 10);
        // Every counter past 0: nothing is due on its own for a while.
        for (Command *c : qAsConst(regs.map))
            c->isTimeToPoll();
        QString position = QStringLiteral("0102");
        bool pollAll = true;
        QCOMPARE(walk(regs.map, position, pollAll, 2), (QStringList{QStringLiteral("0102"), QStringLiteral("0103")}));
        QVERIFY(!pollAll);
        QVERIFY(position.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_PollWalk)
#include "tst_pollwalk.moc"
