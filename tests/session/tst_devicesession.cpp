// The device session on its own: no window, no widgets (a core application
// cannot even make one), against the virtual board on a pseudo-terminal.
#include "config/xmlreader.h"
#include "protocol/protocol.h"
#include "config/command.h"
#include "link/comport.h"
#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "session/ledstrip.h"
#include "session/outputswitches.h"
#include "session/portlifecycle.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"
#include "sessionfixture.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// An upper bound, not a delay: the spies' wait() and the QTRY macros return as soon as the signal
// or condition comes, so a generous 20 s costs a passing run nothing.
constexpr int waitMs = 20000;
// The ID the board gives in "K0702 0A1B" and a settings file carries as "DEVICE:0A1B". Put into a
// message with arg() it comes out in decimal, so the load line ends in "devID: 2587".
constexpr quint16 ldd1500 = 0x0A1B;

// The sample LDD-1500 TEC's registers, in ascending code order.
const QStringList sampleRegisters{QStringLiteral("0100"), QStringLiteral("0101"), QStringLiteral("0102"), QStringLiteral("0200"), QStringLiteral("0201"), QStringLiteral("0202"), QStringLiteral("0300"), QStringLiteral("0301"),
                                  QStringLiteral("0302"), QStringLiteral("0303"), QStringLiteral("0400"), QStringLiteral("0500"), QStringLiteral("0501"), QStringLiteral("0502"), QStringLiteral("0503"), QStringLiteral("0504"),
                                  QStringLiteral("0600"), QStringLiteral("0601"), QStringLiteral("0700"), QStringLiteral("0701"), QStringLiteral("0800"), QStringLiteral("0A1A")};
// Compared as a whole string with lastError() and the console's error lines, so it has to match
// the session's wording letter for letter, as has the 1000 ms in it.
const QString timeoutLine = QStringLiteral("The device didn't response. Com-port timeout: 1000ms");

using State = DeviceSession::State;
using SetStatus = DeviceSession::SetPointResult::Status;
using PresetStatus = DeviceSession::PresetResult::Status;

// Takes the first argument of each recorded stateChanged, in the order of the signals, so that a
// test can compare a whole course of states at once. The spy must exist before the step under
// test; earlier changes are not in it.
QList<State> states(const QSignalSpy &spy)
{
    QList<State> list;
    for (const QList<QVariant> &arguments : spy)
        list << arguments.at(0).value<State>();
    return list;
}

// Each request reached the board after the board had answered the one
// before it: never two in flight. Empty when so, else where not.
QString twoInFlight(const QList<VirtualBoard::Request> &requests)
{
    // Compares neighbours, so the walk starts at the second request; a list of none or one gives
    // the empty answer. Whether the last request was answered is not looked at, since the port may
    // have closed on it.
    for (int i = 1; i < requests.size(); ++i) {
        // A negative repliedNs stands for a request without an answer, which counts as overlapped
        // by the one after it. With an answer sent at 500 ns, a next request received at 400 ns is
        // reported with its index, one received at 500 ns is not.
        const VirtualBoard::Request &before = requests.at(i - 1);
        if (before.repliedNs < 0 || requests.at(i).receivedNs < before.repliedNs)
            return QStringLiteral("%1 before the answer to %2 (request %3)")
                .arg(QString::fromLatin1(requests.at(i).text), QString::fromLatin1(before.text))
                .arg(i);
    }
    return QString();
}

// The sample board's profile without one register, as a file in the
// working folder.
QString profileWithout(const QString &code)
{
    // Gives an empty string when the profile cannot be read, lacks the register or cannot be
    // written; the caller has to check for that before it starts a board with the path.
    QFile source(SessionFixture::profilePath(QStringLiteral("ldd-1500-tec")));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject profile = QJsonDocument::fromJson(source.readAll()).object();
    QJsonObject registers = profile.value(QStringLiteral("registers")).toObject();
    // A code that is not in the profile is a failure: removing it would change nothing, and the
    // test would go on with a complete board that refuses no register.
    if (!registers.contains(code))
        return QString();
    registers.remove(code);
    // toObject() gave a copy, so removing the code from it left the profile as it was; the
    // shortened object has to be put back before the profile is written.
    profile.insert(QStringLiteral("registers"), registers);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("without-%1.json").arg(code));
    // Nothing closes this file by hand: its destructor does on return, which flushes the text
    // before the caller can hand the path to a board.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(QJsonDocument(profile).toJson());
    return path;
}
} // namespace

// Runs the session against a virtual board through one shared fixture, set up by init() and taken
// down by cleanup() around each test. The usual course is startBoard(), make(),
// connectAndPollOnce(), then a step whose effect is looked up in three places: the session's
// signals, the console lines and the board's own trace of requests. Spies come before the step
// they watch. Helpers stay outside the private slots, because Qt Test runs what it finds there as
// a test.
class tst_DeviceSession : public QObject
{
    Q_OBJECT

    SessionFixture f;

