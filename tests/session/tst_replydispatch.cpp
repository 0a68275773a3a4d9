#include "session/replydispatch.h"

#include <QtTest>

using ReplyDispatch::Route;

Q_DECLARE_METATYPE(ReplyDispatch::Route)

namespace {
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

Q_DECLARE_METATYPE(Ticks)

class tst_ReplyDispatch : public QObject
{
    Q_OBJECT
private slots:
    void route_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("identificationPending");
        QTest::addColumn<bool>("registerKnown");
        QTest::addColumn<Route>("route");
        QTest::newRow("model ID") << "K0702 0A1B\r" << true << false << Route::Identification;
        QTest::newRow("model ID while running") << "K0702 0A1B\r" << false << true << Route::Identification;
        QTest::newRow("model ID, lower case, compared as a number") << "K0702 0a1b\r" << false << false
                                                                     << Route::Identification;
        QTest::newRow("another answer while the model ID is awaited") << "K0100 03E8\r" << true << true
                                                                       << Route::StaleAnswer;
        QTest::newRow("register of the description") << "K0100 03E8\r" << false << true << Route::Register;
        QTest::newRow("register the description lacks") << "K0505 0001\r" << false << false << Route::Unknown;
        QTest::newRow("error reply") << "E0001\r" << false << false << Route::DeviceError;
        QTest::newRow("error reply while identifying") << "E0000\r" << true << false << Route::DeviceError;
        QTest::newRow("neither") << "X0100 0001\r" << false << true << Route::None;
    }
    void route()
    {
        QFETCH(QString, reply);
        QFETCH(bool, identificationPending);
        QFETCH(bool, registerKnown);
        QFETCH(Route, route);
        QCOMPARE(ReplyDispatch::route(Protocol::parseReply(reply), identificationPending, registerKnown), route);
    }

    void registerEffects_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("buttons");        // the model has the laser and TEC buttons
        QTest::addColumn<bool>("savePending");    // an option was clicked
        QTest::addColumn<Ticks>("ticks");
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("laser");           // -1: not reported, else running
        QTest::addColumn<int>("tec");

        QTest::newRow("both options set") << "0800" << 5 << true << false << Ticks{{0, true}, {1, true}} << false
                                          << -1 << -1;
        QTest::newRow("second option only") << "0800" << 4 << true << false << Ticks{{0, false}, {1, true}}
                                            << false << -1 << -1;
        QTest::newRow("option code compared as written") << "0A1A" << 1 << false << false << Ticks{} << false
                                                         << -1 << -1;
        QTest::newRow("lower-case option register") << "0a1a" << 1 << false << false << Ticks{{3, true}} << false
                                                    << -1 << -1;
        QTest::newRow("laser running") << "0700" << 0x0002 << true << false << Ticks{} << false << 1 << -1;
        QTest::newRow("laser: other bits do not count") << "0700" << 0x00FD << true << false << Ticks{} << false
                                                        << 0 << -1;
        QTest::newRow("laser state word writes the saved options") << "0700" << 0 << true << true << Ticks{}
                                                                   << true << 0 << -1;
        QTest::newRow("without a laser button, still saved") << "0700" << 2 << false << true << Ticks{} << true
                                                             << -1 << -1;
        QTest::newRow("other registers do not save") << "0800" << 0 << true << true
                                                     << Ticks{{0, false}, {1, false}} << false << -1 << -1;
        QTest::newRow("TEC running") << "0A1A" << 0x0002 << true << false << Ticks{} << false << -1 << 1;
        QTest::newRow("TEC without its button") << "0A1A" << 0x0002 << false << false << Ticks{} << false << -1
                                                << -1;
    }
    void registerEffects()
    {
        QFETCH(QString, code);
        QFETCH(int, value);
        QFETCH(bool, buttons);
        QFETCH(bool, savePending);
        QFETCH(Ticks, ticks);
        QFETCH(bool, save);
        QFETCH(int, laser);
        QFETCH(int, tec);
        const device_t device = describedDevice(buttons, buttons);
        const ReplyDispatch::RegisterEffects effects =
            ReplyDispatch::registerEffects(code, quint16(value), value, device, savePending);
        QCOMPARE(effects.options, ticks);
        QCOMPARE(effects.saveCheckboxes, save);
        QCOMPARE(effects.laserReported, laser >= 0);
        QCOMPARE(effects.laserOn, laser == 1);
        QCOMPARE(effects.tecReported, tec >= 0);
        QCOMPARE(effects.tecOn, tec == 1);
    }

    void signedStateWordRunsOnItsBit()
    {
        // A signed state register reports -2 for 0xFFFE: bit 1 is set.
        const device_t device = describedDevice(true, true);
        const auto effects = ReplyDispatch::registerEffects(QStringLiteral("0700"), 0xFFFE, -2, device, false);
        QVERIFY(effects.laserReported && effects.laserOn);
    }

    void restoreRequests_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("saved");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("only the option that differs") << "0800" << 1 << 5 << QStringList{"P0800 0004"};
        QTest::newRow("both differ") << "0800" << 4 << 1 << QStringList{"P0800 0001", "P0800 0000"};
        QTest::newRow("nothing differs") << "0800" << 5 << 5 << QStringList{};
        QTest::newRow("bits outside the masks do not count") << "0800" << 0xFFF5 << 5 << QStringList{};
        QTest::newRow("option without a mask is never restored") << "0800" << 0x10 << 0 << QStringList{};
        QTest::newRow("another register") << "0700" << 0 << 5 << QStringList{};
        QTest::newRow("code compared as written") << "0A1A" << 0 << 1 << QStringList{};
        QTest::newRow("lower-case register") << "0a1a" << 0 << 1 << QStringList{"P0a1a 0001"};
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
