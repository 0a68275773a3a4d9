// One station's board on a real mosquitto: a station on the virtual board
// with its BoardPublisher, judged by a subscriber of its own process
// (paho-mqtt): the status as the board's state changes, one value message
// per parameter and polling pass, and a broker that goes away holding
// nothing up.
#include "boardfixture.h"
#include "fleet/boardpublisher.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using TestSupport::MqttBroker;
using TestSupport::MqttSubscriber;

namespace {
// Upper bound of each wait in milliseconds; a wait returns as soon as its condition holds, so a
// long bound costs time only when something fails.
constexpr int waitMs = 30000;
// The last two parts repeat the station name set in options() and the board name handed to each
// BoardPublisher; changed in one place alone, the subscribers wait for topics that never come.
const QString prefix = QStringLiteral("lumatic/rack7/left/");

// A payload that is not a JSON object gives an empty object, so a check on one of its fields fails
// by comparison instead of crashing.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Checks the shape alone: UTC with a trailing Z and exactly three decimals of a second. A month 13
// would pass, a time without the decimals would not; a value that is no string reads as an empty
// one and fails.
bool isIsoTime(const QJsonValue &value)
{
    static const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
    return iso.match(value.toString()).hasMatch();
}
} // namespace

// Each test builds its own broker, board and station with startParts(), and cleanup() takes them
// down, so neither a retained message nor a board's state reaches the next test.
class tst_BoardPublisher : public QObject
{
    Q_OBJECT

    std::unique_ptr<MqttBroker> broker;
    std::unique_ptr<BoardFixture> board;
    // Declared last, so that it also goes first if the members are destroyed without cleanup(). It
    // owns the publisher a test creates on it.
    std::unique_ptr<Station> station;

    // Asks the broker for its port, so startParts() must have run first.
    MqttOptions options() const
    {
        MqttOptions options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = broker->port();
        options.station = QStringLiteral("rack7");
        return options;
    }

