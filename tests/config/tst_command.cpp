/*
 * Checks how a register turns 16-bit reports into displayed numbers and how it counts polling
 * turns. The conversion cases build a plain or signed register, choose the temperature scale, feed
 * a raw value and read back the real, raw and displayed raw numbers. Other cases watch
 * valueChanged with a spy or step the turn counter call by call, and the free rounding and
 * temperature helpers have tables of their own. The tests share one piece of state, the
 * temperature symbol stored in appSettings, which is reset before every run.
 */
#include "config/command.h"
#include "settings/appsettings.h"

#include <QMetaMethod>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// 1-based numbers of the calls of isTimeToPoll() that returned true.
QList<int> dueTurns(Command &c, int calls)
{
    // Each isTimeToPoll() call advances the counter inside c, so the numbers count from the start
    // of a cycle only if nothing polled c before.
    QList<int> due;
    for (int i = 1; i <= calls; ++i)
        if (c.isTimeToPoll())
            due << i;
    return due;
}

// Returning the base pointer sends the caller's checks through virtual dispatch, so one test body
// covers both kinds. The default unit is mA, which is why temperature rows expect texts such as
// mAF.
std::unique_ptr<Command> make(bool isSigned, double divider, bool temperature = false,
                              quint8 interval = 1, const QString &unit = QStringLiteral("mA"))
{
    if (isSigned)
        return std::make_unique<SignedCommand>(QStringLiteral("0A1A"), unit, divider, interval, temperature);
    return std::make_unique<Command>(QStringLiteral("0A1A"), unit, divider, interval, temperature);
}
} // namespace

// Qt Test pairs a test slot with the slot of the same name plus _data and runs it once per row. A
// QFETCH must match the name and type of a column added there.
class tst_Command : public QObject
{
    Q_OBJECT
private slots:
    void hasValueOnlyAfterTheBoardReported()
    {
        Command plain(QStringLiteral("0100"), QString(), 1.0, 1, false);
        SignedCommand sign(QStringLiteral("0500"), QString(), 1.0, 1, false);
        QVERIFY(!plain.hasValue());
        QVERIFY(!sign.hasValue());
        QCOMPARE(plain.getRawValue(), 65535); // what a save must not mistake for a value
        // 0xFFFF is the awkward report: the plain register already reads 65535 and the signed one
        // -1, so neither number changes. hasValue() must therefore depend on a report having
        // arrived, not on the number.
        plain.setRawValue(0xFFFF);
        sign.setRawValue(0xFFFF);
        QVERIFY(plain.hasValue());
        QVERIFY(sign.hasValue());
    }

    // Qt Test calls init() before each test function and data row. Without it, the F stored by
    // newRegisterShowsCelsiusWhateverTheStoredChoice() would still be set in the tests that run
    // after it.
    void init() { appSettings.setTemperatureSymbol(QStringLiteral("C")); }

