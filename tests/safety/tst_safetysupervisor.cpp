// The safety supervisor on a device session against the virtual board on a
// pseudo-terminal: ramps from every path that writes a set-point, the laser
// permit, the trips, the silence of the board and the alarms.
#include "protocol/protocol.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"
#include "sessionfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int waitMs = SessionFixture::waitMs;
const QByteArray laserOn = "P0700 0008";
const QByteArray laserOff = "P0700 0010";

// The sample configuration with the LDD-1500 TEC's <Safety> element
// replaced by the given one (none when empty) and, when asked, an option
// whose command is the laser's on command.
bool writeConfig(const QByteArray &safety, bool laserOption = false)
{
    const QString path = QStringLiteral("DDBconfig.xml");
    if (!TestSupport::writeSampleConfig(path, QString::fromUtf8(safety)))
        return false;
    if (!laserOption)
        return true;
    QString xml = TestSupport::fileText(path);
    xml.insert(xml.indexOf(QStringLiteral("</BinaryOptions>")),
               QStringLiteral("<CheckBox code=\"0700\" onCommand=\"0008\" offCommand=\"0010\">Laser option</CheckBox>\n"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml.toUtf8()) > 0;
}

// A write of the register as the board received it, with when, and when
// the board answered it (-1: never).
struct Write
{
    qint64 ns = 0;
    int raw = 0;
    qint64 answeredNs = -1;
};

QList<Write> writesOf(const QList<VirtualBoard::Request> &requests, const QByteArray &code)
{
    QList<Write> writes;
    for (const VirtualBoard::Request &request : requests) {
        if (request.text.startsWith('P' + code + ' '))
            writes.append({request.receivedNs, int(request.text.mid(6, 4).toUInt(nullptr, 16)), request.repliedNs});
    }
    return writes;
}

int countOf(const QList<VirtualBoard::Request> &requests, const QByteArray &text)
{
    return int(std::count_if(requests.cbegin(), requests.cend(),
                             [&text](const VirtualBoard::Request &r) { return r.text == text; }));
}

int indexOf(const QList<VirtualBoard::Request> &requests, const QByteArray &text, int from = 0)
{
    for (int i = from; i < requests.size(); ++i) {
        if (requests.at(i).text == text)
            return i;
    }
    return -1;
}

// Empty when every step of the ramp of the 0.1 mA register kept to the rate
// (mA/s) and a read went between any two; otherwise what did not. A board
// takes a step somewhere between reading it and answering it: the time of a
// step runs from the answer to the one before, the latest the board can
// have taken that one.
QString rampFault(const QList<VirtualBoard::Request> &requests, const QByteArray &code, double rate)
{
    const QList<Write> writes = writesOf(requests, code);
    for (int i = 1; i < writes.size(); ++i) {
        const Write &before = writes.at(i - 1);
        if (before.answeredNs < 0)
            return QStringLiteral("step %1 came with step %2 unanswered").arg(i).arg(i - 1);
        const double change = std::abs(writes.at(i).raw - before.raw) / 10.0;
        const double seconds = double(writes.at(i).ns - before.answeredNs) / 1e9;
        if (change > rate * seconds * (1.0 + 1e-9))
            return QStringLiteral("step %1: %2 mA in %3 s").arg(i).arg(change).arg(seconds);
    }
    bool readSince = true;
    for (const VirtualBoard::Request &request : requests) {
        if (request.text.startsWith('J')) {
            readSince = true;
        } else if (request.text.startsWith('P' + code + ' ')) {
            if (!readSince)
                return QStringLiteral("two steps without a read between them");
            readSince = false;
        }
    }
    return QString();
}

QStringList alarmTexts(const AlarmList &alarms)
{
    QStringList texts;
    for (const AlarmList::Alarm &alarm : alarms.alarms())
        texts << alarm.text;
    return texts;
}

} // namespace

class tst_SafetySupervisor : public QObject
{
    Q_OBJECT

    SessionFixture f;
    std::unique_ptr<SafetySupervisor> supervisor;

