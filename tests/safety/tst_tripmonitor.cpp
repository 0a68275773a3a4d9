/*
 * Feeds a TripMonitor built from a fixed list of five trips and compares the events it returns
 * with expected lines of text. Parameter readings go in one at a time through addReading(), LED
 * states as maps through updateLeds(), and shown() turns the returned events into lines, so that a
 * whole run compares as one string list. The number in each line is the trip's position in
 * trips(), so reordering that list changes the expected texts. A new monitor is built for each
 * data row and test, so no state passes between them.
 */
#include "safety/tripmonitor.h"

#include <QtTest>

namespace {

struct ParamReading
{
    QString param;
    // Milliseconds: a trip set to 2 s begins at the reading 2000 after the first one outside.
    qint64 time = 0;
    double value = 0.0;
};
using ParamReadings = QVector<ParamReading>;

SafetyDescription::Trip ledTrip(const QString &label)
{
    SafetyDescription::Trip trip;
    trip.kind = SafetyDescription::Trip::Kind::Led;
    trip.led = label;
    return trip;
}

// A limit given as std::nullopt does not exist for that trip, and seconds of 0 lets the first
// reading outside begin it.
SafetyDescription::Trip paramTrip(const QString &param, std::optional<double> above, std::optional<double> below,
                                  double seconds)
{
    SafetyDescription::Trip trip;
    trip.kind = SafetyDescription::Trip::Kind::Param;
    trip.param = param;
    trip.above = above;
    trip.below = below;
    trip.seconds = seconds;
    return trip;
}

// 0: LED Overheat; 1: TEC temperature outside 12..42 for 2 s; 2: Current
// above 1500 at once; 3: LED Interlock; 4: TEC temperature above 45 at once.
QList<SafetyDescription::Trip> trips()
{
    return {ledTrip(QStringLiteral("Overheat")),
            paramTrip(QStringLiteral("TEC temperature"), 42.0, 12.0, 2.0),
            paramTrip(QStringLiteral("Current"), 1500.0, std::nullopt, 0.0),
            ledTrip(QStringLiteral("Interlock")),
            paramTrip(QStringLiteral("TEC temperature"), 45.0, std::nullopt, 0.0)};
}

// UTF-8 texts as a list.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList texts;
    for (const char *item : items)
        texts << QString::fromUtf8(item);
    return texts;
}

// The time comes from the caller, not from the event. updateLeds() takes no time, so the LED tests
// pass a plain step number here.
QStringList shown(const QList<TripMonitor::Event> &events, qint64 time)
{
    QStringList lines;
    for (const TripMonitor::Event &e : events)
        lines << QStringLiteral("%1 %2 %3: %4")
                     .arg(QString::number(time), e.kind == TripMonitor::Event::Kind::Begins ? QStringLiteral("begins")
                                                                          : QStringLiteral("ends"))
                     .arg(e.trip)
                     .arg(e.text);
    return lines;
}

ParamReadings tec(std::initializer_list<std::pair<qint64, double>> readings)
{
    ParamReadings list;
    for (const auto &r : readings)
        list.append(ParamReading{QStringLiteral("TEC temperature"), r.first, r.second});
    return list;
}

} // namespace

// addColumn() and QFETCH carry the readings in a QVariant, which needs this declaration, and it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ParamReadings)

class tst_TripMonitor : public QObject
{
    Q_OBJECT
private slots:
    void parameterTrips_data()
    {
        QTest::addColumn<ParamReadings>("readings");
        QTest::addColumn<QStringList>("events");

        // Outside since 0, so 2 s are full at 2000, and the text carries the value of that
        // reading, 43.1. The reading at 3000 adds nothing.
        QTest::newRow("above for its seconds on end") << tec({{0, 43.0}, {1000, 43.1}, {2000, 43.1}, {3000, 44.0}})
                                                      << list({"2000 begins 1: TEC temperature 43.1 above 42 for 2 s"});
        QTest::newRow("below") << tec({{0, 11.5}, {1000, 11.2}, {2000, 11.0}})
                               << list({"2000 begins 1: TEC temperature 11 below 12 for 2 s"});
        // The 41.0 at 1000 drops the count begun at 0. It runs anew from 2000 and fills at 4000,
        // with that reading's 43.2.
        QTest::newRow("a reading back inside starts the count again")
            << tec({{0, 43.0}, {1000, 41.0}, {2000, 43.0}, {3000, 43.0}, {4000, 43.2}})
            << list({"4000 begins 1: TEC temperature 43.2 above 42 for 2 s"});
        // Both limits are strict: 42.0 is not above 42 and 12.0 is not below 12, however long they
        // last.
        QTest::newRow("on the threshold is inside") << tec({{0, 42.0}, {5000, 42.0}, {6000, 12.0}, {9000, 12.0}})
                                                    << QStringList();
        // The end needs no delay, one reading of 41.9 does it. The next beginning again takes the
        // full 2 s, from 4000 to 6000.
        QTest::newRow("ends at the first reading back inside, and may begin again")
            << tec({{0, 43.0}, {2000, 43.0}, {3000, 41.9}, {4000, 43.0}, {5000, 43.0}, {6000, 43.0}})
            << list({"2000 begins 1: TEC temperature 43 above 42 for 2 s",
                           "3000 ends 1: TEC temperature 41.9 no longer outside 12 to 42",
                           "6000 begins 1: TEC temperature 43 above 42 for 2 s"});
        // 50.0 is outside for trips 1 and 4. Trip 4 begins at once and ends at 43.0, while trip 1
        // has counted from 0 through both readings and begins at 2000.
        QTest::newRow("begins once however long it holds")
            << tec({{0, 50.0}, {1000, 43.0}, {2000, 43.0}, {3000, 43.0}, {10000, 44.0}})
            << list({"0 begins 4: TEC temperature 50 above 45",
                           "1000 ends 4: TEC temperature 43 no longer above 45",
                           "2000 begins 1: TEC temperature 43 above 42 for 2 s"});
        // One count covers both limits: it starts with 43.0 at 0 and goes on with 11.0 at 1000.
        // The text names the limit that the last reading crosses.
        QTest::newRow("from above to below without coming inside")
            << tec({{0, 43.0}, {1000, 11.0}, {2000, 11.0}})
            << list({"2000 begins 1: TEC temperature 11 below 12 for 2 s"});
        QTest::newRow("no delay: the first reading above")
            << ParamReadings{{QStringLiteral("Current"), 0, 1500.0}, {QStringLiteral("Current"), 100, 1500.5},
                             {QStringLiteral("Current"), 200, 1600.0}, {QStringLiteral("Current"), 300, 1000.0}}
            << list({"100 begins 2: Current 1500.5 above 1500", "300 ends 2: Current 1000 no longer above 1500"});
        QTest::newRow("other parameters are not watched")
            << ParamReadings{{QStringLiteral("Frequency"), 0, 1e6}, {QStringLiteral("TEC current"), 0, 99.0}}
            << QStringList();
        // The Current reading falls between the two TEC readings, and being inside its own limit
        // it must not reset their count.
        QTest::newRow("each parameter its own count")
            << ParamReadings{{QStringLiteral("TEC temperature"), 0, 43.0}, {QStringLiteral("Current"), 1000, 10.0},
                             {QStringLiteral("TEC temperature"), 2000, 43.0}}
            << list({"2000 begins 1: TEC temperature 43 above 42 for 2 s"});
    }
    void parameterTrips()
    {
        QFETCH(ParamReadings, readings);
        QFETCH(QStringList, events);
        TripMonitor monitor(trips());
        QStringList seen;
        // The events are joined in reading order, so an event at the wrong reading fails the
        // comparison as surely as a missing one.
        for (const ParamReading &r : readings)
            seen << shown(monitor.addReading(r.param, r.time, r.value), r.time);
        QCOMPARE(seen, events);
    }