    // displayRaw is the displayed value multiplied by the divider again and rounded, while
    // rawValue stays in the board's own scale. The two differ only in the rows where a Fahrenheit
    // conversion takes place.
    void conversions_data()
    {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<double>("divider");
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("realValue");
        QTest::addColumn<int>("rawValue");
        QTest::addColumn<int>("displayRaw");
        QTest::addColumn<QString>("unitText");

        QTest::newRow("plain 250/10") << false << 10.0 << false << "C" << 250 << 25.0 << 250 << 250 << "mA";
        QTest::newRow("plain largest") << false << 10.0 << false << "C" << 65535 << 6553.5 << 65535 << 65535 << "mA";
        QTest::newRow("plain high bit is not a sign") << false << 1.0 << false << "C" << 0xFFF6 << 65526.0 << 65526 << 65526 << "mA";
        QTest::newRow("signed -10") << true << 10.0 << false << "C" << 0xFFF6 << -1.0 << -10 << -10 << "mA";
        QTest::newRow("signed most negative") << true << 1.0 << false << "C" << 0x8000 << -32768.0 << -32768 << -32768 << "mA";
        QTest::newRow("signed most positive") << true << 100.0 << false << "C" << 0x7FFF << 327.67 << 32767 << 32767 << "mA";
        QTest::newRow("fractional divider") << false << 0.5 << false << "C" << 3 << 6.0 << 3 << 3 << "mA";
        // 250 / 10 = 25.0 C, then 25 * 9 / 5 + 32 = 77.0 F, and 77 * 10 = 770.
        QTest::newRow("temperature F") << false << 10.0 << true << "F" << 250 << 77.0 << 250 << 770 << "mAF";
        QTest::newRow("temperature C") << false << 10.0 << true << "C" << 250 << 25.0 << 250 << 250 << "mAC";
        // Only an exact "F" converts. A lower-case f leaves the value in Celsius, yet the unit
        // text still gets the symbol as given.
        QTest::newRow("temperature lower-case f") << false << 10.0 << true << "f" << 250 << 25.0 << 250 << 250 << "mAf";
        QTest::newRow("not a temperature ignores F") << false << 10.0 << false << "F" << 250 << 25.0 << 250 << 250 << "mA";
        QTest::newRow("signed temperature F") << true << 10.0 << true << "F" << 0xFF9C << 14.0 << -100 << 140 << "mAF";
        // (9 * 0.5 / 5 + 32) * 10 = 329
        QTest::newRow("F of half a degree") << false << 10.0 << true << "F" << 5 << 32.9 << 5 << 329 << "mAF";
        // Halves after the Fahrenheit conversion round upward: 0.5 -> 1, -8.5 -> -8.
        QTest::newRow("F half up") << true << 0.015625 << true << "F" << 0 << 32.0 << 0 << 1 << "mAF";
        // 0xFFFB is -5, and -5 / 0.015625 = -320 C, which is -544 F. Multiplied by the divider
        // that is exactly -8.5, because 0.015625 is 1/64 and has no binary rounding error.
        QTest::newRow("F negative half up") << true << 0.015625 << true << "F" << 0xFFFB << -544.0 << -5 << -8 << "mAF";
    }
    void conversions()
    {
        QFETCH(bool, isSigned);
        QFETCH(double, divider);
        QFETCH(bool, temperature);
        QFETCH(QString, symbol);
        QFETCH(int, raw);
        QFETCH(double, realValue);
        QFETCH(int, rawValue);
        QFETCH(int, displayRaw);
        QFETCH(QString, unitText);

        auto c = make(isSigned, divider, temperature);
        c->setTempSymbol(symbol);
        QCOMPARE(c->getTempSymbol(), symbol);
        QCOMPARE(c->isSigned(), isSigned);
        c->setRawValue(ushort(raw));
        QCOMPARE(c->getRealValue(), realValue);
        QCOMPARE(c->getRawValue(), rawValue);
        QCOMPARE(c->getDisplayRawValue(), displayRaw);
        QCOMPARE(c->getUnit(), unitText);
        QCOMPARE(c->getDivider(), divider);
        QCOMPARE(c->isTemperature(), temperature);
        QCOMPARE(c->getCode(), QStringLiteral("0A1A"));
    }

    void initialRawValue()
    {
        Command plain(QStringLiteral("0100"), QString(), 1.0, 1, false);
        SignedCommand sign(QStringLiteral("0200"), QString(), 1.0, 1, false);
        QCOMPARE(plain.getRawValue(), 65535);
        QCOMPARE(sign.getRawValue(), -1);
    }

    void newRegisterShowsCelsiusWhateverTheStoredChoice()
    {
        // The register knows nothing of the settings store: the reader or the
        // session tells it the scale.
        appSettings.setTemperatureSymbol(QStringLiteral("F"));
        Command c(QStringLiteral("0A1A"), QStringLiteral("\u00b0"), 10.0, 1, true);
        QCOMPARE(c.getTempSymbol(), QStringLiteral("C"));
        QCOMPARE(c.getUnit(), QStringLiteral("\u00b0C"));
        c.setRawValue(250);
        QCOMPARE(c.getRealValue(), 25.0);
    }