    // The steady board (every read gives the value stored), a session with
    // its supervisor, connected and through its first polling pass.
    bool start(const QByteArray &safety, bool laserRunning = false, bool laserOption = false,
               const VirtualBoard::Faults &faults = {})
    {
        if (!writeConfig(safety, laserOption) || !f.startBoard(BoardFixture::steadyProfile(), faults))
            return false;
        if (laserRunning)
            f.board().board().setRegister(QStringLiteral("0700"), Protocol::runningBit);
        f.make();
        supervisor = std::make_unique<SafetySupervisor>(&f.session(), &appSettings);
        return f.connectAndPollOnce() && supervisor->isActive() == !safety.isEmpty();
    }

    QList<VirtualBoard::Request> requests() { return f.board().requests(); }

    // Waits until the board has received the request; its index.
    int waitForRequest(const QByteArray &text, int from = 0)
    {
        int index = -1;
        (void)QTest::qWaitFor(
            [&] {
                index = indexOf(requests(), text, from);
                return index >= 0;
            },
            waitMs);
        return index;
    }

    // Lets a whole polling pass go by: whatever was queued before is out.
    bool onePassMore()
    {
        QSignalSpy pass(&f.session(), &DeviceSession::pollPassCompleted);
        return pass.wait(waitMs);
    }

    bool waitForRampsDone()
    {
        return QTest::qWaitFor([&] { return !supervisor->isAnyRamping(); }, waitMs);
    }

private slots:
    void init() { QVERIFY(f.init()); }
    void cleanup()
    {
        supervisor.reset();
        f.cleanup();
    }

    // ---- Ramps ----------------------------------------------------------------

