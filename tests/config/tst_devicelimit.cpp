/*
 * Checks a limit setting that joins one register holding the limit with a lower and an upper end,
 * each end being either a fixed number or another register. The tests set the temperature scale on
 * the registers, feed them raw values and read the results through the DeviceLimit, which takes
 * its unit, divider, code and scale from the limit register. The registers are declared before the
 * DeviceLimit that points at them, so they outlive it. One test also captures debug output to see
 * which null registers the constructors report.
 */
#include "config/command.h"
#include "config/devicelimit.h"

#include <QtTest>

#include <memory>

namespace {
// This has to be a global because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList debugLines;

void collectDebugLines(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg)
        debugLines << text;
}
} // namespace

class tst_DeviceLimit : public QObject
{
    Q_OBJECT
private slots:

    // The expected lines also fix their order: limit, then min, then max. An end given as a number
    // has no register to miss, so in form 3 boundNull has no effect and only the limit line can
    // appear.
    void constructorsReportNullRegisters_data()
    {
        QTest::addColumn<int>("form");    // 0: reg/reg, 1: value/reg, 2: reg/value, 3: value/value
        QTest::addColumn<bool>("limitNull");
        QTest::addColumn<bool>("boundNull");
        QTest::addColumn<QStringList>("lines");

        const QString lim = QStringLiteral("DeviceLimit limitCode pointer is NULL");
        const QString min = QStringLiteral("DeviceLimit minCode pointer is NULL");
        const QString max = QStringLiteral("DeviceLimit maxCode pointer is NULL");
        QTest::newRow("registers, all set") << 0 << false << false << QStringList();
        QTest::newRow("registers, all null") << 0 << true << true << QStringList{lim, min, max};
        QTest::newRow("registers, bounds null") << 0 << false << true << QStringList{min, max};
        QTest::newRow("fixed min, all set") << 1 << false << false << QStringList();
        QTest::newRow("fixed min, all null") << 1 << true << true << QStringList{lim, max};
        QTest::newRow("fixed max, all set") << 2 << false << false << QStringList();
        QTest::newRow("fixed max, all null") << 2 << true << true << QStringList{lim, min};
        QTest::newRow("fixed both, set") << 3 << false << false << QStringList();
        QTest::newRow("fixed both, null") << 3 << true << true << QStringList{lim};
    }
    void constructorsReportNullRegisters()
    {
        QFETCH(int, form);
        QFETCH(bool, limitNull);
        QFETCH(bool, boundNull);
        QFETCH(QStringList, lines);

        Command reg(QStringLiteral("0100"), QStringLiteral("mA"), 10.0, 1, false);
        Command *limit = limitNull ? nullptr : &reg;
        Command *bound = boundNull ? nullptr : &reg;

        debugLines.clear();
        // The handler is swapped in just around the construction. It must be restored before the
        // first QCOMPARE, because a failing QCOMPARE returns from the function and would leave it
        // installed for later tests.
        const QtMessageHandler previous = qInstallMessageHandler(collectDebugLines);
        std::unique_ptr<DeviceLimit> l;
        switch (form) {
        case 0: l = std::make_unique<DeviceLimit>(QStringLiteral("Imax"), limit, bound, bound); break;
        case 1: l = std::make_unique<DeviceLimit>(QStringLiteral("Imax"), limit, 1.0, bound); break;
        case 2: l = std::make_unique<DeviceLimit>(QStringLiteral("Imax"), limit, bound, 2.0); break;
        default: l = std::make_unique<DeviceLimit>(QStringLiteral("Imax"), limit, 1.0, 2.0); break;
        }
        qInstallMessageHandler(previous);

        QCOMPARE(debugLines, lines);
        // The object is built either way, and a missing limit register does
        // not bring the program down.
        QCOMPARE(l->getName(), QStringLiteral("Imax"));
        QCOMPARE(l->getCode(), limitNull ? QString() : QStringLiteral("0100"));
        // One expectation serves both cases: without a limit register the value is 0.0, and a
        // register that has not reported yet also reads 0.0.
        QCOMPARE(l->getLimitValue(), 0.0);
        l->pollOnNextTurn();
    }

