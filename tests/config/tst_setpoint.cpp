/*
 * Checks the arithmetic that turns an operator's entry or a slider place into a write request for
 * a register. clamp is tested on plain numbers and on limits held by registers, writeRequest on
 * the encoding alone, and forEntry and forPosition on the full path that ends in a status and a
 * request. The registers are built in the tests with chosen dividers and raw values, so neither a
 * board nor a file is involved. Expected requests are written out in full, which pins the scaling,
 * the rounding, the sign and the temperature unit at once.
 */
#include "config/command.h"
#include "config/setpoint.h"

#include <QtTest>

#include <cmath>
#include <limits>

using Status = SetPoint::Result::Status;
// QTest::addColumn and QFETCH pass values through QMetaType, which has to know the enum. The macro
// must stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Status)

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
} // namespace

class tst_SetPoint : public QObject
{
    Q_OBJECT
private slots:
    // clamped tells that the value was moved, valid that the limits could be used. Both ends
    // belong to the range: 45.0 passes unmarked, while 45.01 comes back as 45.0 with clamped set.
    void clamp_data()
    {
        QTest::addColumn<double>("entry");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("clamped");
        QTest::addColumn<bool>("valid");
        QTest::newRow("inside") << 12.5 << 0.0 << 45.0 << 12.5 << false << true;
        QTest::newRow("the minimum itself") << 0.0 << 0.0 << 45.0 << 0.0 << false << true;
        QTest::newRow("the maximum itself") << 45.0 << 0.0 << 45.0 << 45.0 << false << true;
        QTest::newRow("above") << 45.01 << 0.0 << 45.0 << 45.0 << true << true;
        QTest::newRow("below, negative range") << -30.0 << -20.0 << 60.0 << -20.0 << true << true;
        QTest::newRow("infinitely high") << inf << 0.0 << 45.0 << 45.0 << true << true;
        // A limit that is NaN or infinite makes the result invalid and leaves the entry as it was,
        // here 1.0. An infinite entry, as in the row above, is still pulled to the maximum.
        QTest::newRow("limit no number") << 1.0 << notANumber << 45.0 << 1.0 << false << false;
        QTest::newRow("limit infinite") << 1.0 << 0.0 << inf << 1.0 << false << false;
    }
    void clamp()
    {
        QFETCH(double, entry);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, value);
        QFETCH(bool, clamped);
        QFETCH(bool, valid);
        const SetPoint::Entry result = SetPoint::clamp(entry, lo, hi);
        QCOMPARE(result.value, value);
        QCOMPARE(result.clamped, clamped);
        QCOMPARE(result.valid, valid);
    }

    void clampAgainstRegisters()
    {
        Command min(QStringLiteral("0501"), QString(), 100.0, 1, false);
        Command max(QStringLiteral("0502"), QString(), 100.0, 1, false);
        min.setRawValue(1000);
        max.setRawValue(4500);
        // The limits are raw values over the divider: 1000 / 100 is 10.0 and 4500 / 100 is 45.0,
        // so 50.0 comes back as 45.0. Without one of the two registers the result is not valid.
        const SetPoint::Entry entry = SetPoint::clamp(50.0, &min, &max);
        QVERIFY(entry.valid);
        QVERIFY(entry.clamped);
        QCOMPARE(entry.value, 45.0);
        QVERIFY(!SetPoint::clamp(1.0, &min, nullptr).valid);
    }

    // A request is P, the register code and the raw value in four lower-case hexadecimal digits.
    // The raw value is the displayed value times the divider: 25.0 x 10 is 250, or 00fa.
    void writeRequest_data()
    {
        QTest::addColumn<double>("divider");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("request");
        QTest::newRow("divider 10") << 10.0 << false << false << "C" << 25.0 << "P0A1A 00fa";
        // 0.25 x 10 is 2.5, which goes up to 3.
        QTest::newRow("halves round upward") << 10.0 << false << false << "C" << 0.25 << "P0A1A 0003";
        // -0.5 x 10 is -5, and 0x10000 - 5 is fffb.
        QTest::newRow("negative, two's complement") << 10.0 << true << false << "C" << -0.5 << "P0A1A fffb";
        // 77 F is (77 - 32) x 5 / 9 = 25 C, which makes 250 and 00fa. The conversion needs both
        // the temperature flag and the symbol F; in the two rows that follow one of them is
        // absent, so 77.0 goes out as 770, or 0302.
        QTest::newRow("Fahrenheit back to Celsius") << 10.0 << true << true << "F" << 77.0 << "P0A1A 00fa";
        QTest::newRow("Celsius as it is") << 10.0 << true << true << "C" << 77.0 << "P0A1A 0302";
        QTest::newRow("no temperature: symbol ignored") << 10.0 << false << false << "F" << 77.0 << "P0A1A 0302";
        // Neither a divider of 0 nor NaN gives a raw value, and the empty string stands for no
        // request.
        QTest::newRow("divider 0: nothing") << 0.0 << false << false << "C" << 1.0 << "";
        QTest::newRow("no number: nothing") << 10.0 << false << false << "C" << notANumber << "";
    }
    void writeRequest()
    {
        QFETCH(double, divider);
        QFETCH(bool, isSigned);
        QFETCH(bool, temperature);
        QFETCH(QString, symbol);
        QFETCH(double, value);
        QFETCH(QString, request);
        // Signedness is part of the register's type and not a constructor argument, so the row
        // picks the class.
        std::unique_ptr<Command> command;
        if (isSigned)
            command = std::make_unique<SignedCommand>(QStringLiteral("0A1A"), QString(), divider, 1, temperature);
        else
            command = std::make_unique<Command>(QStringLiteral("0A1A"), QString(), divider, 1, temperature);
        command->setTempSymbol(symbol);
        QCOMPARE(SetPoint::writeRequest(command.get(), value), request);
        // Without a register there is no request, whatever the value. Qt compares a null and an
        // empty QString as equal, so the empty rows do not tell the two apart.
        QCOMPARE(SetPoint::writeRequest(nullptr, value), QString());
    }

    // An entry against the limits the registers hold: what may go out, or
    // why nothing may.
    void forEntry_data()
    {
        QTest::addColumn<double>("divider");
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("minRaw"); // -1: not read
        QTest::addColumn<int>("maxRaw");
        QTest::addColumn<double>("entry");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("request");
        QTest::addColumn<double>("value");
        using S = Status;
        // Raw limits 0 and 15000 at divider 10 are 0.0 and 1500.0. An entry of 200.0 becomes 2000,
        // or 07d0, and the maximum becomes 15000, or 3a98. Beyond the maximum, the refuse column
        // decides between no request at all and the limit being sent.
        QTest::newRow("inside") << 10.0 << false << "C" << 0 << 15000 << 200.0 << true << S::Sent << "P0A1A 07d0" << 200.0;
        QTest::newRow("the maximum itself") << 10.0 << false << "C" << 0 << 15000 << 1500.0 << true << S::Sent << "P0A1A 3a98" << 1500.0;
        QTest::newRow("above, refused") << 10.0 << false << "C" << 0 << 15000 << 2000.0 << true << S::OutOfRange << "" << 0.0;
        QTest::newRow("above, clamped") << 10.0 << false << "C" << 0 << 15000 << 2000.0 << false << S::Clamped << "P0A1A 3a98" << 1500.0;
        // The raw minimum of 100 is 10.0, so 0.0 is raised to it and sent as 0064.
        QTest::newRow("below, clamped") << 10.0 << false << "C" << 100 << 15000 << 0.0 << false << S::Clamped << "P0A1A 0064" << 10.0;
        // One unread limit is enough to hold the entry back, even though 200.0 lies below the
        // maximum that is known.
        QTest::newRow("limits not read") << 10.0 << false << "C" << -1 << 15000 << 200.0 << true << S::LimitsUnknown << "" << 0.0;
        // Both limits have been read here, but a divider of 0 makes no number of them. That has
        // its own status, apart from limits that were not read.
        QTest::newRow("limits through a divider of 0") << 0.0 << false << "C" << 0 << 15000 << 200.0 << true << S::LimitsNotNumbers << "" << 0.0;
        // The limits of 10.0 C and 45.0 C are 50 F and 113 F on display. 77 lies inside and goes
        // out as 25.0 C, while value stays in the displayed unit; 114 in the next row is just
        // above 113 and is refused.
        QTest::newRow("Fahrenheit entry, Celsius on the wire") << 10.0 << true << "F" << 100 << 450 << 77.0 << true << S::Sent << "P0A1A 00fa" << 77.0;
        QTest::newRow("Fahrenheit limits") << 10.0 << true << "F" << 100 << 450 << 114.0 << true << S::OutOfRange << "" << 0.0;
    }
    void forEntry()
    {
        QFETCH(double, divider);
        QFETCH(bool, temperature);
        QFETCH(QString, symbol);
        QFETCH(int, minRaw);
        QFETCH(int, maxRaw);
        QFETCH(double, entry);
        QFETCH(bool, refuse);
        QFETCH(Status, status);
        QFETCH(QString, request);
        QFETCH(double, value);
        Command min(QStringLiteral("0A18"), QString(), divider, 1, temperature);
        Command max(QStringLiteral("0A19"), QString(), divider, 1, temperature);
        // A sound set-point register: only the limits go through the divider asked for.
        Command setPoint(QStringLiteral("0A1A"), QString(), 10.0, 1, temperature);
        for (Command *c : {&min, &max, &setPoint})
            c->setTempSymbol(symbol);
        // Leaving out setRawValue keeps the register in its unread state, which forEntry has to
        // tell apart from a raw value of 0.
        if (minRaw >= 0)
            min.setRawValue(ushort(minRaw));
        max.setRawValue(ushort(maxRaw));
        const SetPoint::Result result = SetPoint::forEntry(
            &min, &max, &setPoint, entry, refuse ? SetPoint::OutOfRange::Refuse : SetPoint::OutOfRange::Clamp);
        QCOMPARE(result.status, status);
        QCOMPARE(result.request, request);
        QCOMPARE(result.value, value);
        if (status == Status::OutOfRange) {
            // The limits come back, in the displayed unit, for the message.
            QCOMPARE(result.min, min.getRealValue());
            QCOMPARE(result.max, max.getRealValue());
        }
        // Runs for each row, also for those with unread or unusable limits, so an absent set-point
        // register has to win over the other reasons for refusing.
        QCOMPARE(SetPoint::forEntry(&min, &max, nullptr, entry, SetPoint::OutOfRange::Clamp).status, Status::NotSettable);
    }

    // A place of the slider: written as it stands, whatever the limits.
    void forPosition_data()
    {
        QTest::addColumn<double>("divider");
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("position");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("request");
        // A slider place is the displayed value times the divider: 251 is 25.1 and goes out as
        // 00fb. In the Fahrenheit row 770 is 77.0 F, thus 25.0 C and 00fa.
        QTest::newRow("one raw step") << 10.0 << false << "C" << 251 << Status::Sent << "P0A1A 00fb";
        QTest::newRow("below zero") << 1.0 << false << "C" << -6 << Status::Sent << "P0A1A fffa";
        QTest::newRow("Fahrenheit steps, Celsius raw") << 10.0 << true << "F" << 770 << Status::Sent << "P0A1A 00fa";
        QTest::newRow("divider 0") << 0.0 << false << "C" << 10 << Status::NoValue << "";
    }
    void forPosition()
    {
        QFETCH(double, divider);
        QFETCH(bool, temperature);
        QFETCH(QString, symbol);
        QFETCH(int, position);
        QFETCH(Status, status);
        QFETCH(QString, request);
        // Signed, so that the place -6 can go out as fffa. No limit registers are passed, hence
        // nothing is clamped.
        SignedCommand setPoint(QStringLiteral("0A1A"), QString(), divider, 1, temperature);
        setPoint.setTempSymbol(symbol);
        const SetPoint::Result result = SetPoint::forPosition(&setPoint, position);
        QCOMPARE(result.status, status);
        QCOMPARE(result.request, request);
        QCOMPARE(SetPoint::forPosition(nullptr, position).status, Status::NotSettable);
    }
};

// No widget is created here, so a core application is enough.
QTEST_GUILESS_MAIN(tst_SetPoint)
#include "tst_setpoint.moc"