    void everyPathRamps_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("set-point (panel, interface)") << "set-point";
        QTest::newRow("typed console line") << "typed";
        QTest::newRow("register write") << "register";
        QTest::newRow("preset") << "preset";
    }
    void everyPathRamps()
    {
        QFETCH(QString, path);
        // 1000 mA/s in steps of 100 ms at most: 100 mA a step.
        QVERIFY(start("<Safety><Ramp param=\"Current\" rate=\"1000\" stepMs=\"100\"/></Safety>"));
        QSignalSpy done(supervisor.get(), &SafetySupervisor::rampsDone);
        // The board stands at 500.0 mA; the new set-point is 150.0 mA.
        if (path == QLatin1String("set-point")) {
            const DeviceSession::SetPointResult result = f.session().setParameter(QStringLiteral("Current"), 150.0);
            QCOMPARE(result.status, DeviceSession::SetPointResult::Status::Sent);
        } else if (path == QLatin1String("typed")) {
            f.session().sendDataToPort(QStringLiteral("p0300 05dc"));
        } else if (path == QLatin1String("register")) {
            f.session().writeRegister(QStringLiteral("0300"), 1500);
        } else {
            QFile preset(QStringLiteral("current.msf"));
            QVERIFY(preset.open(QIODevice::WriteOnly));
            preset.write("DEVICE:0A1B\r\n0300:05DC\r\n");
            preset.close();
            QCOMPARE(f.session().loadSettingsFile(QStringLiteral("current.msf")).status,
                     DeviceSession::PresetResult::Status::Loaded);
        }
        QVERIFY(supervisor->isRamping(QStringLiteral("Current")));
        QCOMPARE(supervisor->rampTarget(QStringLiteral("Current")), 150.0);
        QVERIFY(done.wait(waitMs));

        // Down in steps of 100 mA, the last exactly the target: never the
        // jump from 500 to 150 in one write.
        const QList<Write> writes = writesOf(requests(), "0300");
        QList<int> values;
        for (const Write &write : writes)
            values << write.raw;
        QCOMPARE(values, (QList<int>{4000, 3000, 2000, 1500}));
        const QString fault = rampFault(requests(), "0300", 1000.0);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(f.board().board().registerValue(QStringLiteral("0300")), quint16(1500));
        QVERIFY(f.texts().contains(QStringLiteral("Current: ramping from 500.0 mA to 150.0 mA at 1000 mA/s (0.4 s)")));
        QVERIFY(f.texts().contains(QStringLiteral("Current: at 150.0 mA (ramp done)")));
        if (path == QLatin1String("preset")) {
            // The preset's write is done once its ramp is.
            QTRY_VERIFY_WITH_TIMEOUT(f.texts().contains(QStringLiteral("Settings file: 1 value sent.")), waitMs);
        }
    }

    void aSetPointAtTheBoardsValueGoesAsItIs()
    {
        QVERIFY(start("<Safety><Ramp param=\"Current\" rate=\"1000\"/></Safety>"));
        f.session().setParameter(QStringLiteral("Current"), 500.0);
        QVERIFY(!supervisor->isAnyRamping());
        QVERIFY(waitForRequest("P0300 1388") >= 0);
        QCOMPARE(writesOf(requests(), "0300").size(), 1);
    }

    void aNewTargetContinuesFromTheLastValueWritten()
    {
        // 100 mA/s: 10 mA a step, 35 steps down to 150.
        QVERIFY(start("<Safety><Ramp param=\"Current\" rate=\"100\" stepMs=\"100\"/></Safety>"));
        QSignalSpy done(supervisor.get(), &SafetySupervisor::rampsDone);
        f.session().setParameter(QStringLiteral("Current"), 150.0);
        QVERIFY(QTest::qWaitFor([&] { return writesOf(requests(), "0300").size() >= 3; }, waitMs));
        // Turned up, past where it started.
        f.session().setParameter(QStringLiteral("Current"), 520.0);
        QCOMPARE(supervisor->rampTarget(QStringLiteral("Current")), 520.0);
        QVERIFY(done.wait(waitMs));

        const QList<Write> writes = writesOf(requests(), "0300");
        QVERIFY(writes.size() > 5);
        int previous = 5000;
        bool turned = false;
        for (const Write &write : writes) {
            QVERIFY2(std::abs(write.raw - previous) <= 100, qPrintable(QStringLiteral("%1 after %2").arg(write.raw).arg(previous)));
            turned = turned || write.raw > previous;
            previous = write.raw;
        }
        QVERIFY(turned);
        QCOMPARE(writes.last().raw, 5200);
        QVERIFY(writes.first().raw < 5000);
        const QString fault = rampFault(requests(), "0300", 100.0);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(f.board().board().registerValue(QStringLiteral("0300")), quint16(5200));
    }

    // A board that answers its writes late (a set value that takes a while
    // to settle) may take each one as late as its answer: the next step
    // waits for that answer, then the interval, whatever the polling reads
    // in between.
    void aStepWaitsForTheBoardsAnswerToTheOneBefore()
    {
        VirtualBoard::Faults slowWrites;
        slowWrites.writeReplyDelayMs = 70;
        // 1000 mA/s in steps of 100 ms: 100 mA a step.
        QVERIFY(start("<Safety><Ramp param=\"Current\" rate=\"1000\" stepMs=\"100\"/></Safety>", false, false,
                      slowWrites));
        QSignalSpy done(supervisor.get(), &SafetySupervisor::rampsDone);
        QCOMPARE(f.session().setParameter(QStringLiteral("Current"), 150.0).status,
                 DeviceSession::SetPointResult::Status::Sent);
        QVERIFY(done.wait(waitMs));

        QTRY_VERIFY_WITH_TIMEOUT(!writesOf(requests(), "0300").isEmpty()
                                     && writesOf(requests(), "0300").constLast().answeredNs >= 0,
                                 waitMs);
        QList<int> values;
        for (const Write &write : writesOf(requests(), "0300"))
            values << write.raw;
        QCOMPARE(values, (QList<int>{4000, 3000, 2000, 1500}));
        const QString fault = rampFault(requests(), "0300", 1000.0);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // ---- The laser permit ------------------------------------------------------------

    void thePermitWaitsThenAllows()
    {
        // The measured temperature is a degree off its set-point.
        f.startBoard(BoardFixture::steadyProfile());
        QVERIFY(writeConfig("<Safety><LaserPermit param=\"TEC temperature\" tolerance=\"0.5\" seconds=\"1\"/></Safety>"));
        f.board().board().setRegister(QStringLiteral("0503"), 2600);
        f.make();
        supervisor = std::make_unique<SafetySupervisor>(&f.session(), &appSettings);
        QSignalSpy refused(supervisor.get(), &SafetySupervisor::laserRefused);
        QVERIFY(f.connectAndPollOnce());
        QVERIFY(onePassMore()); // a pass timed: the readings' age is known

        QVERIFY(!f.session().switchLaser(true));
        QCOMPARE(refused.size(), 1);
        const QString reason = QStringLiteral("TEC temperature 26.00 \u00b0C is 1.00 from its set-point 25.00 (\u00b10.50)");
        QCOMPARE(refused.at(0).at(0).toString(), reason);
        QVERIFY(f.errors().contains(QStringLiteral("Laser on refused: ") + reason + QLatin1Char('.')));

        // Back within its tolerance: the permit waits its second, then allows.
        f.board().board().setRegister(QStringLiteral("0503"), 2520);
        QTRY_VERIFY_WITH_TIMEOUT(supervisor->laserPermit().reason.contains(QStringLiteral("stable for")), waitMs);
        QVERIFY(supervisor->laserPermit().waitMs > 0);
        QVERIFY(!f.session().switchLaser(true));
        QTRY_VERIFY_WITH_TIMEOUT(supervisor->laserPermit().allowed, waitMs);
        QVERIFY(f.session().switchLaser(true));
        QVERIFY(waitForRequest(laserOn) >= 0);
        QCOMPARE(countOf(requests(), laserOn), 1);
    }

    void theOnCommandIsRefusedOnEveryPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("laser button") << "button";
        QTest::newRow("typed console line") << "typed";
        QTest::newRow("register write") << "register";
        QTest::newRow("option with the on command") << "option";
    }
    void theOnCommandIsRefusedOnEveryPath()
    {
        QFETCH(QString, path);
        // A permit this test never waits out: an hour of steady readings.
        QVERIFY(start("<Safety><LaserPermit param=\"TEC temperature\" tolerance=\"0.5\" seconds=\"3600\"/></Safety>",
                      false, true));
        QSignalSpy refused(supervisor.get(), &SafetySupervisor::laserRefused);
        QVERIFY(!supervisor->refusal(QString::fromLatin1(laserOn)).isEmpty());
        QVERIFY(supervisor->refusal(QString::fromLatin1(laserOff)).isEmpty());
        if (path == QLatin1String("button"))
            QVERIFY(!f.session().switchLaser(true));
        else if (path == QLatin1String("typed"))
            f.session().sendDataToPort(QStringLiteral("p0700 0008"));
        else if (path == QLatin1String("register"))
            f.session().writeRegister(QStringLiteral("0700"), 8);
        else
            f.session().options()->setOption(f.session().options()->optionIndex(QStringLiteral("Laser option")), true);
        QCOMPARE(refused.size(), 1);
        QVERIFY(onePassMore());
        QCOMPARE(countOf(requests(), laserOn), 0);
        // Off is never held up.
        QVERIFY(f.session().switchOff(DeviceSession::Output::Laser));
        QVERIFY(waitForRequest(laserOff) >= 0);
    }

    // ---- Trips ------------------------------------------------------------------------

    void eachTripSwitchesTheLaserOffOnce_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("normal");
        QTest::addColumn<QString>("text");
        QTest::newRow("LED Overheat") << "0701" << 0x0002 << 0 << "Overheat is lit";
        QTest::newRow("LED Interlock") << "0701" << 0x0001 << 0 << "Interlock is lit";
        QTest::newRow("temperature above") << "0503" << 4310 << 2500 << "TEC temperature 43.1 above 42";
        QTest::newRow("temperature below") << "0503" << 1150 << 2500 << "TEC temperature 11.5 below 12";
    }
    void eachTripSwitchesTheLaserOffOnce()
    {
        QFETCH(QString, code);
        QFETCH(int, value);
        QFETCH(int, normal);
        QFETCH(QString, text);
        QVERIFY(start("<Safety><Trip led=\"Overheat\"/><Trip led=\"Interlock\"/>"
                      "<Trip param=\"TEC temperature\" above=\"42\" below=\"12\"/></Safety>",
                      true));
        QVERIFY(f.session().outputs()->isLaserOn());
        QSignalSpy began(supervisor.get(), &SafetySupervisor::tripBegan);
        const int before = requests().size();
        f.board().board().setRegister(code, quint16(value));

        // The off command is the very next request after the reply that
        // carried the condition.
        const int off = waitForRequest(laserOff, before);
        QVERIFY(off > 0);
        const VirtualBoard::Request carrier = requests().at(off - 1);
        QCOMPARE(carrier.text, QByteArray("J" + code.toLatin1()));
        QCOMPARE(carrier.reply, "K" + code.toLatin1() + ' ' + QByteArray::number(value, 16).rightJustified(4, '0').toUpper() + '\r');
        QCOMPARE(began.size(), 1);
        QCOMPARE(began.at(0).at(0).toString(), text);
        QVERIFY(f.errors().contains(QStringLiteral("Trip: %1. The laser is switched off.").arg(text)));
        QCOMPARE(supervisor->alarms().count(), 1);
        QCOMPARE(alarmTexts(supervisor->alarms()), QStringList{text});
        QVERIFY(!supervisor->laserPermit().allowed);

        // Once per trip, however long it holds; nothing is switched on.
        QVERIFY(onePassMore());
        QVERIFY(onePassMore());
        QCOMPARE(countOf(requests(), laserOff), 1);
        QCOMPARE(countOf(requests(), laserOn), 0);
        QVERIFY(!f.session().outputs()->isLaserOn());

        // The condition goes: the alarm stays until seen, and so does the refusal.
        f.board().board().setRegister(code, quint16(normal));
        QTRY_VERIFY_WITH_TIMEOUT(!supervisor->isTripped(), waitMs);
        QCOMPARE(supervisor->alarms().count(), 1);
        QCOMPARE(supervisor->alarms().alarms().first().state(), AlarmList::State::Cleared);
        QCOMPARE(supervisor->laserPermit().reason,
                 QStringLiteral("the alarm \"%1\" is not acknowledged").arg(text));
        QVERIFY(!f.session().switchLaser(true));
        QCOMPARE(supervisor->acknowledgeAll(), 1);
        QCOMPARE(supervisor->alarms().count(), 0);
        QVERIFY(supervisor->laserPermit().allowed);
        QVERIFY(f.session().switchLaser(true));
        QVERIFY(waitForRequest(laserOn) >= 0);
    }

    void aParameterTripWaitsItsSeconds()
    {
        QVERIFY(start("<Safety><Trip param=\"TEC temperature\" above=\"42\" seconds=\"0.5\"/></Safety>", true));
        const int before = requests().size();
        f.board().board().setRegister(QStringLiteral("0503"), 4400);
        const int off = waitForRequest(laserOff, before);
        QVERIFY(off > 0);
        // Outside since the first reply that said so, half a second at least.
        qint64 firstOutside = -1;
        for (int i = before; i < off; ++i) {
            if (requests().at(i).text == "J0503" && requests().at(i).reply == "K0503 1130\r") {
                firstOutside = requests().at(i).repliedNs;
                break;
            }
        }
        QVERIFY(firstOutside > 0);
        QVERIFY2(requests().at(off).receivedNs - firstOutside >= 500 * 1000 * 1000LL,
                 qPrintable(QString::number(requests().at(off).receivedNs - firstOutside)));
        QCOMPARE(requests().at(off - 1).text, QByteArray("J0503"));
        QVERIFY(f.errors().contains(QStringLiteral("Trip: TEC temperature 44 above 42 for 0.5 s. The laser is switched off.")));
    }

    void aTripWithTheLaserOffRaisesTheAlarmOnly()
    {
        QVERIFY(start("<Safety><Trip led=\"Overheat\"/></Safety>"));
        QSignalSpy alarms(supervisor.get(), &SafetySupervisor::alarmChanged);
        f.board().board().setRegister(QStringLiteral("0701"), 0x0002);
        QVERIFY(alarms.wait(waitMs));
        QVERIFY(f.errors().contains(QStringLiteral("Trip: Overheat is lit.")));
        QVERIFY(onePassMore());
        QCOMPARE(countOf(requests(), laserOff), 0);
        // The permit is refused while it holds.
        QCOMPARE(supervisor->laserPermit().reason, QStringLiteral("the trip \"Overheat is lit\" still holds"));
        QVERIFY(!f.session().switchLaser(true));
    }

    void aTripWhileARampRuns()
    {
        QVERIFY(start("<Safety><Ramp param=\"Current\" rate=\"100\"/><Trip led=\"Overheat\"/></Safety>", true));
        f.session().setParameter(QStringLiteral("Current"), 150.0);
        QVERIFY(QTest::qWaitFor([&] { return writesOf(requests(), "0300").size() >= 2; }, waitMs));
        const int before = requests().size();
        f.board().board().setRegister(QStringLiteral("0701"), 0x0002);
        const int off = waitForRequest(laserOff, before);
        QVERIFY(off > 0);
        // Ahead of the ramp's next step: right after the reply that said so.
        QCOMPARE(requests().at(off - 1).text, QByteArray("J0701"));
        QCOMPARE(requests().at(off - 1).reply, QByteArray("K0701 0002\r"));
        QCOMPARE(countOf(requests(), laserOn), 0);
        // The ramp is a set-point's: it goes on to its target, the laser stays off.
        QVERIFY(waitForRampsDone());
        QCOMPARE(f.board().board().registerValue(QStringLiteral("0300")), quint16(1500));
        QCOMPARE(countOf(requests(), laserOff), 1);
        QCOMPARE(countOf(requests(), laserOn), 0);
    }

    // ---- Silence ----------------------------------------------------------------------

    void aSilentBoardRaisesAnAlarmThatClearsItself()
    {
        QVERIFY(start("<Safety><Silence seconds=\"0.5\"/></Safety>"));
        QSignalSpy alarms(supervisor.get(), &SafetySupervisor::alarmChanged);
        VirtualBoard::Faults faults;
        faults.silentAfter = requests().size() + 2;
        faults.silentForMs = 1500;
        f.board().board().setFaults(faults);
        QVERIFY(alarms.wait(waitMs));
        QCOMPARE(alarms.at(0).at(1).value<AlarmList::Change>(), AlarmList::Change::Raised);
        QCOMPARE(alarms.at(0).at(0).value<AlarmList::Alarm>().text, QStringLiteral("board silent"));
        QCOMPARE(supervisor->alarms().count(), 1);
        QVERIFY(f.errors().contains(QStringLiteral("Alarm: board silent (no reply for 0.5 s).")));
        // Replies again: it clears itself.
        QTRY_COMPARE_WITH_TIMEOUT(supervisor->alarms().count(), 0, waitMs);
        QCOMPARE(supervisor->alarms().alarms().first().state(), AlarmList::State::Cleared);
        QVERIFY(f.texts().contains(QStringLiteral("The board replies again: board silent is over.")));
    }

    // ---- Without <Safety> --------------------------------------------------------------

    void withoutSafetyEverythingGoesAsItIs()
    {
        QVERIFY(start(QByteArray(), true));
        QVERIFY(!supervisor->isActive());
        QVERIFY(supervisor->laserPermit().allowed);
        f.session().setParameter(QStringLiteral("Current"), 150.0);
        QVERIFY(f.session().switchLaser(true));
        f.board().board().setRegister(QStringLiteral("0701"), 0x0002);
        QVERIFY(waitForRequest("P0300 05DC") >= 0);
        QVERIFY(waitForRequest(laserOn) >= 0);
        QVERIFY(onePassMore());
        QCOMPARE(writesOf(requests(), "0300").size(), 1);
        QCOMPARE(countOf(requests(), laserOff), 0);
        QCOMPARE(supervisor->alarms().alarms().size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_SafetySupervisor)
#include "tst_safetysupervisor.moc"
