/*
 * Drives an alarm list through its calls and checks what it then reports. Clearing and
 * acknowledging are two independent steps, and an alarm counts until both are done; most checks
 * here come back to that rule. Times are passed in as plain numbers and signals arrive directly,
 * so nothing waits for a clock. Where the signals matter, a spy records them and the helpers turn
 * them into short text lines to compare. Each test builds its own list, so no alarm or id carries
 * over.
 */
#include "safety/alarmlist.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Acknowledged leaves the switch for the return below it, so there is a result on every path
// without a default. A compiler that checks enum switches can then point out a change added later.
QString changeName(AlarmList::Change change)
{
    switch (change) {
    case AlarmList::Change::Raised:
        return QStringLiteral("raised");
    case AlarmList::Change::Cleared:
        return QStringLiteral("cleared");
    case AlarmList::Change::Acknowledged:
        break;
    }
    return QStringLiteral("acknowledged");
}

// The spy's signals as "<change> <id> <text>".
QStringList changes(const QSignalSpy &spy)
{
    QStringList lines;
    // The spy is itself a list: one entry per emission, holding that signal's arguments in order,
    // here the alarm and then the change.
    for (const QList<QVariant> &arguments : spy) {
        const AlarmList::Alarm alarm = arguments.at(0).value<AlarmList::Alarm>();
        // The text goes in last, so a percent sign followed by a digit in an alarm's text is not
        // taken for a placeholder.
        lines << QStringLiteral("%1 %2 %3")
                     .arg(changeName(arguments.at(1).value<AlarmList::Change>()))
                     .arg(alarm.id)
                     .arg(alarm.text);
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the rows for the test of the
// same name.
class tst_AlarmList : public QObject
{
    Q_OBJECT
private slots:
    void lifeOfAnAlarm()
    {
        AlarmList alarms;
        QSignalSpy spy(&alarms, &AlarmList::alarmChanged);
        QVERIFY(spy.isValid());

        const int id = alarms.raise(1000, QStringLiteral("Overheat is lit"));
        QCOMPARE(alarms.count(), 1);
        QCOMPARE(alarms.alarm(id)->state(), AlarmList::State::Active);
        QCOMPARE(alarms.alarm(id)->time, qint64(1000));
        QCOMPARE(spy.size(), 1);
        // Read from the signal and not from the list: a listener gets the alarm as it stood when
        // it was raised.
        const AlarmList::Alarm raised = spy.at(0).at(0).value<AlarmList::Alarm>();
        QCOMPARE(raised.id, id);
        QVERIFY(raised.active && !raised.acknowledged);

        alarms.clear(id, 2000);
        QCOMPARE(alarms.alarm(id)->state(), AlarmList::State::Cleared);
        QCOMPARE(alarms.alarm(id)->clearedTime, qint64(2000));
        // Gone but not seen: it still counts.
        QCOMPARE(alarms.count(), 1);
        QVERIFY(alarms.counts(id));
        alarms.clear(id, 2500); // already cleared: nothing changes
        QCOMPARE(alarms.alarm(id)->clearedTime, qint64(2000));

        // Returns how many alarms this call newly acknowledged, hence 1 here and 0 on the repeat.
        QCOMPARE(alarms.acknowledgeAll(3000), 1);
        QCOMPARE(alarms.count(), 0);
        QVERIFY(!alarms.counts(id));
        QCOMPARE(alarms.alarm(id)->acknowledgedTime, qint64(3000));
        QCOMPARE(alarms.acknowledgeAll(4000), 0); // nothing left to acknowledge
        // Kept for the list in the window.
        QCOMPARE(alarms.alarms().size(), 1);

        alarms.clear(12345, 5000); // no such alarm
        // Five calls follow the raise but only two more signals: the second clear, the second
        // acknowledgeAll and the unknown id stay quiet. The id 1 is the first a new list gives.
        QCOMPARE(changes(spy), (QStringList{QStringLiteral("raised 1 Overheat is lit"),
                                            QStringLiteral("cleared 1 Overheat is lit"),
                                            QStringLiteral("acknowledged 1 Overheat is lit")}));
    }

    void acknowledgingOneLeavesTheOthers()
    {
        AlarmList alarms;
        const int silent = alarms.raise(1000, QStringLiteral("board silent"));
        const int trip = alarms.raise(1500, QStringLiteral("Overheat is lit"));
        // Connected after both raises, so the lines compared at the end hold no "raised".
        QSignalSpy spy(&alarms, &AlarmList::alarmChanged);
        alarms.clear(silent, 2000);
        alarms.acknowledge(silent, 2000);
        alarms.acknowledge(silent, 3000); // already acknowledged: nothing changes
        alarms.acknowledge(12345, 3000);  // no such alarm
        QVERIFY(!alarms.counts(silent));
        QCOMPARE(alarms.alarm(silent)->acknowledgedTime, qint64(2000));
        QVERIFY(alarms.counts(trip));
        QCOMPARE(alarms.texts(), QStringList{QStringLiteral("Overheat is lit")});
        QCOMPARE(changes(spy), (QStringList{QStringLiteral("cleared 1 board silent"),
                                            QStringLiteral("acknowledged 1 board silent")}));
    }

    // An alarm stops counting only in the last row, with both flags set. The state shows Cleared
    // over Acknowledged, so it alone does not tell whether a cleared alarm was seen.
    void countsWhileActiveOrNotAcknowledged_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<AlarmList::State>("state");
        QTest::newRow("active") << false << false << true << AlarmList::State::Active;
        QTest::newRow("acknowledged while it holds") << false << true << true << AlarmList::State::Acknowledged;
        QTest::newRow("cleared, not acknowledged") << true << false << true << AlarmList::State::Cleared;
        QTest::newRow("cleared and acknowledged") << true << true << false << AlarmList::State::Cleared;
    }
    void countsWhileActiveOrNotAcknowledged()
    {
        QFETCH(bool, cleared);
        QFETCH(bool, acknowledged);
        QFETCH(bool, counts);
        QFETCH(AlarmList::State, state);
        // Both orders of clearing and acknowledging end the same.
        for (const bool acknowledgeFirst : {false, true}) {
            AlarmList alarms;
            const int id = alarms.raise(0, QStringLiteral("board silent"));
            // At most one of the two acknowledgeAll calls runs in a pass. With both flags set, the
            // passes are acknowledge at 1 then clear at 2, and clear at 2 then acknowledge at 3.
            if (acknowledged && acknowledgeFirst)
                alarms.acknowledgeAll(1);
            if (cleared)
                alarms.clear(id, 2);
            if (acknowledged && !acknowledgeFirst)
                alarms.acknowledgeAll(3);
            QCOMPARE(alarms.counts(id), counts);
            QCOMPARE(alarms.count(), counts ? 1 : 0);
            QCOMPARE(alarms.alarm(id)->state(), state);
            QCOMPARE(alarms.texts(), counts ? QStringList{QStringLiteral("board silent")} : QStringList());
        }
    }

    void listForTheInstrumentInterface_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("list");
        // With no alarms the reply is still a pair of quotes, not an empty line.
        QTest::newRow("none") << QStringList() << QStringLiteral("\"\"");
        QTest::newRow("one") << QStringList{QStringLiteral("board silent")} << QStringLiteral("\"board silent\"");
        QTest::newRow("oldest first")
            << QStringList{QStringLiteral("Overheat is lit"), QStringLiteral("TEC temperature 43.1 above 42 for 2 s")}
            << QStringLiteral("\"Overheat is lit\",\"TEC temperature 43.1 above 42 for 2 s\"");
        // The opening quote and the doubled inner one make three in a row. The comma in "a,b"
        // stays inside its quotes and so does not split the entry.
        QTest::newRow("inner quotes doubled") << QStringList{QStringLiteral("\"Hot\" is lit"), QStringLiteral("a,b")}
                                              << QStringLiteral("\"\"\"Hot\"\" is lit\",\"a,b\"");
        // A label from the description with a line end would otherwise end
        // the reply line early.
        QTest::newRow("line ends as blanks") << QStringList{QStringLiteral("Over\r\nheat is lit")}
                                             << QStringLiteral("\"Over  heat is lit\"");
    }
    void listForTheInstrumentInterface()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, list);
        AlarmList alarms;
        // One that no longer counts is not listed.
        const int done = alarms.raise(0, QStringLiteral("gone and seen"));
        alarms.clear(done, 1);
        alarms.acknowledgeAll(2);
        // All are raised at the same time, 10, so the expected order rests on the order of
        // raising.
        for (const QString &text : texts)
            alarms.raise(10, text);
        QCOMPARE(alarms.scpiList(), list);
        QCOMPARE(alarms.count(), texts.size());
    }

    void newestCountingForTheBanner()
    {
        AlarmList alarms;
        // Nothing counts yet, so the result tests false; it has to be checked before it is
        // dereferenced.
        QVERIFY(!alarms.newestCounting());
        const int first = alarms.raise(1, QStringLiteral("Overheat is lit"));
        const int second = alarms.raise(2, QStringLiteral("board silent"));
        QCOMPARE(alarms.newestCounting()->id, second);
        alarms.clear(second, 3);
        alarms.acknowledgeAll(4);
        // The first still holds, acknowledged: it is the banner's now.
        QCOMPARE(alarms.newestCounting()->id, first);
        // Already acknowledged, so clearing alone finishes it and the banner has nothing left.
        alarms.clear(first, 5);
        QVERIFY(!alarms.newestCounting());
        alarms.reset();
        QVERIFY(alarms.alarms().isEmpty());
        QVERIFY(!alarms.alarm(first));
    }

    void finishedAlarmsAreBounded()
    {
        AlarmList alarms;
        const int holding = alarms.raise(0, QStringLiteral("Interlock is lit"));
        const int unseen = alarms.raise(0, QStringLiteral("board silent"));
        alarms.clear(unseen, 1);
        // A condition that comes and goes all night.
        int last = 0;
        // From the second pass on, the alarms are cleared but not acknowledged. They still count,
        // so the limit does not apply to them until the acknowledgeAll after the loop.
        for (int i = 0; i < AlarmList::keptFinished + 100; ++i) {
            last = alarms.raise(10 + i, QStringLiteral("Overheat is lit"));
            alarms.clear(last, 11 + i);
            if (i == 0)
                alarms.acknowledgeAll(11); // seen: the holding one too
        }
        alarms.acknowledgeAll(100000);
        // Those that count stay, however old; the finished ones are the latest.
        QVERIFY(alarms.alarm(holding));
        QCOMPARE(alarms.count(), 1);
        QCOMPARE(alarms.alarms().size(), AlarmList::keptFinished + 1);
        QVERIFY(alarms.alarm(last));
        QVERIFY(!alarms.alarm(unseen));
        // Index 0 is the holding alarm, raised first; index 1 is the oldest finished one kept.
        // With a limit of 3 and a last id of 10, ids 8, 9 and 10 would stay, and 10 - 3 + 1 = 8.
        QCOMPARE(alarms.alarms().at(1).id, last - AlarmList::keptFinished + 1);
    }

    void aListenerMayRaiseWhileAcknowledging()
    {
        AlarmList alarms;
        alarms.raise(0, QStringLiteral("Overheat is lit"));
        alarms.raise(0, QStringLiteral("board silent"));
        int raisedMeanwhile = 0;
        // Sender and receiver share a thread, so the lambda runs inside acknowledgeAll, while that
        // call is still working through its alarms.
        connect(&alarms, &AlarmList::alarmChanged, this, [&](const AlarmList::Alarm &, AlarmList::Change change) {
            // The raise emits a signal of its own and re-enters this lambda before raisedMeanwhile
            // is set; the check for Acknowledged stops it there. The check for 0 keeps the second
            // acknowledgement from raising another.
            if (change == AlarmList::Change::Acknowledged && raisedMeanwhile == 0)
                raisedMeanwhile = alarms.raise(1, QStringLiteral("Interlock is lit"));
        });
        // The alarm raised during the call is neither acknowledged by it nor included in its
        // result.
        QCOMPARE(alarms.acknowledgeAll(1), 2);
        QVERIFY(raisedMeanwhile != 0);
        QCOMPARE(alarms.count(), 3); // the two acknowledged still hold, the new one is unseen
        QVERIFY(!alarms.alarm(raisedMeanwhile)->acknowledged);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_AlarmList)
#include "tst_alarmlist.moc"
