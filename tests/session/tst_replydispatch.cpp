/*
 * Checks the functions of ReplyDispatch that sort a board's reply and work out what follows from
 * it: the route it takes, the log line for a reply that is not applied, the option ticks and laser
 * or TEC state a register value means, and the requests that bring saved options back. Each
 * function has a data slot with its cases and a slot that runs them. The last two work on the
 * options of describedDevice(), so the expected indexes and commands in their rows depend on that
 * list.
 */
#include "session/replydispatch.h"

#include <QtTest>

using ReplyDispatch::Route;

Q_DECLARE_METATYPE(ReplyDispatch::Route)

namespace {
// Sets only the four fields that the tests here depend on; the others keep the defaults of
// checkBox_t.
checkBox_t option(const QString &code, quint32 mask, const QString &on, const QString &off)
{
    checkBox_t o;
    o.code = code;
    o.mask = mask;
    o.onCommand = on;
    o.offCommand = off;
    return o;
}

// Options on two registers, as a description may have them; one with no mask.
device_t describedDevice(bool laserButton, bool tecButton)
{
    device_t device;
    // The order matters: the rows of registerEffects_data() name these options by index, 0 and 1
    // for masks 0x1 and 0x4, 2 for the one without a mask, 3 for the register spelled in lower
    // case. Insert new options at the end.
    device.checkBoxes = {option(QStringLiteral("0800"), 0x1, QStringLiteral("0001"), QStringLiteral("0000")),
                         option(QStringLiteral("0800"), 0x4, QStringLiteral("0004"), QStringLiteral("0000")),
                         option(QStringLiteral("0800"), 0x0, QStringLiteral("0010"), QStringLiteral("0000")),
                         option(QStringLiteral("0a1a"), 0x1, QStringLiteral("0001"), QStringLiteral("0000"))};
    device.hasLaserButton = laserButton;
    device.hasTecButton = tecButton;
    return device;
}

using Ticks = QList<QPair<int, bool>>;
} // namespace

// The alias is needed here because the macro would take the comma in QPair<int, bool> as the start
// of a second argument.
Q_DECLARE_METATYPE(Ticks)