    void ledTrips()
    {
        // The steps below share this one monitor and each builds on the LED states left by the one
        // before, so they cannot be reordered.
        TripMonitor monitor(trips());
        QCOMPARE(monitor.count(), 5);
        QVERIFY(!monitor.anyActive());

        // An LED that is dark from the start gives no ending, and Laser, which no trip names,
        // gives nothing even when lit.
        QCOMPARE(shown(monitor.updateLeds({{QStringLiteral("Overheat"), false}, {QStringLiteral("Laser"), true}}), 1),
                 QStringList());
        QCOMPARE(shown(monitor.updateLeds({{QStringLiteral("Overheat"), true}}), 2),
                 list({"2 begins 0: Overheat is lit"}));
        QVERIFY(monitor.isActive(0));
        QVERIFY(monitor.anyActive());
        QCOMPARE(monitor.beginText(0), QStringLiteral("Overheat is lit"));
        // Still lit: no second beginning; an LED not named keeps its state.
        QCOMPARE(shown(monitor.updateLeds({{QStringLiteral("Overheat"), true}, {QStringLiteral("Interlock"), true}}), 3),
                 list({"3 begins 3: Interlock is lit"}));
        QCOMPARE(shown(monitor.updateLeds({{QStringLiteral("Interlock"), false}}), 4),
                 list({"4 ends 3: Interlock is no longer lit"}));
        QVERIFY(monitor.isActive(0));
        QVERIFY(!monitor.isActive(3));
        // Interlock was already reported dark in step 4, so only Overheat ends here.
        QCOMPARE(shown(monitor.updateLeds({{QStringLiteral("Overheat"), false}, {QStringLiteral("Interlock"), false}}),
                       5),
                 list({"5 ends 0: Overheat is no longer lit"}));
        QVERIFY(!monitor.anyActive());
        QCOMPARE(shown(monitor.updateLeds({{QStringLiteral("Overheat"), true}}), 6),
                 list({"6 begins 0: Overheat is lit"}));
    }

    void resetForgetsWithoutEvents()
    {
        TripMonitor monitor(trips());
        monitor.updateLeds({{QStringLiteral("Overheat"), true}});
        monitor.addReading(QStringLiteral("TEC temperature"), 0, 43.0);
        // Leaves trip 1 halfway through its 2 s. Had reset() kept the start at 0, the reading at
        // 2000 below would begin the trip.
        monitor.addReading(QStringLiteral("TEC temperature"), 1000, 43.0);
        monitor.reset();
        QVERIFY(!monitor.anyActive());
        QVERIFY(monitor.beginText(0).isEmpty());
        // The count starts over, and a lit LED begins anew.
        QCOMPARE(shown(monitor.addReading(QStringLiteral("TEC temperature"), 2000, 43.0), 2000), QStringList());
        QCOMPARE(shown(monitor.updateLeds({{QStringLiteral("Overheat"), true}}), 2000),
                 list({"2000 begins 0: Overheat is lit"}));
        // 2000 to 4000 fills the 2 s counted from the first reading after the reset.
        QCOMPARE(shown(monitor.addReading(QStringLiteral("TEC temperature"), 4000, 43.0), 4000),
                 list({"4000 begins 1: TEC temperature 43 above 42 for 2 s"}));
    }
};

QTEST_GUILESS_MAIN(tst_TripMonitor)
#include "tst_tripmonitor.moc"