    // Fixed ends are given in Celsius and shown in the scale of the limit register. With F, 0
    // becomes 32 and 50 becomes 122, and the divider of 10 makes the raw ends 320 and 1220.
    void fixedBounds_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("minRaw");
        QTest::addColumn<int>("maxRaw");
        QTest::addColumn<QString>("tempSymbol");

        QTest::newRow("temperature in F") << "F" << true << 32.0 << 122.0 << 320 << 1220 << "F";
        QTest::newRow("temperature in C") << "C" << true << 0.0 << 50.0 << 0 << 500 << "C";
        QTest::newRow("lower-case f is not F") << "f" << true << 0.0 << 50.0 << 0 << 500 << "f";
        // The register does carry the symbol F here, but the limit must report an empty one
        // because the register is not a temperature.
        QTest::newRow("not a temperature, F set") << "F" << false << 0.0 << 50.0 << 0 << 500 << "";
    }
    void fixedBounds()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, temperature);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(int, minRaw);
        QFETCH(int, maxRaw);
        QFETCH(QString, tempSymbol);

        Command reg(QStringLiteral("0A10"), QStringLiteral("\u00b0"), 10.0, 1, temperature);
        reg.setTempSymbol(symbol);
        DeviceLimit l(QStringLiteral("Tmax"), &reg, 0.0, 50.0);
        QCOMPARE(l.getMin(), min);
        QCOMPARE(l.getMax(), max);
        QCOMPARE(l.getMinRaw(), minRaw);
        QCOMPARE(l.getMaxRaw(), maxRaw);
        QCOMPARE(l.isTemperature(), temperature);
        QCOMPARE(l.getTempSymbol(), tempSymbol);
        QCOMPARE(l.getUnit(), reg.getUnit());
        QCOMPARE(l.getDivider(), 10.0);
        QCOMPARE(l.getCode(), QStringLiteral("0A10"));
    }

    void registerBoundsFollowTheBoard()
    {
        Command limit(QStringLiteral("0A10"), QStringLiteral("\u00b0"), 10.0, 1, true);
        Command low(QStringLiteral("0A11"), QStringLiteral("\u00b0"), 10.0, 1, true);
        // This register differs on purpose: its divider is 100 and it is not a temperature. Its F
        // symbol must therefore change nothing, and its raw ends need rescaling to the divider of
        // the limit register.
        Command high(QStringLiteral("0A12"), QStringLiteral("\u00b0"), 100.0, 1, false);
        for (Command *c : {&limit, &low, &high})
            c->setTempSymbol(QStringLiteral("F"));
        // The two limits mirror each other, so a register and a fixed number are each tried at
        // both ends.
        DeviceLimit l(QStringLiteral("Tmax"), &limit, &low, 99.0);
        DeviceLimit r(QStringLiteral("Tmax"), &limit, 5.0, &high);

        low.setRawValue(250); // 25.0 C -> 77 F, the register's own conversion
        QCOMPARE(l.getMin(), 77.0);
        QCOMPARE(l.getMinRaw(), 770);
        low.setRawValue(0);   // 0 C -> 32 F
        QCOMPARE(l.getMin(), 32.0);
        QCOMPARE(l.getMax(), celsiusToFahrenheit(99.0)); // the fixed end is converted

        // Raw values are in the limit register's units: 12.34 * 10.
        high.setRawValue(1234);
        QCOMPARE(r.getMax(), 12.34);
        QCOMPARE(r.getMaxRaw(), 123);
        QCOMPARE(r.getMin(), celsiusToFahrenheit(5.0));
        // 5000 / 100 = 50.0, and 50.0 * 10 = 500 in the limit register's units, not the 5000 that
        // was sent.
        high.setRawValue(5000);
        QCOMPARE(r.getMax(), 50.0);
        QCOMPARE(r.getMaxRaw(), 500);
    }

    // The raw limit is in the displayed scale: 250 / 10 = 25 C is 77 F, and 77 * 10 gives 770, not
    // the register's own 250.
    void limitValue()
    {
        Command limit(QStringLiteral("0A10"), QStringLiteral("\u00b0"), 10.0, 1, true);
        limit.setTempSymbol(QStringLiteral("F"));
        DeviceLimit l(QStringLiteral("Tmax"), &limit, 0.0, 50.0);
        limit.setRawValue(250);
        QCOMPARE(l.getLimitValue(), 77.0);
        QCOMPARE(l.getLimitRawValue(), 770);
    }

    void limitRawValueRoundsHalfUp_data()
    {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<double>("divider");
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("scaled");
        QTest::addColumn<int>("rounded");
        // Fahrenheit displayed value times divider = 9 * raw / 5 + 32 * divider.
        QTest::newRow("12.5") << false << 0.390625 << 0 << 12.5 << 13;
        QTest::newRow("-12.5") << false << -0.390625 << 0 << -12.5 << -12;
        // 0xFFFB is -5, so 9 * -5 / 5 + 32 * 0.015625 = -9 + 0.5 = -8.5, which rounds up to -8.
        QTest::newRow("-8.5") << true << 0.015625 << 0xFFFB << -8.5 << -8;
        QTest::newRow("0.5") << true << 0.015625 << 0 << 0.5 << 1;
    }
    void limitRawValueRoundsHalfUp()
    {
        QFETCH(bool, isSigned);
        QFETCH(double, divider);
        QFETCH(int, raw);
        QFETCH(double, scaled);
        QFETCH(int, rounded);

        std::unique_ptr<Command> limit;
        if (isSigned)
            limit = std::make_unique<SignedCommand>(QStringLiteral("0A10"), QString(), divider, 1, true);
        else
            limit = std::make_unique<Command>(QStringLiteral("0A10"), QString(), divider, 1, true);
        limit->setTempSymbol(QStringLiteral("F"));
        limit->setRawValue(ushort(raw));
        QCOMPARE(limit->getRealValue() * divider, scaled); // the case really is a half
        DeviceLimit l(QStringLiteral("T"), limit.get(), 0.0, 1.0);
        QCOMPARE(l.getLimitRawValue(), rounded);
    }

    // Values very close to zero are shown as exactly 0.0. A raw 1 with divider 20000 is 0.00005
    // and is snapped, while with divider 5000 it is 0.0002 and is kept, for both signs.
    void zeroSnap_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("divider");
        QTest::addColumn<double>("value");
        QTest::newRow("0.00005") << 1 << 20000.0 << 0.0;
        QTest::newRow("-0.00005") << 0xFFFF << 20000.0 << 0.0;
        QTest::newRow("0.0002") << 1 << 5000.0 << 0.0002;
        QTest::newRow("-0.0002") << 0xFFFF << 5000.0 << -0.0002;
    }
    void zeroSnap()
    {
        QFETCH(int, raw);
        QFETCH(double, divider);
        QFETCH(double, value);

        SignedCommand limit(QStringLiteral("0100"), QStringLiteral("A"), divider, 1, false);
        SignedCommand low(QStringLiteral("0101"), QStringLiteral("A"), divider, 1, false);
        limit.setRawValue(ushort(raw));
        low.setRawValue(ushort(raw));
        // The fixed end is 0.00005 or its negative whatever the divider, so it is snapped to 0.0
        // in all four rows.
        DeviceLimit l(QStringLiteral("I"), &limit, &low, raw == 1 ? 0.00005 : -0.00005);
        QCOMPARE(l.getLimitValue(), value);
        QCOMPARE(l.getMin(), value);
        QCOMPARE(l.getMax(), 0.0); // fixed ends are snapped too
        // The raw value is rounded without a snap first.
        QCOMPARE(l.getLimitRawValue(), raw == 1 ? 1 : -1);
    }

    // With interval 7 the first call is due and the second is not, and the register would normally
    // wait until the eighth. A due third call shows that the request was passed on to it.
    void pollOnNextTurnReachesTheLimitRegister()
    {
        Command limit(QStringLiteral("0100"), QStringLiteral("A"), 1.0, 7, false);
        DeviceLimit l(QStringLiteral("I"), &limit, 0.0, 1.0);
        QVERIFY(limit.isTimeToPoll());
        QVERIFY(!limit.isTimeToPoll());
        l.pollOnNextTurn();
        QVERIFY(limit.isTimeToPoll());
    }
};

// This test has a main() of its own, so it is built as a program separate from the other test.
QTEST_GUILESS_MAIN(tst_DeviceLimit)
#include "tst_devicelimit.moc"