    void setTempSymbolConvertsWithoutNewValue()
    {
        Command c(QStringLiteral("0A1A"), QStringLiteral("\u00b0"), 10.0, 1, true);
        c.setRawValue(250);
        // The spy is attached after the first report, so it counts the scale changes alone.
        // Listeners must hear of the new number although the board sent nothing.
        QSignalSpy spy(&c, &Command::valueChanged);
        QVERIFY(spy.isValid());
        c.setTempSymbol(QStringLiteral("F"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(c.getRealValue(), 77.0);
        QCOMPARE(c.getDisplayRawValue(), 770);
        QCOMPARE(c.getRawValue(), 250);
        QCOMPARE(c.getUnit(), QStringLiteral("\u00b0F"));
        c.setTempSymbol(QStringLiteral("C"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(c.getRealValue(), 25.0);
        QCOMPARE(c.getUnit(), QStringLiteral("\u00b0C"));
    }

    void signalCounts()
    {
        Command plain(QStringLiteral("0100"), QString(), 1.0, 1, false);
        SignedCommand sign(QStringLiteral("0200"), QString(), 1.0, 1, false);
        QSignalSpy plainSpy(&plain, &Command::valueChanged);
        QSignalSpy signSpy(&sign, &Command::valueChanged);
        QVERIFY(plainSpy.isValid());
        QVERIFY(signSpy.isValid());

        // The initial -1 never equals a 16-bit value, not even 0xFFFF.
        sign.setRawValue(0xFFFF);
        QCOMPARE(signSpy.count(), 1);
        QCOMPARE(sign.getRawValue(), -1);
        sign.setRawValue(0xFFFF);
        QCOMPARE(signSpy.count(), 1);
        sign.setRawValue(7);
        sign.setRawValue(7);
        QCOMPARE(signSpy.count(), 2);

        // The plain register follows another rule than the signed one: it emits for each report,
        // even an unchanged one, so two 7s give two signals.
        plain.setRawValue(7);
        plain.setRawValue(7);
        QCOMPARE(plainSpy.count(), 2);
    }

    void setRawValueByName()
    {
        // The slot is reached through the meta-object with one ushort named
        // "value" and still dispatches to the signed override.
        SignedCommand sign(QStringLiteral("0A1A"), QString(), 10.0, 1, false);
        const QMetaObject *mo = sign.metaObject();
        // The signed class has no meta-object of its own, so the slot is found in the base class.
        // Invoking it makes a virtual call, which is how the signed version is reached.
        QCOMPARE(mo, &Command::staticMetaObject);
        const int index = mo->indexOfSlot("setRawValue(ushort)");
        QVERIFY(index >= 0);
        const QMetaMethod slot = mo->method(index);
        QCOMPARE(slot.parameterCount(), 1);
        QCOMPARE(slot.parameterType(0), int(QMetaType::UShort));
        QCOMPARE(slot.parameterNames(), QList<QByteArray>{"value"});

        QSignalSpy spy(&sign, &Command::valueChanged);
        QVERIFY(spy.isValid());
        // The object lives in the calling thread, so the default connection type runs the slot at
        // once and the result can be checked on the next line.
        QVERIFY(QMetaObject::invokeMethod(&sign, "setRawValue", Q_ARG(ushort, ushort(0xFFF6))));
        QCOMPARE(sign.getRawValue(), -10);
        QCOMPARE(sign.getRealValue(), -1.0);
        QCOMPARE(sign.getDisplayRawValue(), -10);
        QVERIFY(slot.invoke(&sign, Q_ARG(ushort, ushort(0xFFF6))));
        QCOMPARE(spy.count(), 1); // same value: the signed rule held

        Command plain(QStringLiteral("0100"), QString(), 10.0, 1, false);
        QVERIFY(QMetaObject::invokeMethod(&plain, "setRawValue", Q_ARG(ushort, ushort(0xFFF6))));
        QCOMPARE(plain.getRawValue(), 0xFFF6);
    }

    // Exact halves go towards positive infinity: 2.5 gives 3 but -2.5 gives -2. Finite values
    // beyond int stop at its limits, since casting them directly is undefined behaviour in C++.
    // Infinities and NaN give 0 instead.
    void rounding_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("rounded");
        QTest::newRow("2.5") << 2.5 << 3;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("12.5") << 12.5 << 13;
        QTest::newRow("-12.5") << -12.5 << -12;
        QTest::newRow("2.4999") << 2.4999 << 2;
        QTest::newRow("-2.5001") << -2.5001 << -3;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-0.2") << -0.2 << 0;
        // Adding 0.5 to this number yields 1.0 in double arithmetic, so a bare floor(x + 0.5)
        // would wrongly return 1.
        QTest::newRow("largest below a half") << 0.49999999999999994 << 0;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("int max") << 2147483647.0 << 2147483647;
        QTest::newRow("above int") << 1e12 << 2147483647;
        QTest::newRow("below int") << -1e12 << int(-2147483647 - 1);
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << 0;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
    }
    void rounding()
    {
        QFETCH(double, x);
        QFETCH(int, rounded);
        QCOMPARE(roundHalfUp(x), rounded);
    }

    void fahrenheit_data()
    {
        QTest::addColumn<double>("celsius");
        QTest::addColumn<double>("fahrenheit");
        QTest::newRow("0") << 0.0 << 32.0;
        QTest::newRow("25") << 25.0 << 77.0;
        QTest::newRow("50") << 50.0 << 122.0;
        QTest::newRow("-40") << -40.0 << -40.0;
        QTest::newRow("100") << 100.0 << 212.0;
    }
    void fahrenheit()
    {
        QFETCH(double, celsius);
        QFETCH(double, fahrenheit);
        QCOMPARE(celsiusToFahrenheit(celsius), fahrenheit);
        QCOMPARE(fahrenheitToCelsius(fahrenheit), celsius);
    }

    // The expected lists follow from a counter that runs from 0 to 100, a cycle of 101 calls, with
    // a turn due when the counter is a multiple of the interval. The 205 calls cover two full
    // cycles and the first three calls of a third.
    void intervalClamp_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QList<int>>("due");
        const QList<int> all = [] { QList<int> l; for (int i = 1; i <= 205; ++i) l << i; return l; }();
        // Counter 0 at calls 1, 102, 203; counter 100 at calls 101, 202.
        QTest::newRow("0 becomes 1") << 0 << all;
        QTest::newRow("1") << 1 << all;
        QTest::newRow("100") << 100 << QList<int>{1, 101, 102, 202, 203};
        QTest::newRow("101 becomes 100") << 101 << QList<int>{1, 101, 102, 202, 203};
        QTest::newRow("255 becomes 100") << 255 << QList<int>{1, 101, 102, 202, 203};
        QTest::newRow("99") << 99 << QList<int>{1, 100, 102, 201, 203};
    }
    void intervalClamp()
    {
        QFETCH(int, interval);
        QFETCH(QList<int>, due);
        Command c(QStringLiteral("0100"), QString(), 1.0, quint8(interval), false);
        QCOMPARE(dueTurns(c, 205), due);
    }

    void pollSequenceAcrossTheWrap()
    {
        Command two(QStringLiteral("0100"), QString(), 1.0, 2, false);
        const QList<bool> start = {two.isTimeToPoll(), two.isTimeToPoll(), two.isTimeToPoll(), two.isTimeToPoll()};
        QCOMPARE(start, (QList<bool>{true, false, true, false}));
        for (int call = 5; call <= 100; ++call)
            two.isTimeToPoll();
        // 100 is even, so interval 2 falls due on the last counter of the cycle and again on the
        // first of the next, two calls in a row.
        QVERIFY(two.isTimeToPoll());  // 101st call: counter 100
        QVERIFY(two.isTimeToPoll());  // 102nd call: counter 0 after the wrap
        QVERIFY(!two.isTimeToPoll()); // counter 1

        // Interval 3: counters 0, 3, ..., 99 and 0 again, so the gap across
        // the wrap is 2 turns.
        Command three(QStringLiteral("0200"), QString(), 1.0, 3, false);
        const QList<int> due = dueTurns(three, 110);
        QCOMPARE(due.first(), 1);
        QVERIFY(due.contains(100));
        QVERIFY(due.contains(102));
        QVERIFY(!due.contains(101));
        QVERIFY(!due.contains(103));
        QVERIFY(due.contains(105));
        // Calls 1 to 101 hold the 34 multiples 0, 3, ..., 99. Calls 102 to 110 have counters 0 to
        // 8, which add 0, 3 and 6.
        QCOMPARE(due.size(), 34 + 3);
    }

    void pollOnNextTurn_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("callsBefore");
        // The call counts place the counter at the start, inside the cycle and on both sides of
        // the wrap: after 100 calls the next counter is 100, after 101 it is 0.
        for (int interval : {1, 2, 3, 7, 50, 99, 100})
            for (int calls : {0, 1, 5, 100, 101})
                QTest::addRow("interval %d after %d", interval, calls) << interval << calls;
    }
    void pollOnNextTurn()
    {
        QFETCH(int, interval);
        QFETCH(int, callsBefore);
        Command c(QStringLiteral("0100"), QString(), 1.0, quint8(interval), false);
        for (int i = 0; i < callsBefore; ++i)
            c.isTimeToPoll();
        c.pollOnNextTurn();
        QVERIFY(c.isTimeToPoll());
    }

    void zeroDividerGivesNonFiniteValuesSafely()
    {
        Command c(QStringLiteral("0A1A"), QString(), 0.0, 1, true);
        c.setTempSymbol(QStringLiteral("F"));
        // 5 / 0.0 is positive infinity in IEEE arithmetic, and the Fahrenheit conversion leaves it
        // infinite.
        c.setRawValue(5);
        QVERIFY(std::isinf(c.getRealValue()));
        QCOMPARE(c.getDisplayRawValue(), 0); // infinite times zero: NaN, which rounds safely to 0
        c.setRawValue(0);
        QVERIFY(std::isnan(c.getRealValue()));
        QCOMPARE(c.getDisplayRawValue(), 0);
    }
};

// Generates main() with a QCoreApplication, as no test needs a window. The .moc include has to
// follow because the Q_OBJECT class is declared in a .cpp; without it the meta-object code would
// be undefined at link time.
QTEST_GUILESS_MAIN(tst_Command)
#include "tst_command.moc"