    // A broker, a steady board (each read gives the value stored) and a
    // station on it, not connected yet.
    bool startParts()
    {
        // A failure is printed and returned as false, since QVERIFY leaves with a plain return and
        // cannot stand in a function with a result; the tests wrap the call in QVERIFY themselves.
        broker = std::make_unique<MqttBroker>();
        if (!broker->start()) {
            qWarning("%s", qPrintable(broker->errorString()));
            return false;
        }
        board = std::make_unique<BoardFixture>();
        board->board().setProfile(BoardFixture::steadyProfile());
        if (!board->start()) {
            qWarning("%s", qPrintable(board->errorString()));
            return false;
        }
        // The board's port name is asked for once the board has started, and stored before the
        // station is built on these settings.
        appSettings.setComPort(board->portName());
        station = std::make_unique<Station>(&appSettings);
        station->session()->loadCommonConfig();
        return true;
    }

private slots:
    // When this fails, Qt Test runs none of the test functions: one clear message instead of a
    // failure in every test.
    void initTestCase()
    {
        QVERIFY2(!MqttBroker::program(QStringLiteral("mosquitto")).isEmpty(),
                 "mosquitto is missing: run scripts/setup --tests (mosquitto)");
    }
    void init()
    {
        // The settings are shared by the whole process; without this a test would start with the
        // port name of the one before.
        appSettings.store().clear();
        appSettings.setComCommandsDelay(20);
        // copy() refuses to overwrite, so from the second test on it returns false and the file
        // already there satisfies the check.
        QVERIFY(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml"),
                            QStringLiteral("DDBconfig.xml"))
                || QFile::exists(QStringLiteral("DDBconfig.xml")));
    }
    void cleanup()
    {
        // The station goes first, and its publisher with it, while board and broker still answer;
        // the other way round it would meet a lost port and a lost broker on its way out. Runs
        // after a failed test too, where resetting a pointer still null does nothing.
        station.reset();
        board.reset();
        broker.reset();
    }

    // The status follows the board from closed to running, retained with
    // QoS 1; every pass's values arrive, one message per parameter and
    // pass, with what was read: a set-point and a measured value, or a
    // set-point alone, temperatures in degC.
    void statusAndValuesOfOneBoard()
    {
        QVERIFY(startParts());
        // Subscribed before the publisher starts: the test counts the value messages and compares
        // the whole sequence of states, so it must miss none.
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));
        // The station is the parent and deletes the publisher in cleanup(), so the test must not.
        auto *publisher = new BoardPublisher(station.get(), options(), QStringLiteral("left"));
        QCOMPARE(publisher->parent(), station.get());
        QVERIFY(publisher->start());
        // The port is opened only after this. Values that arise without a connection are dropped,
        // as aBrokerAwayHoldsNothingUp() checks, and the messages would then be fewer than the
        // passes.
        QTRY_VERIFY_WITH_TIMEOUT(publisher->client()->isConnected(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(prefix + QStringLiteral("status")), waitMs);
        QCOMPARE(json(subscriber.last(prefix + QStringLiteral("status")).payload).value(QLatin1String("state")),
                 QStringLiteral("DISCONNECTED"));

        DeviceSession *session = station->session();
        int passes = 0;
        // Counts the passes completed with the configuration loaded, the ones a value message is
        // expected for.
        connect(session, &DeviceSession::pollPassCompleted, this, [&] {
            if (session->isConfigLoaded())
                ++passes;
        });
        session->setPortState(true);
        QTRY_VERIFY_WITH_TIMEOUT(passes >= 3, waitMs);
        // Polling stops here so that the number of passes stands still while the last messages are
        // still on their way to the subscriber.
        session->comSetDataTransfer(false);
        const int polled = passes;

        const QString current = prefix + QStringLiteral("value/Current");
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages(current).size(), passes, waitMs);
        // No pass ended during the wait above, so the number taken right after the stop holds for
        // the other parameters too.
        QCOMPARE(passes, polled);
        // In a topic the space of a name becomes an underscore: the session's "TEC temperature"
        // goes out as value/TEC_temperature.
        for (const char *parameter : {"Frequency", "Duration", "TEC_temperature"})
            QCOMPARE(subscriber.messages(prefix + QStringLiteral("value/") + QLatin1String(parameter)).size(), polled);

        // Read with polling stopped, so it belongs to the same pass as the last message.
        const DeviceSession::ParameterReading reading = session->parameter(QStringLiteral("Current"));
        const MqttSubscriber::Message value = subscriber.last(current);
        QCOMPARE(value.qos, 0);
        const QJsonObject currentValue = json(value.payload);
        QCOMPARE(currentValue.value(QLatin1String("set")).toDouble(), reading.setPoint);
        QCOMPARE(currentValue.value(QLatin1String("measured")).toDouble(), reading.measured);
        QCOMPARE(currentValue.value(QLatin1String("unit")).toString(), QStringLiteral("mA"));
        QVERIFY(isIsoTime(currentValue.value(QLatin1String("time"))));
        // The frequency has a set-point only.
        const QJsonObject frequency = json(subscriber.last(prefix + QStringLiteral("value/Frequency")).payload);
        // The key must be absent: a measured value of 0 would look like a reading.
        QVERIFY(frequency.contains(QLatin1String("set")) && !frequency.contains(QLatin1String("measured")));
        QCOMPARE(frequency.value(QLatin1String("unit")).toString(), QStringLiteral("Hz"));
        const QJsonObject temperature = json(subscriber.last(prefix + QStringLiteral("value/TEC_temperature")).payload);
        QCOMPARE(temperature.value(QLatin1String("unit")).toString(), QStringLiteral("degC"));
        QCOMPARE(temperature.value(QLatin1String("measured")).toDouble(),
                 session->parameter(QStringLiteral("TEC temperature")).measured);

        // Collects the states with repeats in a row folded into one: DISCONNECTED, IDENTIFYING,
        // IDENTIFYING, RUNNING gives three entries. A state that came back later would be listed
        // again and fail the comparison.
        QStringList states;
        for (const MqttSubscriber::Message &status : subscriber.messages(prefix + QStringLiteral("status"))) {
            const QJsonObject object = json(status.payload);
            QCOMPARE(status.qos, 1);
            QVERIFY(isIsoTime(object.value(QLatin1String("time"))));
            QCOMPARE(object.value(QLatin1String("port")).toString(), board->portName());
            if (states.isEmpty() || states.constLast() != object.value(QLatin1String("state")).toString())
                states << object.value(QLatin1String("state")).toString();
        }
        // The parentheses keep the commas of the braced list from splitting the macro's arguments.
        QCOMPARE(states, (QStringList{QStringLiteral("DISCONNECTED"), QStringLiteral("IDENTIFYING"),
                                      QStringLiteral("RUNNING")}));
        // Retained: a subscriber coming later is told the board runs.
        MqttSubscriber later;
        QVERIFY2(later.start(broker->port(), prefix + QStringLiteral("status")), qPrintable(later.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(later.has(prefix + QStringLiteral("status")), waitMs);
        const MqttSubscriber::Message retained = later.last(prefix + QStringLiteral("status"));
        // A broker sets this flag on a stored message it hands to a new subscription, which is why
        // a second subscriber is needed to see it.
        QVERIFY(retained.retain);
        const QJsonObject status = json(retained.payload);
        QCOMPARE(status.value(QLatin1String("state")).toString(), QStringLiteral("RUNNING"));
        QCOMPARE(status.value(QLatin1String("model")).toString(), QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(status.value(QLatin1String("id")).toString(), QStringLiteral("0A1B"));

        // Closed, the board keeps the model it had in its status.
        session->setPortState(false);
        QTRY_COMPARE_WITH_TIMEOUT(json(subscriber.last(prefix + QStringLiteral("status")).payload)
                                      .value(QLatin1String("state"))
                                      .toString(),
                                  QStringLiteral("DISCONNECTED"), waitMs);
        QCOMPARE(json(subscriber.last(prefix + QStringLiteral("status")).payload).value(QLatin1String("model")),
                 QStringLiteral("LDD-1500 TEC"));
    }

    // The supervisor's alarms go out as they change, QoS 1: the trip of a
    // lit over-temperature LED raised, then acknowledged by the operator,
    // then cleared when the LED goes out.
    void alarmsAsTheSupervisorChangesThem()
    {
        VirtualBoard::Faults faults;
        faults.overheatAfterMs = 0;
        QVERIFY(startParts());
        // Set before the port opens, so the session meets the fault from its first exchanges.
        board->board().setFaults(faults);
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker->port(), prefix + QStringLiteral("alarm")), qPrintable(subscriber.errorString()));
        auto *publisher = new BoardPublisher(station.get(), options(), QStringLiteral("left"));
        QVERIFY(publisher->start());
        QTRY_VERIFY_WITH_TIMEOUT(publisher->client()->isConnected(), waitMs);
        station->session()->setPortState(true);

        const QString topic = prefix + QStringLiteral("alarm");
        // Goes through all messages again at each call, so the waits below can repeat it. The
        // topic carries every alarm of the board; the filter leaves the one this test follows.
        const auto states = [&] {
            QStringList seen;
            for (const MqttSubscriber::Message &message : subscriber.messages(topic)) {
                const QJsonObject alarm = json(message.payload);
                if (alarm.value(QLatin1String("alarm")).toString() == QLatin1String("Overheat is lit"))
                    seen << alarm.value(QLatin1String("state")).toString();
            }
            return seen;
        };
        QTRY_COMPARE_WITH_TIMEOUT(states(), QStringList{QStringLiteral("raised")}, waitMs);
        QCOMPARE(subscriber.last(topic).qos, 1);
        QVERIFY(isIsoTime(json(subscriber.last(topic).payload).value(QLatin1String("time"))));
        // At least one, as other alarms may be active along with this one.
        QVERIFY(station->supervisor()->acknowledgeAll() >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(states(), (QStringList{QStringLiteral("raised"), QStringLiteral("acknowledged")}),
                                  waitMs);
        // Default faults put the LED out. This comes after the acknowledgement has arrived, which
        // fixes the order of the last two states.
        board->board().setFaults(VirtualBoard::Faults());
        QTRY_COMPARE_WITH_TIMEOUT(states(),
                                  (QStringList{QStringLiteral("raised"), QStringLiteral("acknowledged"),
                                               QStringLiteral("cleared")}),
                                  waitMs);
    }

    // The broker goes away: polling goes on as before, the values meanwhile
    // are dropped and counted, the console says so once; the broker back,
    // the status is published again (this broker keeps nothing over a
    // restart), so a subscriber then is told the board runs.
    void aBrokerAwayHoldsNothingUp()
    {
        QVERIFY(startParts());
        auto *publisher = new BoardPublisher(station.get(), options(), QStringLiteral("left"));
        // Made before the publisher starts, so no line is missed; it records all error lines of
        // the session, and the MQTT ones are picked out later.
        QSignalSpy errors(station->session(), &DeviceSession::errorLine);
        QVERIFY(errors.isValid());
        QVERIFY(publisher->start());
        QTRY_VERIFY_WITH_TIMEOUT(publisher->client()->isConnected(), waitMs);
        station->session()->setPortState(true);
        QTRY_COMPARE_WITH_TIMEOUT(station->session()->state(), DeviceSession::State::Running, waitMs);

        broker->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!publisher->client()->isConnected(), waitMs);
        // Counted once the loss has been noticed, so the 40 further requests were all made without
        // a broker.
        const int asked = board->requests().size();
        QVERIFY(board->waitForRequests(asked + 40, waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(publisher->client()->droppedValues() > 0, waitMs);
        // Called on the spot so that the list can be const. By now many values have been dropped,
        // yet a single line is allowed.
        const QStringList mqttErrors = [&] {
            QStringList found;
            for (const QList<QVariant> &line : qAsConst(errors)) {
                if (line.first().toString().startsWith(QLatin1String("MQTT: ")))
                    found << line.first().toString();
            }
            return found;
        }();
        QCOMPARE(mqttErrors.size(), 1);
        QVERIFY2(mqttErrors.first().contains(QStringLiteral("127.0.0.1:%1").arg(broker->port())),
                 qPrintable(mqttErrors.first()));

        // The publisher still holds the port it was given at first, so it finds the broker again
        // only if this start takes the same one.
        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(publisher->client()->isConnected(), waitMs);
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker->port(), prefix + QStringLiteral("#")), qPrintable(subscriber.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(prefix + QStringLiteral("status")), waitMs);
        // The first message counts, not the last: an outdated state sent on reconnecting would
        // show here.
        QCOMPARE(json(subscriber.messages(prefix + QStringLiteral("status")).constFirst().payload)
                     .value(QLatin1String("state"))
                     .toString(),
                 QStringLiteral("RUNNING"));
        // And values flow again.
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(prefix + QStringLiteral("value/Current")), waitMs);
        QVERIFY(station->session()->isPortOpen());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_BoardPublisher)
#include "tst_boardpublisher.moc"