    // Connects to a board that does not tell its model (LDD-700 OEM) and
    // waits for the model choice; its names and index go to choice.
    bool connectUntilChoosing(QList<QVariant> *choice)
    {
        // Failures come back as false, for the caller's QVERIFY: the macro leaves the function
        // with a plain return, which a function returning bool does not allow.
        if (!f.startBoard(QStringLiteral("ldd-700-oem")))
            return false;
        f.make();
        QSignalSpy asked(&f.session(), &DeviceSession::modelChoiceNeeded);
        if (!asked.isValid())
            return false;
        // The spy on modelChoiceNeeded is in place before the port opens, so the question cannot
        // be missed however soon the board replies.
        f.session().setPortState(true);
        // Both are needed: the signal tells that the question was put, the state that the session
        // is still waiting for the answer when the caller goes on.
        if (!asked.wait(waitMs) || f.session().state() != State::Choosing)
            return false;
        *choice = asked.first();
        return true;
    }

private slots:
    // Runs once, ahead of the tests. A change of the main macro at the end of the file to one that
    // makes a GUI application would fail here, before the tests could pass with windows available
    // to the session.
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    }
    // Runs before each test and before each row of a data-driven one, so no test starts with the
    // board or session of the one before. A failure here keeps the test function from running.
    void init()
    {
        QVERIFY(f.init(20));
    }
    // Runs after a test that failed halfway too. That is why the tests may leave at the first
    // failed check without closing the port themselves.
    void cleanup()
    {
        f.cleanup();
    }

    // The whole normal course from a closed port to a closed port: one identification, one load of
    // the description, a pass over the 22 registers, the start of the next. The later tests lean
    // on this course through connectAndPollOnce() and look at one departure from it each.
    void identifiesLoadsAndPollsWithoutAWindow()
    {
        QVERIFY(f.startBoard());
        f.make();
        QCOMPARE(f.session().state(), State::Disconnected);
        QCOMPARE(f.session().models().size(), 3);
        QSignalSpy stateSpy(&f.session(), &DeviceSession::stateChanged);
        QSignalSpy port(&f.session(), &DeviceSession::portStateChanged);
        QSignalSpy loaded(&f.session(), &DeviceSession::descriptionLoaded);
        QSignalSpy values(&f.session(), &DeviceSession::reading);
        QVERIFY(stateSpy.isValid() && port.isValid() && loaded.isValid() && values.isValid());
        // Taken before the port opens, as the lower limit for the time of the first reading in the
        // loop further down.
        const QDateTime start = QDateTime::currentDateTimeUtc();

        // Has to return at the end of the first pass: the codes collected below are compared with
        // the register list as a whole, so one reading of a second pass would already be one too
        // many.
        QVERIFY(f.connectAndPollOnce());
        QCOMPARE(port.count(), 1);
        QCOMPARE(port.first().first().toBool(), true);
        // The board tells its model, so the course has no Choosing between the two states.
        // Disconnected is missing because the session was in it before the spy could see a change.
        QCOMPARE(states(stateSpy), (QList<State>{State::Identifying, State::Running}));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(f.session().modelId(), ldd1500);
        QCOMPARE(f.session().modelName(), QStringLiteral("LDD-1500 TEC"));
        QVERIFY(f.session().isAutosendEnabled());
        QVERIFY(f.session().isLinkActive());

        // The whole description is known without widgets.
        const device_t &device = f.session().description();
        QCOMPARE(f.session().parameterNames(), (QStringList{QStringLiteral("Frequency"), QStringLiteral("Duration"), QStringLiteral("Current"), QStringLiteral("TEC temperature")}));
        QCOMPARE(device.checkBoxes.size(), 2);

        // One value per register of the first pass, in code order, as read.
        QStringList codes;
        // Moves along with the readings: each time must lie between the one before and now, so the
        // order of the signals is the order of their times as well. Equal times are allowed, as
        // the clock counts milliseconds.
        QDateTime previous = start;
        for (const QList<QVariant> &arguments : qAsConst(values)) {
            const Reading reading = arguments.at(0).value<Reading>();
            codes << reading.code;
            QVERIFY(reading.time >= previous && reading.time <= QDateTime::currentDateTimeUtc());
            previous = reading.time;
        }
        QCOMPARE(codes, sampleRegisters);
        // 1000 is 03E8 in hexadecimal, the value the preset tests look for as "0100:03E8" and
        // "P0100 03E8".
        QCOMPARE(values.at(0).at(0).value<Reading>().raw, quint16(1000));

        // The traffic in the console: request echoes white, answers green.
        const int sent = f.texts().indexOf(QStringLiteral("-> J0702\r"));
        // indexOf() gives -1 for a missing line, so this comes before the index is used. The
        // answer is then expected on the very next line, since no other request may go out between
        // a request and its reply.
        QVERIFY(sent >= 0);
        QCOMPARE(f.lines().at(sent).color, Qt::white);
        QCOMPARE(f.lines().at(sent + 1).text, QStringLiteral("<- K0702 0A1B\r"));
        QCOMPARE(f.lines().at(sent + 1).color, Qt::green);
        QVERIFY(f.texts().contains(QStringLiteral("CONFIG: Config is loaded successful!")));
        QVERIFY(f.errors().isEmpty());

        // The next pass starts again at the first register.
        QVERIFY(f.board().waitForRequests(2 + sampleRegisters.size(), waitMs));
        const QStringList requests = f.board().requestTexts();
        QCOMPARE(requests.first(), QStringLiteral("J0702"));
        for (int i = 0; i < sampleRegisters.size(); ++i)
            QCOMPARE(requests.at(1 + i), QStringLiteral("J") + sampleRegisters.at(i));
        QCOMPARE(requests.at(1 + sampleRegisters.size()), QStringLiteral("J0100"));

        // Closing takes effect within the call. The state, the second port signal and the dropped
        // description are checked without returning to the event loop.
        f.session().setPortState(false);
        QCOMPARE(f.session().state(), State::Disconnected);
        QCOMPARE(port.count(), 2);
        QVERIFY(!f.session().isConfigLoaded());
        QVERIFY(!f.session().isLinkActive());
    }

    // Follows one temperature through three forms: the raw register in hundredths of a degree
    // Celsius, the description's unit, and the unit shown. The register 0500 holds 2500 at first,
    // which is 25.0 °C or 77.0 °F; a set-point goes the same way backwards.
    void parametersByNameInDisplayUnits()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());

        // Written in small letters on purpose: the lookup takes no notice of case, and the name
        // that comes back is the description's own spelling.
        DeviceSession::ParameterReading temperature = f.session().parameter(QStringLiteral("tec temperature"));
        QVERIFY(temperature.found);
        QCOMPARE(temperature.name, QStringLiteral("TEC temperature"));
        QCOMPARE(temperature.unit, QString::fromUtf8("°C"));
        QCOMPARE(temperature.setPoint, 25.0);
        QCOMPARE(temperature.min, 10.0);
        QCOMPARE(temperature.max, 45.0);
        QVERIFY(std::isfinite(temperature.measured));
        const DeviceSession::ParameterReading frequency = f.session().parameter(QStringLiteral("Frequency"));
        // A parameter without a measured value says so with NaN. It has to be asked with isnan(),
        // because NaN compares unequal to everything, itself included.
        QVERIFY(std::isnan(frequency.measured));
        QVERIFY(!f.session().parameter(QStringLiteral("Voltage")).found);

        // In Fahrenheit, at once and without a new reply.
        f.session().setTemperatureSymbol(QStringLiteral("F"));
        QCOMPARE(appSettings.getTemperatureSymbol(), QStringLiteral("F"));
        // Asked again because a ParameterReading is a copy made at the call; the earlier one still
        // holds the Celsius figures. The limits are converted along with the set-point: 10 to 50
        // and 45 to 113.
        temperature = f.session().parameter(QStringLiteral("TEC temperature"));
        QCOMPARE(temperature.unit, QString::fromUtf8("°F"));
        QCOMPARE(temperature.setPoint, 77.0);
        QCOMPARE(temperature.min, 50.0);
        QCOMPARE(temperature.max, 113.0);

        // A set-point in those units, against the limits the panel shows.
        QSignalSpy queued(f.session().requests(), &FollowedRequests::requestQueued);
        QVERIFY(queued.isValid());
        // 86 °F is (86 - 32) / 1.8 = 30 °C, so the raw value is 3000, in hexadecimal 0BB8.
        DeviceSession::SetPointResult result =
            f.session().setParameter(QStringLiteral("TEC temperature"), 86.0, QStringLiteral("remote"));
        QCOMPARE(result.status, SetStatus::Sent);
        QCOMPARE(result.request, QStringLiteral("P0500 0BB8"));
        QCOMPARE(queued.count(), 1);
        QCOMPARE(queued.first().at(0).toString(), QStringLiteral("P0500 0BB8"));
        QCOMPARE(queued.first().at(1).toString(), QStringLiteral("remote"));
        // "Sent" tells that the request was accepted into the queue. The board gets it later, from
        // the event loop, so its register has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(f.board().board().registerValue(QStringLiteral("0500")), quint16(3000), waitMs);

        // Without a rule given, a value out of range is brought to the nearest limit: 200 °F
        // becomes 113 °F, which is 45 °C, raw 4500 or 1194 in hexadecimal. The result carries the
        // value used, not the one asked for.
        result = f.session().setParameter(QStringLiteral("TEC temperature"), 200.0);
        QCOMPARE(result.status, SetStatus::Clamped);
        QCOMPARE(result.value, 113.0);
        QCOMPARE(result.request, QStringLiteral("P0500 1194"));
        QTRY_COMPARE_WITH_TIMEOUT(f.board().board().registerValue(QStringLiteral("0500")), quint16(4500), waitMs);
        // Made once the board holds 4500, so that the reading looked for below comes from after
        // the write and not from the first pass.
        QSignalSpy readings(&f.session(), &DeviceSession::reading);
        QVERIFY(readings.isValid());
        QVERIFY(f.readBack(QStringLiteral("0500")));
        QCOMPARE(f.session().parameter(QStringLiteral("TEC temperature")).setPoint, 113.0);
        // The reading carries the description's unit, whatever is shown.
        const auto read0500 = std::find_if(readings.cbegin(), readings.cend(), [](const QList<QVariant> &arguments) {
            return arguments.first().value<Reading>().code == QStringLiteral("0500");
        });
        // Checked before the iterator is used: the end iterator must not be dereferenced.
        QVERIFY(read0500 != readings.cend());
        const Reading reading = read0500->first().value<Reading>();
        QCOMPARE(reading.raw, quint16(4500));
        // 4500 in hundredths is 45.0 °C. The set-point asked a few lines above gives the same
        // register as 113.0, because only parameter() converts to the unit shown.
        QCOMPARE(reading.value, 45.0);
        QCOMPARE(reading.time.timeSpec(), Qt::UTC);

        QCOMPARE(f.session().setParameter(QStringLiteral("Voltage"), 1.0).status, SetStatus::UnknownParameter);
    }

    // Out of range with the refusing rule: nothing is sent, and the limits
    // come back for the message.
    void setPointOutOfRangeRefused()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy queued(f.session().requests(), &FollowedRequests::requestQueued);
        QVERIFY(queued.isValid());
        // The current is kept in tenths: the limit of 1500.0 is raw 15000, or 3A98. The value
        // tried, 1500.1, would be 15001, the smallest step beyond it, so a check that rounds to
        // whole units would let it through.
        const DeviceSession::SetPointResult result = f.session().setParameter(
            QStringLiteral("Current"), 1500.1, QStringLiteral("script"), DeviceSession::OutOfRange::Refuse);
        QCOMPARE(result.status, SetStatus::OutOfRange);
        QCOMPARE(result.min, 0.0);
        QCOMPARE(result.max, 1500.0);
        QVERIFY(result.request.isEmpty());
        QCOMPARE(queued.count(), 0);
        // The limit itself is taken as it is.
        QCOMPARE(f.session().setParameter(QStringLiteral("Current"), 1500.0, QStringLiteral("script"),
                                       DeviceSession::OutOfRange::Refuse)
                     .request,
                 QStringLiteral("P0300 3A98"));
    }

    // A request with an origin is marked on the console and reported once:
    // a write when it went out, a read with its reply (which does not start
    // a second polling walk), and dropped when the link gives up its queue.
    void requestsWithAnOriginAreFollowed()
    {
        using Outcome = DeviceSession::RequestOutcome;
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy finished(f.session().requests(), &FollowedRequests::requestFinished);
        QVERIFY(finished.isValid());

        // Typed in small letters; the queue turns it into J0101, and in that form it is reported
        // when finished and shown on the console.
        QVERIFY(f.session().send(QStringLiteral("j0101"), QStringLiteral("script")));
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("J0101"));
        QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("script"));
        // The arguments are the request, its origin, the outcome and the reply. A read counts as
        // finished when its answer is there, and the reply comes without the carriage return the
        // console lines keep.
        QCOMPARE(finished.at(0).at(2).value<Outcome>(), Outcome::Answered);
        QCOMPARE(finished.at(0).at(3).toString(), QStringLiteral("K0101 000A"));
        QVERIFY(f.texts().contains(QStringLiteral("[script] J0101")));
        // Marks the end of the trace so far. The stretch examined below starts here, after the
        // extra read, where a second walk set off by its reply would show.
        const int afterRead = f.board().requestTexts().size();

        QVERIFY(f.session().send(QStringLiteral("P0100 0064"), QStringLiteral("script")));
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.at(1).at(2).value<Outcome>(), Outcome::Written);
        QCOMPARE(f.board().board().registerValue(QStringLiteral("0100")), quint16(0x64));

        // One walk: its reads go up in code order and start over once per
        // pass; a second walk beside it would go up and down all the time.
        QVERIFY(f.board().waitForRequests(afterRead + 40, waitMs));
        // Takes 40 requests in a row and drops the write among them, so that neighbours in the
        // list are neighbours in the walk.
        QStringList reads = f.board().requestTexts().mid(afterRead, 40).filter(QRegularExpression(QStringLiteral("^J")));
        int restarts = 0;
        for (int i = 1; i < reads.size(); ++i) {
            // Codes are four characters with capital letters, so comparing the texts gives the
            // code order: "J0A1A" comes after "J0800". A read not above the one before it is the
            // start of a new pass. Two walks side by side, such as J0100 J0500 J0101 J0501, would
            // step down at about every second read, far beyond the four allowed.
            if (reads.at(i) <= reads.at(i - 1))
                ++restarts;
        }
        QVERIFY2(restarts <= 4, qPrintable(reads.join(QLatin1Char(' '))));

        // A board that falls silent: the link's time-out empties the queue.
        VirtualBoard::Faults faults;
        // The board falls silent after this many requests. It has long had more than 0, so it
        // answers nothing from here on.
        faults.silentAfter = 0;
        f.board().board().setFaults(faults);
        QVERIFY(f.session().send(QStringLiteral("J0102"), QStringLiteral("script")));
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.at(2).at(0).toString(), QStringLiteral("J0102"));
        QCOMPARE(finished.at(2).at(2).value<Outcome>(), Outcome::Dropped);
        // Three requests with an origin, three reports: the polling reads, which have none, were
        // sent all along and added nothing.
        QCOMPARE(finished.count(), 3);
    }

    // Shows the order in which a set-point is checked. No board is started, so the port is closed
    // throughout, and yet the first refusal is about the limits: a parameter that cannot be set
    // comes first, then unknown limits, then the closed port.
    void setPointsRefusedWithoutLimitsOrPort()
    {
        f.make();
        // Port closed: the operator's pick loads the description all the same.
        QVERIFY(f.session().selectModel(QStringLiteral("LDD-1500 TEC")));
        QCOMPARE(f.session().setParameter(QStringLiteral("Frequency"), 100.0).status, SetStatus::LimitsUnknown);
        // The limits of Frequency are registers themselves, normally filled in by polling. Here
        // the test stores them, 10 and 5000, so that 100 lies within them and only the closed port
        // is left as a reason.
        f.session().command(QStringLiteral("0101"))->setRawValue(10);
        f.session().command(QStringLiteral("0102"))->setRawValue(5000);
        const DeviceSession::SetPointResult result = f.session().setParameter(QStringLiteral("Frequency"), 100.0);
        QCOMPARE(result.status, SetStatus::PortClosed);
        QVERIFY(result.request.isEmpty());

        // This model has a parameter of the same name that cannot be set. Its limits were not read
        // either, but the answer is NotSettable and not LimitsUnknown.
        QVERIFY(f.session().selectModel(QStringLiteral("TEC-300")));
        QCOMPARE(f.session().setParameter(QStringLiteral("TEC temperature"), 20.0).status, SetStatus::NotSettable);
    }

    // Whatever the way in, by code, output or caption, the session's picture of the board follows
    // what is read back from it. That is why a write is followed here by a read-back or a wait
    // before the session's state is compared.
    void registersLaserTecAndOptionsByName()
    {
        QVERIFY(f.startBoard());
        f.make();
        // Connected before the first pass, so that its single read of the laser state word is
        // counted: exactly one signal, telling that the laser is off.
        QSignalSpy laser(f.session().outputs(), &OutputSwitches::laserStateRead);
        QSignalSpy options(f.session().options(), &SavedOptions::optionStateRead);
        QVERIFY(laser.isValid() && options.isValid());
        QVERIFY(f.connectAndPollOnce());
        QVERIFY(!f.session().outputs()->isLaserOn());
        QCOMPARE(laser.count(), 1);

        // Raw registers by code, through the same queue.
        f.session().writeRegister(QStringLiteral("0100"), 1234);
        // The write alone does not settle what the command holds; the answer to this read brings
        // the board's value into the session, where the next line looks for it.
        QVERIFY(f.readBack(QStringLiteral("0100")));
        QCOMPARE(f.session().command(QStringLiteral("0100"))->getRawValue(), 1234);
        QCOMPARE(f.board().board().registerValue(QStringLiteral("0100")), quint16(1234));

        // True means that the command was accepted. Whether the laser or the TEC is on is known
        // from the state words polled afterwards, hence the wait for both.
        QVERIFY(f.session().switchLaser(true));
        QVERIFY(f.session().switchTec(true));
        QTRY_VERIFY_WITH_TIMEOUT(f.session().outputs()->isLaserOn() && f.session().outputs()->isTecOn(), waitMs);
        QVERIFY(laser.last().first().toBool());

        // An option by its caption, as the operator's click: written, then
        // followed from the board, and saved at the next laser state word.
        const int softStart = f.session().options()->optionIndex(QStringLiteral("SOFT START"));
        QCOMPARE(softStart, 1);
        QCOMPARE(f.session().options()->optionIndex(QStringLiteral("no such option")), -1);
        QVERIFY(f.session().options()->setOption(softStart, true));
        // The box is ticked at once, ahead of the board. The following waits then cover the rest
        // of the way: the register, the saved file, and the state read back.
        QVERIFY(f.session().description().checkBoxes.at(softStart).checked);
        QTRY_COMPARE_WITH_TIMEOUT(f.board().board().registerValue(QStringLiteral("0800")), quint16(4), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.session().options()->checkboxFilePath()), waitMs);
        // The signal has the option's index first and its state second. The last one is looked at,
        // because passes before the write reported the option as off; the list is tested for
        // emptiness first, as last() needs an element.
        QTRY_VERIFY_WITH_TIMEOUT(!options.isEmpty() && options.last().at(0).toInt() == 1
                                     && options.last().at(1).toBool(),
                                 waitMs);

        QVERIFY(f.session().switchLaser(false));
        QTRY_VERIFY_WITH_TIMEOUT(!f.session().outputs()->isLaserOn(), waitMs);
        // The sample model has two options, so index 7 is out of range and is refused with false.
        QVERIFY(!f.session().options()->setOption(7, true));
    }

    // The board pauses for longer than the link's time-out and then answers again. The session has
    // to identify it anew, recognise the same model and go on with the description it has, keeping
    // its command objects alive.
    void timeOutThenResume()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy stateSpy(&f.session(), &DeviceSession::stateChanged);
        QSignalSpy timedOut(&f.session(), &DeviceSession::linkTimedOut);
        QSignalSpy resumed(&f.session(), &DeviceSession::deviceResumed);
        QSignalSpy link(f.session().leds(), &LedStrip::linkStateReported);
        QSignalSpy loaded(&f.session(), &DeviceSession::descriptionLoaded);
        QVERIFY(stateSpy.isValid() && timedOut.isValid() && resumed.isValid() && link.isValid() && loaded.isValid());
        // Kept for its address: commands made by a second load would be other objects. The session
        // owns it; it is compared further down, not used.
        Command *before = f.session().command(QStringLiteral("0100"));

        VirtualBoard::Faults faults;
        // The count runs over all requests the board has had, not from this moment, so those
        // already in its trace are added in. With 30 there the limit is 31.
        faults.silentAfter = f.board().requests().size() + 1;
        // Longer than the 1000 ms time-out, so one time-out at least is certain, and yet finite,
        // so that a repeated identification finds the board answering again.
        faults.silentForMs = 1500;
        f.board().board().setFaults(faults);
        QVERIFY(resumed.wait(waitMs));
        QVERIFY(timedOut.count() >= 1);
        QCOMPARE(states(stateSpy).first(), State::Identifying);
        QCOMPARE(states(stateSpy).last(), State::Running);
        // Resuming does not clear the last error: the time-out can still be read after the session
        // is back in Running.
        QCOMPARE(f.session().lastError(), timeoutLine);
        QVERIFY(f.errors().contains(timeoutLine));
        // The link was reported down at some time, and the latest report has it up. How often it
        // was reported in between depends on the timing and is left open.
        QVERIFY(link.contains(QList<QVariant>{false}));
        QCOMPARE(link.last().first().toBool(), true);
        // The same description goes on.
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(f.session().command(QStringLiteral("0100")), before);
        QVERIFY(f.session().isAutosendEnabled());
    }

    // Without a model the session waits: nothing is polled until a name is chosen. A wrong name
    // leaves it waiting, so the right one can still be given afterwards.
    void boardThatDoesNotTellItsModel()
    {
        QList<QVariant> choice;
        QVERIFY(connectUntilChoosing(&choice));
        QCOMPARE(choice.at(0).toStringList(), (QStringList{QStringLiteral("LDD-1500 TEC"), QStringLiteral("TEC-300"), QStringLiteral("LDD-700 OEM")}));
        // The second argument is the index of a model to offer first; -1 is no place in the list,
        // so none is offered.
        QCOMPARE(choice.at(1).toInt(), -1);
        QVERIFY(f.texts().contains(QStringLiteral("Please, select deivce model.")));
        // The identification is the one request so far. With no description there is no list of
        // registers to walk.
        QCOMPARE(f.board().requestTexts(), QStringList{QStringLiteral("J0702")});

        QVERIFY(!f.session().selectModel(QStringLiteral("No such model")));
        // Has to be there before the model is chosen, because choosing it starts the polling whose
        // first pass is awaited below.
        QSignalSpy pass(&f.session(), &DeviceSession::pollPassCompleted);
        QVERIFY(pass.isValid());
        QVERIFY(f.session().selectModel(QStringLiteral("ldd-700 oem")));
        // Checked right after the call: loading the description and changing to Running happen
        // within selectModel(), without a turn of the event loop.
        QCOMPARE(f.session().state(), State::Running);
        QCOMPARE(f.session().modelName(), QStringLiteral("LDD-700 OEM"));
        QCOMPARE(appSettings.getLastSelectedDeviceId(), 0x0C07u);
        QVERIFY(pass.wait(waitMs));
    }

    // One error reply is enough to send the session back to Identifying, even with a model loaded.
    // The console gets two lines for it, the reply as received and the message about it, one
    // straight after the other.
    void errorReplyIdentifiesAgain()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        QSignalSpy stateSpy(&f.session(), &DeviceSession::stateChanged);
        QVERIFY(stateSpy.isValid());
        // The next reply is an error, the ones after it are not.
        VirtualBoard::Faults faults;
        // A rate of 1.0 makes each reply an error, the identification's too, and the session would
        // not get out of Identifying. The handler below therefore takes the fault away as soon as
        // the first reply beginning with E has gone out.
        faults.errorRate = 1.0;
        f.board().board().setFaults(faults);
        connect(&f.board().board(), &VirtualBoard::replySent, this, [this](const QByteArray &sent) {
            if (sent.startsWith('E'))
                f.board().board().setFaults(VirtualBoard::Faults());
        });
        QTRY_VERIFY_WITH_TIMEOUT(states(stateSpy).contains(State::Running), waitMs);
        QCOMPARE(states(stateSpy).first(), State::Identifying);
        const int at = f.errors().indexOf(QStringLiteral("<- E0001\r"));
        // Comes before the next line's index is formed: for a missing reply, -1 + 1 would point at
        // the first error line, and the failure would name the wrong thing.
        QVERIFY(at >= 0);
        QCOMPARE(f.errors().value(at + 1), QStringLiteral("[Error]:Device received wrong command E0001\r"));
    }

    // Two ways to light the strip: a register read from the board, and setLedState() called
    // directly. The first needs a read-back, the second shows at once.
    void ledsAndLinkOnTheStrip()
    {
        QVERIFY(f.startBoard());
        f.make();
        QSignalSpy leds(f.session().leds(), &LedStrip::ledColorChanged);
        QVERIFY(leds.isValid());
        QVERIFY(f.connectAndPollOnce());
        // Connecting reports colours as well. They are cleared so that the ones looked for below
        // come from the changed register.
        leds.clear();
        // Interlock (1) and Overheat (2) lit: the second repeats the first's message.
        QVERIFY(f.board().board().setRegister(QStringLiteral("0701"), 0x0003));
        QVERIFY(f.readBack(QStringLiteral("0701")));
        // 0x0003 has its two lowest bits set, and the LEDs concerned are 1 and 2: for these two
        // the place on the strip is the bit's number plus one.
        QVERIFY(leds.contains(QList<QVariant>{1, QColor(Qt::red)}));
        QVERIFY(leds.contains(QList<QVariant>{2, QColor(Qt::red)}));
        QVERIFY(f.errors().contains(QStringLiteral("Interlock is open + Over-temperature")));
        // The laser indicator is the last of the strip.
        f.session().setLedState(laserStateCode, 0x0002);
        // last() can be relied on here, although polling is still running: the call reports its
        // colour before it returns, and no event is handled in between.
        QCOMPARE(leds.last(), (QList<QVariant>{6, QColor(Qt::green)}));
    }

    // One file goes through its life: saved from the running session, loaded back, asked for under
    // a wrong name, then rewritten for another model. The refusals must leave the reason in
    // lastError() and nothing on the wire.
    void presetsWithoutAWindow()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        // Stops the polling reads. Without this the board's trace would be full of them, and the
        // comparison at the end, which allows a single J0100, could not hold.
        f.session().comSetDataTransfer(false);

        const QString saved = f.session().saveSettingsFile(QStringLiteral("preset"));
        // Given a bare name, the session adds the extension, puts the file in the working folder
        // and returns the whole path, which the load message quotes later.
        QCOMPARE(saved, QDir::current().absoluteFilePath(QStringLiteral("preset.msf")));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(file.readLine().trimmed(), QByteArray("DEVICE:0A1B"));
        QVERIFY(file.readAll().contains("0100:03E8"));
        file.close();

        // Makes the board differ from the file, 10 against 1000. Otherwise the register would have
        // the expected value whether the preset was written or not.
        QVERIFY(f.board().board().setRegister(QStringLiteral("0100"), 10));
        QSignalSpy finished(f.session().requests(), &FollowedRequests::writeSequenceFinished);
        DeviceSession::PresetResult result = f.session().loadSettingsFile(saved);
        QCOMPARE(result.status, PresetStatus::Loaded);
        QCOMPARE(result.message, QStringLiteral("Load config file \"%1\" for devID: %2").arg(saved).arg(ldd1500));
        QVERIFY(finished.wait(waitMs));
        // The fourth argument is the number of the run, the same one the load returned, so a
        // caller can tell the end of its own run from another's.
        QCOMPARE(finished.first().at(3).toInt(), result.sequence);
        QVERIFY(f.readBack(QStringLiteral("0100")));
        QCOMPARE(f.board().board().registerValue(QStringLiteral("0100")), quint16(1000));
        // The TEC switch is never written from a file.
        QVERIFY(f.board().requestTexts().contains(QStringLiteral("P0100 03E8")));
        QVERIFY(!f.board().requestTexts().filter(QStringLiteral("P0A1A")).size());
        // Loading a preset leaves the polling as it found it: switched off before, still off
        // afterwards.
        QVERIFY(!f.session().isAutosendEnabled());

        result = f.session().loadSettingsFile(QStringLiteral("missing.msf"));
        QCOMPARE(result.status, PresetStatus::Missing);
        QCOMPARE(f.session().lastError(), result.message);

        // The same QFile still has the path of the saved preset. Truncating it leaves a
        // well-formed file whose one fault, for this board, is the other model's ID.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        file.write("DEVICE:0B02\n0100:0001\n");
        file.close();
        const int before = f.board().requests().size();
        result = f.session().loadSettingsFile(saved);
        QCOMPARE(result.status, PresetStatus::OtherDevice);
        QCOMPARE(f.session().lastError(), QStringLiteral("This configuration file was created for another device"));
        // Serves as a fence: the read goes through the same queue, so a write from the refused
        // file would have reached the board ahead of it. The trace from the mark on must hold this
        // read and nothing else.
        QVERIFY(f.readBack(QStringLiteral("0100")));
        QCOMPARE(f.board().requestTexts().mid(before), QStringList{QStringLiteral("J0100")});
    }

    // At the first connection the saved options are compared with what the board reports, and only
    // the difference is written. With keeping switched off, the same file is read but its value
    // stays pending.
    void savedOptionsPutBackAfterTheLoad()
    {
        QVERIFY(f.startBoard());
        QVERIFY(QDir().mkpath(QStringLiteral("cfgs")));
        // The model ID is part of the name in small hexadecimal letters and without its leading
        // zero: 0A1B gives "a1b".
        QFile saved(QStringLiteral("cfgs/checkboxes_a1b.cfg"));
        QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Text));
        saved.write("0800:5\n");
        saved.close();
        // The file says 5, which is 4 + 1, and the board starts with 1. What is missing is the 4,
        // soft start, so a single command is expected.
        QVERIFY(f.board().board().setRegister(QStringLiteral("0800"), 1));
        f.make();
        QVERIFY(f.session().options()->keepsCheckboxes());
        QVERIFY(f.connectAndPollOnce());
        // Soft start's own command: external modulation, on already, stays.
        QCOMPARE(f.board().requestTexts().filter(QRegularExpression(QStringLiteral("^P"))), QStringList{QStringLiteral("P0800 0404")});
        QVERIFY(f.session().options()->pendingOptionValues().isEmpty());
        // 1 on the board and the 4 added make 5. Had the command replaced the whole register,
        // external modulation would have gone off and the value would be 4.
        QTRY_COMPARE_WITH_TIMEOUT(f.board().board().registerValue(QStringLiteral("0800")), quint16(5), waitMs);

        // Not kept: read, but not put back.
        f.session().setPortState(false);
        // The writes of the first connection would be found again by the check at the end, which
        // allows none. The register is put back to 1 as well, so that there is a difference to
        // write if the session wanted to.
        f.board().board().clearRequests();
        QVERIFY(f.board().board().setRegister(QStringLiteral("0800"), 1));
        f.session().options()->setKeepCheckboxes(false);
        QVERIFY(f.connectAndPollOnce());
        // The saved value is listed whole, 5, and not as the missing 4: what is to be written is
        // worked out when options are put back.
        QCOMPARE(f.session().options()->pendingOptionValues(), (QMap<QString, quint16>{{QStringLiteral("0800"), 5}}));
        QVERIFY(f.board().requestTexts().filter(QRegularExpression(QStringLiteral("^P"))).isEmpty());
    }

    // A preset goes out with its progress, written of total as each write
    // reaches the port, and one closing line with how many were sent; a run
    // the link cuts short says so.
    void presetProgressAndClosingLine()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        f.session().comSetDataTransfer(false);
        const QString saved = f.session().saveSettingsFile(QStringLiteral("preset"));
        // What the operator may write of the sample model, in file order.
        const QStringList writable{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("0400"), QStringLiteral("0500"), QStringLiteral("0504"), QStringLiteral("0600"), QStringLiteral("0601"), QStringLiteral("0800")};
        // The expected requests are built from the saved file itself: "0100:03E8" becomes "P0100
        // 03E8". The order of the lines is kept, and it is the order the board must receive them
        // in.
        QStringList writes;
        {
            QFile file(saved);
            QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
            // The last line break leaves an empty piece and the first line begins with DEVICE;
            // neither is in the list of writable codes, so both drop out without a check of their
            // own.
            for (const QString &line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
                if (writable.contains(line.section(QLatin1Char(':'), 0, 0)))
                    writes << QStringLiteral("P%1 %2").arg(line.section(QLatin1Char(':'), 0, 0), line.section(QLatin1Char(':'), 1));
            }
        }
        QCOMPARE(writes.size(), writable.size());
        // Lets the queue run dry before the spies and the mark are set, since a read answered here
        // has nothing of the polling left in front of it.
        QVERIFY(f.readBack(QStringLiteral("0100")));

        QSignalSpy progress(f.session().requests(), &FollowedRequests::writeProgress);
        QSignalSpy finished(f.session().requests(), &FollowedRequests::writeSequenceFinished);
        QVERIFY(progress.isValid() && finished.isValid());
        // How many of the writes the board had received at each report: a
        // report never runs ahead of the wire.
        QList<int> onTheWire;
        connect(f.session().requests(), &FollowedRequests::writeProgress, this, [&] {
            onTheWire << f.board().requestTexts().filter(QRegularExpression(QStringLiteral("^P"))).size();
        });
        const int before = f.board().requests().size();
        QCOMPARE(f.session().loadSettingsFile(saved).status, PresetStatus::Loaded);
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(f.board().requestTexts().mid(before).filter(QRegularExpression(QStringLiteral("^P"))), writes);
        // One report more than there are writes: nine writes give ten, from 0 of 9 at the start to
        // 9 of 9 at the end, so report i must carry the number i.
        QCOMPARE(progress.size(), writes.size() + 1);
        for (int i = 0; i < progress.size(); ++i) {
            QCOMPARE(progress.at(i), (QList<QVariant>{QStringLiteral("Writing preset"), i, int(writes.size())}));
            QVERIFY(onTheWire.at(i) <= i + 1);
        }
        // Cut to the title, the number written and the total. The fourth argument, the number of
        // the run, differs from run to run and is not compared here.
        QCOMPARE(finished.first().mid(0, 3), (QList<QVariant>{QStringLiteral("Writing preset"), int(writes.size()), int(writes.size())}));
        const QStringList console = f.texts();
        // The anchor for the two lines after it: the summary of what was left out must follow the
        // load message directly, the TEC switch first and the read-only registers second.
        const int loaded = console.indexOf(QStringLiteral("Load config file \"%1\" for devID: %2").arg(saved).arg(ldd1500));
        QVERIFY(loaded >= 0);
        QCOMPARE(console.value(loaded + 1), QStringLiteral("Left out of the settings file, the TEC switch is never "
                                                           "written from a settings file: line 22 (0A1A:0000)"));
        const QString readOnly = console.value(loaded + 2);
        QVERIFY2(readOnly.startsWith(QStringLiteral("Left out of the settings file, registers this model only reads: "
                                                    "line 3 (0101:000A), line 4 (0102:1388), line 6 (0201:0001)")),
                 qPrintable(readOnly));
        QStringList named;
        // Picks the line numbers out of the long message, so that the whole list is checked
        // without its values, some of which are measured and may change.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("line (\\d+) ")).globalMatch(readOnly);
        while (it.hasNext())
            named << it.next().captured(1);
        QCOMPARE(named, (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("20")}));
        // The sum comes out: 9 values sent, 11 read-only registers and the TEC switch make the 21
        // register lines of the file, numbered 2 to 22 after the DEVICE line.
        QCOMPARE(console.last(), QStringLiteral("Settings file: 9 values sent, 12 lines left out."));
        QVERIFY(f.errors().isEmpty());

        // Cut short: the queue is emptied while the writes wait in it.
        finished.clear();
        QCOMPARE(f.session().loadSettingsFile(saved).status, PresetStatus::Loaded);
        // The call that stops polling also gives up what is still queued, which is how the run is
        // cut here with the port left open.
        f.session().comSetDataTransfer(false);
        // The closing signal may have come within the call above. wait() looks for a new one only
        // and would then run into its limit, so the count is asked first.
        QVERIFY(finished.count() == 1 || finished.wait(waitMs));
        // How many writes got out before the cut depends on the timing. The message is therefore
        // put together from the reported number: with 1 written it says "1 of 9" and "the other
        // 8".
        const int written = finished.first().at(1).toInt();
        QVERIFY(written < writes.size());
        QCOMPARE(f.session().lastError(),
                 QStringLiteral("Settings file: %1 of 9 values sent, 12 lines left out; the other %2 never reached the "
                                "board (the link dropped them on an error reply, a time-out or the port closing).")
                     .arg(written)
                     .arg(writes.size() - written));
    }

    // While polling runs, a preset's writes leave the reads their turns:
    // one read at least goes out between two of its writes, so that states
    // and faults keep being read during a long run. The writes keep their
    // file order.
    void presetLeavesPollingItsTurns()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        const QString saved = f.session().saveSettingsFile(QStringLiteral("preset"));
        QSignalSpy finished(f.session().requests(), &FollowedRequests::writeSequenceFinished);
        QVERIFY(finished.isValid());
        // Unlike in the other preset tests the polling goes on, so the trace from here holds reads
        // and writes mixed, the subject of this test.
        const int before = f.board().requests().size();
        const DeviceSession::PresetResult result = f.session().loadSettingsFile(saved);
        QCOMPARE(result.status, PresetStatus::Loaded);
        // A run that was started has a number other than 0, and the closing signal must carry the
        // same one.
        QVERIFY(result.sequence != 0);
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.first().at(3).toInt(), result.sequence);
        QVERIFY(f.session().isAutosendEnabled());

        const QStringList sent = f.board().requestTexts().mid(before);
        const QStringList writes = sent.filter(QRegularExpression(QStringLiteral("^P")));
        QCOMPARE(writes.size(), 9);
        // Five characters are the P and the code; the value behind them is the board's own from
        // the saving and does not matter here.
        QCOMPARE(writes.first().left(5), QStringLiteral("P0100"));
        QCOMPARE(writes.last().left(5), QStringLiteral("P0800"));
        for (int i = 1; i < writes.size(); ++i) {
            // Cuts out what lies strictly between two writes: with them at 3 and 6 it is mid(4,
            // 2), the requests 4 and 5. Looking them up by text works because the nine writes go
            // to nine different registers.
            const QStringList between = sent.mid(sent.indexOf(writes.at(i - 1)) + 1,
                                                 sent.indexOf(writes.at(i)) - sent.indexOf(writes.at(i - 1)) - 1);
            QVERIFY2(!between.filter(QRegularExpression(QStringLiteral("^J"))).isEmpty(),
                     qPrintable(sent.join(QLatin1Char(' '))));
        }
        QVERIFY(f.texts().contains(QStringLiteral("Settings file: 9 values sent, 12 lines left out.")));
    }

    // switchOff() goes ahead of the writes waiting for the link; without a
    // description it sends the board's own stop commands, in any state
    // while the port is open. A raw write of a switch register takes only
    // those then.
    void switchOffAheadOfQueuedWrites_data()
    {
        // The output travels as an int and is cast back in the test. QFETCH finds a column by its
        // name and type, so both have to agree with the ones there.
        QTest::addColumn<int>("output");
        QTest::addColumn<QString>("off");
        QTest::newRow("laser") << int(DeviceSession::Output::Laser) << QStringLiteral("P0700 0010");
        QTest::newRow("TEC") << int(DeviceSession::Output::Tec) << QStringLiteral("P0A1A 0010");
    }
    void switchOffAheadOfQueuedWrites()
    {
        QFETCH(int, output);
        QFETCH(QString, off);
        const auto which = DeviceSession::Output(output);
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(!f.session().switchOff(which)); // the port is closed
        QVERIFY(f.connectAndPollOnce());
        // With the sample model loaded, the off command comes from its description, and a row's
        // request must be exactly that one for the order check below to find it.
        QCOMPARE(f.session().outputs()->offRequest(which), off);

        const int from = f.board().requests().size();
        // Fills the queue with five writes, P0100 0001 to P0100 0005, while polling runs too. One
        // request at most may go out before the off command, the one the link had already taken
        // up; an off command put at the end would come after all five.
        for (int i = 1; i <= 5; ++i)
            f.session().sendDataToPort(QStringLiteral("P0100 %1").arg(i, 4, 10, QLatin1Char('0')));
        QVERIFY(f.session().switchOff(which, QStringLiteral("test")));
        QVERIFY(f.board().waitForRequests(from + 6, waitMs));
        const QStringList sent = f.board().requestTexts().mid(from);
        QVERIFY2(sent.indexOf(off) <= 1, qPrintable(sent.join(QLatin1Char(' '))));
        QVERIFY(f.texts().contains(QStringLiteral("[test] ") + off));
    }

    // The same questions are asked twice, first without a description and then with one. What
    // stops an output is known beforehand from two constants; what starts it is not, so raw writes
    // to the switches are judged differently in the two halves.
    void offCommandsWithoutAModel()
    {
        QList<QVariant> choice;
        QVERIFY(connectUntilChoosing(&choice));

        QCOMPARE(f.session().outputs()->offRequest(DeviceSession::Output::Laser), stopLaserCommand);
        QCOMPARE(f.session().outputs()->offRequest(DeviceSession::Output::Tec), stopTecCommand);
        QVERIFY(f.session().switchOff(DeviceSession::Output::Laser));
        // Switching the laser off in the ordinary way falls back on the same stop command while no
        // model is known, so the board receives it twice.
        QVERIFY(f.session().switchLaser(false));
        // Three requests: the identification and the two stop commands. Since nothing is polled
        // while the choice is open, the trace can be compared whole.
        QVERIFY(f.board().waitForRequests(3, waitMs));
        QCOMPARE(f.board().requestTexts(), (QStringList{QStringLiteral("J0702"), stopLaserCommand, stopLaserCommand}));
        QCOMPARE(f.session().state(), State::Choosing);

        // Which values switch on is the model's to say: none yet.
        QVERIFY(!f.session().outputs()->rawWriteRefusal(QStringLiteral("0700"), QStringLiteral("0008")).isEmpty());
        QVERIFY(!f.session().outputs()->rawWriteRefusal(QStringLiteral("0a1a"), QStringLiteral("0008")).isEmpty());
        QVERIFY(f.session().outputs()->rawWriteRefusal(QStringLiteral("0700"), QStringLiteral("0010")).isEmpty());
        QVERIFY(f.session().outputs()->rawWriteRefusal(QStringLiteral("0100"), QStringLiteral("0008")).isEmpty());

        // The chosen model's own off commands then; the OEM board has no TEC.
        QSignalSpy pass(&f.session(), &DeviceSession::pollPassCompleted);
        // With the description loaded the same raw write, 0008 to 0700, is accepted, as the last
        // check shows. The TEC's stop command is gone instead: for a model without that output the
        // request is empty and switchOff() returns false.
        QVERIFY(f.session().selectModel(QStringLiteral("LDD-700 OEM")));
        QVERIFY(pass.wait(waitMs));
        QCOMPARE(f.session().outputs()->offRequest(DeviceSession::Output::Laser), stopLaserCommand);
        QVERIFY(f.session().outputs()->offRequest(DeviceSession::Output::Tec).isEmpty());
        QVERIFY(!f.session().switchOff(DeviceSession::Output::Tec));
        QVERIFY(f.session().outputs()->rawWriteRefusal(QStringLiteral("0700"), QStringLiteral("0008")).isEmpty());
    }

    // A file with one bad line sends nothing at all, whatever lines come
    // before it; the refusal names the file and the line.
    void refusedPresetSendsNothing()
    {
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        f.session().comSetDataTransfer(false);
        QFile file(QStringLiteral("bad.msf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("DEVICE:0A1B\n0100:01F4\n0200:0064\n0300:hello world\n");
        file.close();
        const QString path = QStringLiteral("bad.msf");
        const int before = f.board().requests().size();
        const DeviceSession::PresetResult result = f.session().loadSettingsFile(path);
        QCOMPARE(result.status, PresetStatus::Refused);
        QCOMPARE(result.message, QStringLiteral("Settings file \"bad.msf\" is refused: line 4 \"0300:hello world\": "
                                                "the value is not four hexadecimal digits; nothing was sent."));
        QCOMPARE(f.session().lastError(), result.message);
        // The read goes through the same queue as a write would, so once it is answered anything
        // sent from the file would stand before it in the trace.
        QVERIFY(f.readBack(QStringLiteral("0100")));
        QCOMPARE(f.board().requestTexts().mid(before), QStringList{QStringLiteral("J0100")});
    }

    // A board whose firmware lacks a register: it is refused three times,
    // each time the same model answers the identification that follows and
    // the walk goes on after it; then it is left out. Every other register
    // is read, the description is loaded once, and one request is in flight
    // throughout.
    void refusedRegisterIsLeftOutOfPolling()
    {
        // The board runs on the shortened profile while the session still has the full
        // description, so it goes on asking for a register the board refuses.
        const QString profile = profileWithout(QStringLiteral("0200"));
        QVERIFY(!profile.isEmpty());
        QVERIFY(f.startBoard(profile));
        f.make();
        QSignalSpy loaded(&f.session(), &DeviceSession::descriptionLoaded);
        QSignalSpy resumed(&f.session(), &DeviceSession::deviceResumed);
        QSignalSpy pass(&f.session(), &DeviceSession::pollPassCompleted);
        QVERIFY(loaded.isValid() && resumed.isValid() && pass.isValid());
        const QString leftOutLine = QStringLiteral("Register 0200 is left out of polling: the board refused it 3 "
                                                   "times in a row. It is read again after the next connection or "
                                                   "model load.");
        f.session().setPortState(true);
        QTRY_VERIFY_WITH_TIMEOUT(f.errors().contains(leftOutLine), waitMs);
        // Two passes more, with the slower registers read too.
        pass.clear();
        QTRY_VERIFY_WITH_TIMEOUT(pass.count() >= 2, waitMs);

        QCOMPARE(f.session().registersLeftOut(), QStringList{QStringLiteral("0200")});
        QCOMPARE(f.errors().count(leftOutLine), 1);
        QCOMPARE(loaded.count(), 1);
        // One return to Running for each refusal. The description is loaded once all the same,
        // because the same model answered each time.
        QCOMPARE(resumed.count(), 3);
        QCOMPARE(f.session().state(), State::Running);
        const QStringList requests = f.board().requestTexts();
        QCOMPARE(requests.count(QStringLiteral("J0200")), 3);
        // One identification at the connection and one after each of the three refusals: 1 + 3 =
        // 4. More would mean that the session identified without a reason.
        QCOMPARE(requests.count(QStringLiteral("J0702")), 4);
        // Visits each J0200 in the trace. The next two requests must be the identification and the
        // register after the refused one; going back to J0100 would leave the later registers
        // unread as long as the refusals last.
        for (int i = requests.indexOf(QStringLiteral("J0200")); i >= 0; i = requests.indexOf(QStringLiteral("J0200"), i + 1))
            QCOMPARE(requests.mid(i + 1, 2), (QStringList{QStringLiteral("J0702"), QStringLiteral("J0201")}));
        for (const QString &code : sampleRegisters) {
            if (code != QLatin1String("0200"))
                QVERIFY2(requests.contains(QStringLiteral("J") + code), qPrintable(code));
        }
        const QString overlap = twoInFlight(f.board().requests());
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
        // The designed lines of each error reply.
        QCOMPARE(f.errors().count(QStringLiteral("<- E0001\r")), 3);
        QCOMPARE(f.errors().count(QStringLiteral("[Error]:Device received wrong command E0001\r")), 3);

        // A new connection asks for it again.
        f.session().setPortState(false);
        // The trace still holds the three earlier reads of the register, and the wait below would
        // be satisfied by them at once.
        f.board().board().clearRequests();
        f.session().setPortState(true);
        // Checked before the event loop runs again: the list is emptied by the connecting itself,
        // not by a later good answer.
        QVERIFY(f.session().registersLeftOut().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(f.board().requestTexts().contains(QStringLiteral("J0200")), waitMs);
    }

    // One reply in ten an error: each time the same model resumes without its
    // description being loaded again, and the walk goes on after the
    // register that was refused.
    void errorRepliesResumeWhereTheWalkWas()
    {
        VirtualBoard::Faults faults;
        faults.errorRate = 0.1;
        QVERIFY(f.startBoard(QString(), faults));
        f.make();
        QSignalSpy loaded(&f.session(), &DeviceSession::descriptionLoaded);
        QSignalSpy pass(&f.session(), &DeviceSession::pollPassCompleted);
        QVERIFY(loaded.isValid() && pass.isValid());
        // Counts from the board's trace rather than from the console, so the figure does not
        // depend on what the session made of the replies.
        const auto refusals = [this] {
            int count = 0;
            for (const VirtualBoard::Request &request : f.board().requests())
                count += request.reply.startsWith('E') ? 1 : 0;
            return count;
        };
        f.session().setPortState(true);
        // Which replies are errors is left to chance, so both a number of passes and a number of
        // refusals are awaited. Each refusal costs an identification on top, hence the longer
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(pass.count() >= 4 && refusals() >= 5, 4 * waitMs);
        // Stops the walk so that the session's list of left-out registers and the copy of the
        // trace taken next belong to the same moment.
        f.session().comSetDataTransfer(false);

        QCOMPARE(loaded.count(), 1);
        const QList<VirtualBoard::Request> requests = f.board().requests();
        const QString overlap = twoInFlight(requests);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
        // Read from the board's trace: after an error reply the model ID is
        // asked until it is answered, then the walk reads the register after
        // the refused one (unless it wrapped around).
        QMap<QString, int> inARow;
        QSet<QString> leftOut;
        for (int i = 0; i < requests.size(); ++i) {
            const QString text = QString::fromLatin1(requests.at(i).text);
            const QString code = text.mid(1);
            // Any other reply ends a register's run of refusals, as the rule speaks of three in a
            // row: refused, refused, read, refused leaves the count at 1.
            if (!requests.at(i).reply.startsWith('E')) {
                inARow.remove(code);
                continue;
            }
            int next = i + 1;
            // The trace may end with a refusal; there is nothing after it to compare.
            if (next >= requests.size())
                break;
            QCOMPARE(QString::fromLatin1(requests.at(next).text), QStringLiteral("J0702"));
            // A refused identification has no place in the walk. Its repetition has just been
            // checked, and the loop meets that next request on its own turn.
            if (code == QLatin1String("0702"))
                continue;
            // A code met for the first time starts from 0, so the third refusal in a row gives 3.
            // The register is added before the next one is worked out, as the session too must
            // skip it from then on.
            if (++inARow[code] == 3)
                leftOut.insert(code);
            // The identification may have been refused several times over; the walk goes on after
            // the last of them.
            while (next < requests.size() && requests.at(next).text == "J0702")
                ++next;
            QString expected;
            // Looks for the next register not left out: after a refused 0200 it is 0201, or 0202
            // if 0201 is out already. After 0A1A, the last one, it finds nothing, and the
            // comparison below is passed over.
            for (int at = sampleRegisters.indexOf(code) + 1; at < sampleRegisters.size() && expected.isEmpty(); ++at) {
                if (!leftOut.contains(sampleRegisters.at(at)))
                    expected = sampleRegisters.at(at);
            }
            if (next < requests.size() && !expected.isEmpty())
                QCOMPARE(QString::fromLatin1(requests.at(next).text), QStringLiteral("J") + expected);
        }
        // A QSet keeps no order, while the session's list is compared element by element, here in
        // ascending order of the codes.
        QStringList leftOutCodes = leftOut.values();
        leftOutCodes.sort();
        QCOMPARE(f.session().registersLeftOut(), leftOutCodes);
    }

    // A board answering a read for another register, or with a value that
    // is no number: nothing is stored, one line names each such reply and
    // why, and polling goes on without a new identification.
    void repliesThatDoNotAnswerTheReadAreNotApplied()
    {
        VirtualBoard::Faults faults;
        // The two faults differ in kind: the first reply is well formed but names a register that
        // was not asked for, the second names the right one with a value that cannot be read.
        faults.answerReadsWith.insert(QStringLiteral("0100"), "K0700 000A");
        faults.answerReadsWith.insert(QStringLiteral("0800"), "K0800 ZZZZ");
        QVERIFY(f.startBoard(QString(), faults));
        f.make();
        QSignalSpy values(&f.session(), &DeviceSession::reading);
        QSignalSpy laser(f.session().outputs(), &OutputSwitches::laserStateRead);
        QSignalSpy pass(&f.session(), &DeviceSession::pollPassCompleted);
        QVERIFY(values.isValid() && laser.isValid() && pass.isValid());
        f.session().setPortState(true);
        QTRY_VERIFY_WITH_TIMEOUT(pass.count() >= 2, waitMs);
        f.session().comSetDataTransfer(false);

        for (const QList<QVariant> &arguments : qAsConst(values)) {
            const Reading reading = arguments.at(0).value<Reading>();
            QVERIFY2(reading.code != QLatin1String("0100") && reading.code != QLatin1String("0800"),
                     qPrintable(reading.code));
            // The laser's own register reads 0 on this board. A raw value of 10 here would mean
            // that the reply to J0100 had been stored under the name it carried, and the laser
            // signals below would suffer likewise.
            if (reading.code == QLatin1String("0700"))
                QCOMPARE(reading.raw, quint16(0));
        }
        for (const QList<QVariant> &arguments : qAsConst(laser))
            QVERIFY(!arguments.at(0).toBool());
        // A refused reply leaves the command without a value, rather than with 0, which could be
        // taken for a reading.
        QVERIFY(!f.session().command(QStringLiteral("0100"))->hasValue());
        QVERIFY(!f.session().command(QStringLiteral("0800"))->hasValue());

        const QStringList requests = f.board().requestTexts();
        const QString otherRegister = QStringLiteral(
            "Reply \"K0700 000A\" not applied: it names register \"0700\", but the request in flight is J0100.");
        const QString noNumber =
            QStringLiteral("Reply \"K0800 ZZZZ\" not applied: its value \"ZZZZ\" is not four hexadecimal digits.");
        // Compared with the number of reads sent, since how many passes were made depends on the
        // timing: as many lines as there were wrong answers, no more and no fewer.
        QCOMPARE(f.errors().count(otherRegister), requests.count(QStringLiteral("J0100")));
        QCOMPARE(f.errors().count(noNumber), requests.count(QStringLiteral("J0800")));
        QVERIFY(!f.texts().contains(QStringLiteral("<- K0700 000A\r")));
        // Unlike an error reply, a reply that does not fit is no reason to identify again: the one
        // J0702 is that of the connection.
        QCOMPARE(requests.count(QStringLiteral("J0702")), 1);
        // 0A1A is the last register, behind both bad ones. Two reads of it show that the walk got
        // past them in two passes.
        QVERIFY(requests.count(QStringLiteral("J0A1A")) >= 2);

        // A typed read is matched the same way: its own answer is stored.
        f.board().board().setFaults(VirtualBoard::Faults());
        QVERIFY(f.readBack(QStringLiteral("0100")));
        QCOMPARE(f.session().command(QStringLiteral("0100"))->getRawValue(), 1000);
    }

    // The identification after a fault of the link waits the commands pause
    // in force, even when the stored one is out of all range.
    void identificationAfterALinkFaultWaitsTheClampedPause()
    {
        // Written straight into the store, as text, past the setter of the settings. It is the
        // largest 32-bit number, so unclamped it would mean a wait of some 49 days. It has to be
        // there before make() so that the session starts with it.
        appSettings.store().setValue(QLatin1String(SettingsKeys::comCommandsDelay), QStringLiteral("4294967295"));
        QVERIFY(f.startBoard());
        f.make();
        // Paced at one request a second: the model loaded is enough.
        f.session().setPortState(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.session().state(), State::Running, waitMs);
        // Counted and timed before the fault is reported, so that the whole pause falls into the
        // measured time and the identification of the connection is not taken for the new one.
        const int before = f.board().requestTexts().count(QStringLiteral("J0702"));
        QElapsedTimer clock;
        clock.start();
        // What a failed write reports; the port stays open.
        f.session().comPortError(QStringLiteral("Cannot send data to port: test"));
        QTRY_VERIFY_WITH_TIMEOUT(f.board().requestTexts().count(QStringLiteral("J0702")) > before, waitMs);
        // The model's longest pause; a timer may fire a little early.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(f.session().state(), State::Running, waitMs);
    }

    // A rate or stop bits chosen while the port is closed are only stored;
    // while it is open, the port is closed and opened again and the line
    // runs at them.
    void lineSettingsChangeReopensAnOpenPort_data()
    {
        // One test body serves two settings: the first column tells which setter and getter are
        // meant, the second is the value, a rate or a number of stop bits.
        QTest::addColumn<bool>("baud");
        QTest::addColumn<int>("value");
        QTest::newRow("baud rate") << true << 9600;
        QTest::newRow("two stop bits") << false << 2;
        QTest::newRow("one stop bit") << false << 1;
    }
    void lineSettingsChangeReopensAnOpenPort()
    {
        QFETCH(bool, baud);
        QFETCH(int, value);
        const auto change = [&] {
            if (baud)
                f.session().port()->changeBaudRate(value);
            else
                f.session().port()->setStopBits(value);
        };
        const auto stored = [&] {
            return baud ? static_cast<int>(appSettings.getComBaudrate()) : appSettings.getComStopBits();
        };
        // Asks the board's side of the line, so a setting that was stored but not applied to the
        // port would show.
        const auto onTheLine = [&] {
            return baud ? f.board().board().lineSettings().baudRate : f.board().board().lineSettings().stopBits;
        };
        QVERIFY(f.startBoard());
        f.make();
        // Hides the helper of the same name within this test; here it records the port opening and
        // closing, not the session's states.
        QSignalSpy states(&f.session(), &DeviceSession::portStateChanged);
        QVERIFY(states.isValid());

        change();
        QCOMPARE(stored(), value);
        QCOMPARE(states.count(), 0);

        // Sets the stored values away from the row's, so that the change made below is a real one:
        // a rate of 115200, and for 2 stop bits 1, for any other value 2. The check on the line
        // after opening confirms the difference.
        appSettings.setComBaudrate(115200);
        appSettings.setComStopBits(value == 2 ? 1 : 2);
        f.session().setPortState(true);
        QVERIFY(f.session().isPortOpen());
        QVERIFY(onTheLine() != value);
        states.clear();
        change();
        QCOMPARE(stored(), value);
        // Closing and opening again both happen within the call, in that order, so the two signals
        // and the new line setting can be checked at once.
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).first().toBool(), false);
        QCOMPARE(states.at(1).first().toBool(), true);
        QVERIFY(f.session().isPortOpen());
        QCOMPARE(onTheLine(), value);
        // After the reopening the session goes through the identification like after any
        // connection, and must arrive in Running without an error line.
        QTRY_COMPARE_WITH_TIMEOUT(f.session().state(), State::Running, waitMs);
        QVERIFY(f.errors().isEmpty());
    }

    // The panel's set-points name their parameter by its place in the
    // description, so that a second parameter of the same name writes its
    // own register; a name finds the first. A slider's place is written as
    // it stands.
    void setPointsByPlaceWhenNamesRepeat()
    {
        // The description in the working folder is changed before the session is made, so that the
        // session reads the changed one.
        QFile config(QStringLiteral("DDBconfig.xml"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        QByteArray text = config.readAll();
        config.close();
        const QByteArray duration("value=\"0200\">Duration</Param>");
        // Makes sure there is something to replace: replace() does nothing when the text is not
        // found, and the names would then not repeat.
        QVERIFY(text.contains(duration));
        text.replace(duration, QByteArray("value=\"0200\">Frequency</Param>"));
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(text);
        config.close();
        QVERIFY(f.startBoard());
        f.make();
        QVERIFY(f.connectAndPollOnce());
        QCOMPARE(f.session().parameterNames(), (QStringList{QStringLiteral("Frequency"), QStringLiteral("Frequency"),
                                                            QStringLiteral("Current"), QStringLiteral("TEC temperature")}));
        QSignalSpy queued(f.session().requests(), &FollowedRequests::requestQueued);
        QVERIFY(queued.isValid());

        // Place 1 is the second parameter, register 0200, although it is called Frequency like the
        // first. 150 is 0096 in hexadecimal, and the code in the request tells which of the two
        // was meant.
        DeviceSession::SetPointResult result =
            f.session().setParameterAt(1, 150.0, QString(), DeviceSession::OutOfRange::Refuse);
        QCOMPARE(result.status, SetStatus::Sent);
        QCOMPARE(result.request, QStringLiteral("P0200 0096"));
        result = f.session().setParameter(QStringLiteral("frequency"), 150.0);
        QCOMPARE(result.request, QStringLiteral("P0100 0096"));
        // A position is the raw value itself: 151 is 0097, with no unit or limit brought into the
        // sum.
        result = f.session().setParameterPositionAt(1, 151);
        QCOMPARE(result.status, SetStatus::Sent);
        QCOMPARE(result.request, QStringLiteral("P0200 0097"));
        // Four parameters have the places 0 to 3, so 4 is the first one beyond the end and -1 lies
        // before the start. Both are refused, and the list of requests below shows that they
        // queued nothing.
        QCOMPARE(f.session().setParameterAt(4, 1.0).status, SetStatus::UnknownParameter);
        QCOMPARE(f.session().setParameterPositionAt(-1, 1).status, SetStatus::UnknownParameter);

        QStringList requests;
        for (const QList<QVariant> &arguments : qAsConst(queued))
            requests << arguments.at(0).toString();
        QCOMPARE(requests, (QStringList{QStringLiteral("P0200 0096"), QStringLiteral("P0100 0096"),
                                        QStringLiteral("P0200 0097")}));
        // The first register is written twice, with 150 and then 151, so the last value is
        // awaited. The write to 0100 was queued between the two, so it has arrived by then and
        // needs no wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(f.board().board().registerValue(QStringLiteral("0200")), quint16(151), waitMs);
        QCOMPARE(f.board().board().registerValue(QStringLiteral("0100")), quint16(150));
    }

    // A model described without registers loads, and the operator is told
    // why nothing happens.
    void modelWithoutRegistersSaysSo()
    {
        QFile config(QStringLiteral("DDBconfig.xml"));
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The ID is the one the sample board answers with, so the identification succeeds and
        // finds this description, which has a name and a text but no registers.
        config.write("<?xml version=\"1.0\"?>\n<Config>\n<BaudRate value=\"115200\"/>\n"
                     "<CommonIDDevices><CIDD id=\"0A1B\">Bare board</CIDD></CommonIDDevices>\n"
                     "<Device id=\"0A1B\" name=\"Bare board\"><Content><Description>Nothing yet</Description>"
                     "</Content></Device>\n</Config>\n");
        config.close();
        QVERIFY(f.startBoard());
        f.make();
        QSignalSpy loaded(&f.session(), &DeviceSession::descriptionLoaded);
        QVERIFY(loaded.isValid());
        f.session().setPortState(true);
        QVERIFY(loaded.wait(waitMs));
        QVERIFY(f.texts().contains(QStringLiteral("CONFIG: Config is loaded successful!")));
        QCOMPARE(f.errors(), QStringList{QStringLiteral("CONFIG: The description of Bare board (ID 0A1B) in %1 has no "
                                                    "registers (no Commands): nothing will be read from the board "
                                                    "or shown.")
                                         .arg(commonConfigPath)});
        // The identification is the whole traffic: with no registers in the description there is
        // nothing to poll, and the session stays quiet instead of repeating its question.
        QCOMPARE(f.board().requestTexts(), QStringList{QStringLiteral("J0702")});
    }
};

// Makes a core application without a GUI, which initTestCase() insists on. The moc file included
// after it is needed because the test class, with its Q_OBJECT, is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(tst_DeviceSession)
#include "tst_devicesession.moc"