class tst_ReplyDispatch : public QObject
{
    Q_OBJECT
private slots:
    void route_data()
    {
        // String literals can be streamed into QString columns, since Qt Test converts a const
        // char * to QString.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("inFlight"); // the request the reply answers
        QTest::addColumn<bool>("identificationPending");
        QTest::addColumn<bool>("registerKnown");
        QTest::addColumn<Route>("route");
        QTest::newRow("model ID") << "K0702 0A1B\r" << "J0702" << true << false << Route::Identification;
        QTest::newRow("model ID while running") << "K0702 0A1B\r" << "J0702" << false << true
                                                << Route::Identification;
        QTest::newRow("model ID, lower case, compared as a number")
            << "K0702 0a1b\r" << "J0702" << false << false << Route::Identification;
        // The request in flight is J0100, yet the result is not NotApplied: register 0702 is
        // recognised before the reply is matched with its request.
        QTest::newRow("model ID is recognised whatever was read") << "K0702 0A1B\r" << "J0100" << false << true
                                                                  << Route::Identification;
        // A bad value outranks the model ID, so no identification is made from a word that cannot
        // be read.
        QTest::newRow("model ID with a value that is no number") << "K0702 ZZZZ\r" << "J0702" << true << false
                                                                 << Route::NotApplied;
        // The mismatch with J0702 decides here. The next row has the same reply and the same flags
        // but a matching request, and that gives StaleAnswer.
        QTest::newRow("another register in place of the model ID") << "K0100 03E8\r" << "J0702" << true << true
                                                                   << Route::NotApplied;
        QTest::newRow("a read answered while the model ID is awaited")
            << "K0100 03E8\r" << "J0100" << true << true << Route::StaleAnswer;
        QTest::newRow("register of the description") << "K0100 03E8\r" << "J0100" << false << true
                                                     << Route::Register;
        QTest::newRow("typed read, upper-cased") << "K0A1A 0002\r" << "J0A1A" << false << true << Route::Register;
        // 0a1a and 0A1A match as numbers, otherwise this would be NotApplied. Unknown comes from
        // registerKnown being false, which the caller works out.
        QTest::newRow("lower-case code, the same register by number")
            << "K0a1a 0002\r" << "J0A1A" << false << false << Route::Unknown;
        QTest::newRow("register the description lacks") << "K0505 0001\r" << "J0505" << false << false
                                                        << Route::Unknown;
        QTest::newRow("answer for another register") << "K0700 000A\r" << "J0100" << false << true
                                                     << Route::NotApplied;
        QTest::newRow("code that is no number") << "K01G0 0001\r" << "J0100" << false << false
                                                << Route::NotApplied;
        QTest::newRow("value that is no number") << "K0100 ZZZZ\r" << "J0100" << false << true
                                                 << Route::NotApplied;
        // "03" is a valid hexadecimal number, but a value needs exactly four digits; taking it as
        // 0x0003 would apply a reply that lost its end.
        QTest::newRow("value cut short") << "K0100 03\r" << "J0100" << false << true << Route::NotApplied;
        QTest::newRow("value with a blank") << "K0100 03 8\r" << "J0100" << false << true << Route::NotApplied;
        // HELLO is not a J request, so there is no register to compare with, and even a known
        // register with a good value is not applied.
        QTest::newRow("free text that reads no register") << "K0100 0001\r" << "HELLO" << false << true
                                                          << Route::Unasked;
        QTest::newRow("error reply") << "E0001\r" << "J0100" << false << false << Route::DeviceError;
        // An error reply keeps its route while the model ID is awaited; the pending flag does not
        // make it a StaleAnswer.
        QTest::newRow("error reply while identifying") << "E0000\r" << "J0702" << true << false
                                                       << Route::DeviceError;
        QTest::newRow("neither") << "X0100 0001\r" << "J0100" << false << true << Route::None;
    }
    void route()
    {
        QFETCH(QString, reply);
        QFETCH(QString, inFlight);
        QFETCH(bool, identificationPending);
        QFETCH(bool, registerKnown);
        QFETCH(Route, route);
        // The text goes through Protocol::parseReply() first, so a change in the parser can fail
        // these rows too.
        QCOMPARE(ReplyDispatch::route(Protocol::parseReply(reply), inFlight, identificationPending, registerKnown),
                 route);
    }

