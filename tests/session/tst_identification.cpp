/*
 * Checks Identification::decide(), which turns a model ID reply into an action and the device ID
 * that holds afterwards. decide_data() lays out the cases as table rows, and Qt Test calls
 * decide() once per row. That slot copies the row into a Situation, builds a small model list and
 * compares both results in the returned Decision, so no board or port takes part.
 */
#include "session/identification.h"

#include <QtTest>

using Identification::Action;

// Lets Action travel through QVariant, which the "action" column and its QFETCH need. The macro
// has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(Identification::Action)

namespace {
// Absent from the model list built in decide(), so the rows with this reply turn on what was
// chosen or loaded before.
constexpr quint16 anonymous = 0x0115;
constexpr quint16 ldd = 0x0A1B;
constexpr quint16 tec = 0x0B02;
} // namespace

class tst_Identification : public QObject
{
    Q_OBJECT
private slots:
    // Values are streamed in column order and with the column's exact type, hence quint16(0), 0u
    // and uint(tec); a plain 0 would be an int and trip Qt Test's type check.
    void decide_data()
    {
        QTest::addColumn<quint16>("reply");
        QTest::addColumn<quint16>("current");
        QTest::addColumn<quint16>("previous");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<quint16>("loadedId");
        QTest::addColumn<uint>("lastSelected");
        QTest::addColumn<bool>("listsZero"); // the model list has an entry for ID 0
        QTest::addColumn<Action>("action");
        QTest::addColumn<quint16>("afterwards");

        // A model that tells its ID.
        QTest::newRow("first identification") << ldd << quint16(0) << quint16(0) << false << quint16(0) << 0u
                                              << false << Action::Load << ldd;
        QTest::newRow("after a time-out, same model") << ldd << quint16(0) << ldd << true << ldd << 0u << false
                                                      << Action::Resume << ldd;
        QTest::newRow("after a time-out, another model") << tec << quint16(0) << ldd << true << ldd << 0u
                                                         << false << Action::Load << tec;
        // Differs from the "same model" time-out row only in loaded = false, which alone turns
        // Resume into Load.
        QTest::newRow("same ID but the description is gone (port reopened)")
            << ldd << quint16(0) << ldd << false << ldd << 0u << false << Action::Load << ldd;
        QTest::newRow("typed J0702 while running") << ldd << ldd << quint16(0) << true << ldd << 0u << false
                                                   << Action::Resume << ldd;
        // The previous ID still equals the reply, so the decision has to look at loadedId: the
        // description in memory is for tec, and resuming would run an ldd board with it.
        QTest::newRow("another model picked by hand since")
            << ldd << quint16(0) << ldd << true << tec << uint(tec) << false << Action::Load << ldd;

        // A board that does not tell its model.
        QTest::newRow("nothing chosen: ask") << anonymous << quint16(0) << quint16(0) << false << quint16(0) << 0u
                                             << false << Action::AskOperator << quint16(0);
        QTest::newRow("nothing chosen, list names ID 0: wait")
            << anonymous << quint16(0) << quint16(0) << false << quint16(0) << 0u << true << Action::Nothing
            << quint16(0);
        QTest::newRow("chosen for this connection") << anonymous << tec << quint16(0) << true << tec << uint(tec)
                                                    << false << Action::Resume << tec;
        QTest::newRow("chosen by hand, still loaded after a time-out")
            << anonymous << quint16(0) << tec << true << tec << uint(tec) << false << Action::Resume << tec;
        // Only lastSelected differs from the row above: a loaded tec is not resumed when the
        // stored choice is ldd, and the ID stays 0 until the operator answers.
        QTest::newRow("loaded, but not the one chosen by hand")
            << anonymous << quint16(0) << tec << true << tec << uint(ldd) << false << Action::AskOperator
            << quint16(0);
        QTest::newRow("chosen model stored, description gone")
            << anonymous << quint16(0) << tec << false << tec << uint(tec) << false << Action::AskOperator
            << quint16(0);
        // 0x10000 | 0x0B02 is 0x10B02. Cut to 16 bits it would equal tec and give Resume, so the
        // stored choice has to be checked at full width.
        QTest::newRow("stored choice beyond 16 bits is no choice")
            << anonymous << quint16(0) << tec << true << tec << (0x10000u | tec) << false << Action::AskOperator
            << quint16(0);
    }
    void decide()
    {
        QFETCH(quint16, reply);
        QFETCH(quint16, current);
        QFETCH(quint16, previous);
        QFETCH(bool, loaded);
        QFETCH(quint16, loadedId);
        QFETCH(uint, lastSelected);
        QFETCH(bool, listsZero);
        QFETCH(Action, action);
        QFETCH(quint16, afterwards);

        Identification::Situation situation;
        situation.currentDeviceId = current;
        situation.previousDeviceId = previous;
        situation.configLoaded = loaded;
        situation.loadedId = loadedId;
        situation.lastSelectedId = lastSelected;
        QList<availableDev_t> models{{QStringLiteral("LDD-1500 TEC"), ldd}, {QStringLiteral("TEC-300"), tec}};
        // This entry is what separates Nothing from AskOperator in the two rows where nothing is
        // chosen.
        if (listsZero)
            models.append({QStringLiteral("Unnamed"), 0});

        const Identification::Decision decision = Identification::decide(reply, situation, models);
        QCOMPARE(decision.action, action);
        QCOMPARE(decision.currentDeviceId, afterwards);
    }
};

QTEST_GUILESS_MAIN(tst_Identification)
#include "tst_identification.moc"