    // The rows cover both reasons the line can give, a wrong register and a bad value. The
    // expected text quotes the reply without its closing carriage return.
    void notAppliedLine_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("inFlight");
        QTest::addColumn<QString>("line");
        QTest::newRow("another register")
            << "K0700 000A\r" << "J0100"
            << "Reply \"K0700 000A\" not applied: it names register \"0700\", but the request in flight is J0100.";
        QTest::newRow("value")
            << "K0100 ZZZZ\r" << "J0100"
            << "Reply \"K0100 ZZZZ\" not applied: its value \"ZZZZ\" is not four hexadecimal digits.";
        // The reply holds a real tab, while the expected line holds a backslash and a t. The value
        // is four characters long, so its length alone would not reject it.
        QTest::newRow("control characters spelled out")
            << "K0100 0\t01\r" << "J0100"
            << "Reply \"K0100 0\\t01\" not applied: its value \"0\\t01\" is not four hexadecimal digits.";
    }
    void notAppliedLine()
    {
        QFETCH(QString, reply);
        QFETCH(QString, inFlight);
        QFETCH(QString, line);
        QCOMPARE(ReplyDispatch::notAppliedLine(reply, Protocol::parseReply(reply), inFlight), line);
    }

    void registerEffects_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("buttons");        // the model has the laser and TEC buttons
        QTest::addColumn<Ticks>("ticks");
        QTest::addColumn<int>("laser");           // -1: not reported, else running
        QTest::addColumn<int>("tec");

        // 5 is binary 101, so masks 0x1 and 0x4 both find their bit. Option 2 is on the same
        // register but has mask 0, and it is left out of the ticks rather than reported as off.
        QTest::newRow("both options set") << "0800" << 5 << true << Ticks{{0, true}, {1, true}} << -1 << -1;
        QTest::newRow("second option only") << "0800" << 4 << true << Ticks{{0, false}, {1, true}} << -1 << -1;
        QTest::newRow("option code compared as written") << "0A1A" << 1 << false << Ticks{} << -1 << -1;
        QTest::newRow("lower-case option register") << "0a1a" << 1 << false << Ticks{{3, true}} << -1 << -1;
        QTest::newRow("laser running") << "0700" << 0x0002 << true << Ticks{} << 1 << -1;
        // 0x00FD has all of its low eight bits set except bit 1, the running bit. The laser is
        // thus reported as off, 0, which differs from -1, not reported.
        QTest::newRow("laser: other bits do not count") << "0700" << 0x00FD << true << Ticks{} << 0 << -1;
        // No tick for option 3, because its code is written 0a1a, while the TEC state does match
        // 0A1A.
        QTest::newRow("TEC running") << "0A1A" << 0x0002 << true << Ticks{} << -1 << 1;
        QTest::newRow("TEC without its button") << "0A1A" << 0x0002 << false << Ticks{} << -1 << -1;
    }
    void registerEffects()
    {
        QFETCH(QString, code);
        QFETCH(int, value);
        QFETCH(bool, buttons);
        QFETCH(Ticks, ticks);
        QFETCH(int, laser);
        QFETCH(int, tec);
        const device_t device = describedDevice(buttons, buttons);
        // The value goes in twice, as the raw 16-bit word and as the interpreted number; the two
        // are equal in these rows and differ in signedStateWordRunsOnItsBit().
        const ReplyDispatch::RegisterEffects effects =
            ReplyDispatch::registerEffects(code, quint16(value), value, device);
        QCOMPARE(effects.options, ticks);
        QCOMPARE(effects.laserReported, laser >= 0);
        // For -1 this expects false as well, so a state that is not reported must not be left on.
        QCOMPARE(effects.laserOn, laser == 1);
        QCOMPARE(effects.tecReported, tec >= 0);
        QCOMPARE(effects.tecOn, tec == 1);
    }

    void signedStateWordRunsOnItsBit()
    {
        // A signed state register reports -2 for 0xFFFE: bit 1 is set.
        const device_t device = describedDevice(true, true);
        // The number is negative while the word has bit 1 set, so a check such as value > 0 would
        // miss the running laser.
        const auto effects = ReplyDispatch::registerEffects(QStringLiteral("0700"), 0xFFFE, -2, device);
        QVERIFY(effects.laserReported && effects.laserOn);
    }

    void restoreRequests_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("saved");
        QTest::addColumn<QStringList>("requests");
        // 1 and 5 differ in bit 0x4 only, so option 1 sends its on command and option 0 sends
        // nothing.
        QTest::newRow("only the option that differs") << QStringLiteral("0800") << 1 << 5 << QStringList{QStringLiteral("P0800 0004")};
        // Going from 4 to 1 switches option 0 on (0001) and option 1 off (0000); the requests
        // follow the order of the options.
        QTest::newRow("both differ") << QStringLiteral("0800") << 4 << 1 << QStringList{QStringLiteral("P0800 0001"), QStringLiteral("P0800 0000")};
        QTest::newRow("nothing differs") << "0800" << 5 << 5 << QStringList{};
        QTest::newRow("bits outside the masks do not count") << "0800" << 0xFFF5 << 5 << QStringList{};
        // Masked with 0, board and saved value both give 0, so the difference in bit 0x10 is not
        // seen and the on command 0010 is not sent.
        QTest::newRow("option without a mask is never restored") << "0800" << 0x10 << 0 << QStringList{};
        QTest::newRow("another register") << "0700" << 0 << 5 << QStringList{};
        QTest::newRow("code compared as written") << "0A1A" << 0 << 1 << QStringList{};
        // The request repeats the code as it was passed in, P0a1a, without upper-casing it.
        QTest::newRow("lower-case register") << QStringLiteral("0a1a") << 0 << 1 << QStringList{QStringLiteral("P0a1a 0001")};
    }
    void restoreRequests()
    {
        QFETCH(QString, code);
        QFETCH(int, board);
        QFETCH(int, saved);
        QFETCH(QStringList, requests);
        const device_t device = describedDevice(true, true);
        QCOMPARE(ReplyDispatch::restoreRequests(code, quint16(board), quint16(saved), device.checkBoxes), requests);
    }
};

QTEST_GUILESS_MAIN(tst_ReplyDispatch)
#include "tst_replydispatch.moc"
