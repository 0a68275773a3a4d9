/*
 * Runs MqttBoardClient through connecting, publishing, losing a broker and leaving it, and checks
 * what comes out at the other end. init() builds a new MqttBroker object for a test but does not
 * start it, so a test can first write certificates, choose options, or use a plain socket as the
 * peer instead. The usual path is broker, then subscriber, then connectClient(); after that the
 * subscriber's messages, the broker's log and the client's counters and state are compared with
 * exact texts. Waiting is done with the QTRY macros and qWaitFor, which keep this thread's event
 * loop running, so signals, timers and the socket peers that live here are served meanwhile.
 */
#include "fleet/mqttboardclient.h"
#include "fleet/mqttpayloads.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// One board's client against a real mosquitto on 127.0.0.1, judged by a
// subscriber of its own process (paho-mqtt) and by the broker's log.
using TestSupport::MqttBroker;
using TestSupport::MqttSubscriber;

namespace {

// Long enough for a few attempts of the back-off (1 s, 2 s, 4 s, ...) on a
// loaded machine; the tests wait for events, never for this.
constexpr int waitMs = 30000;

// A fixed UTC time with milliseconds, so that payloads can be compared byte for byte: it has to
// appear as 2024-05-01T12:00:00.123Z.
const QDateTime noon = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 123), Qt::UTC);
const QString station = QStringLiteral("rack7");
const QString board = QStringLiteral("ttyUSB0");
// Spelled out rather than built from station and board, so the topic layout itself is tested. A
// change to either of those two has to be made here as well.
const QString statusTopic = QStringLiteral("lumatic/rack7/ttyUSB0/status");

// Filled by position: state, model, id, port. isStatus() and topicsAndPayloads() repeat these
// texts as literals, and lastWillOnKill() expects the same ones from its child process, so they
// have to change together.
MqttBoardStatus running()
{
    return {QStringLiteral("RUNNING"), QStringLiteral("LDD-1500 TEC"), QStringLiteral("0A1B"), QStringLiteral("/dev/ttyUSB0")};
}

// User, password, TLS and CA file stay at the defaults of MqttOptions; the tests about them set
// them on the returned copy.
MqttOptions optionsFor(quint16 port)
{
    MqttOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    options.station = station;
    return options;
}

// Text that is not a JSON object gives an empty object here, so isStatus() then answers false
// instead of stopping the test.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// A status as the client publishes it: the board's fields and a time.
bool isStatus(const MqttSubscriber::Message &message, const QString &state)
{
    const QJsonObject object = json(message.payload);
    // Wants exactly three digits of milliseconds and a final Z, as in 2024-05-01T12:00:00.123Z.
    // The will has no time at all, so isStatus() is false for it; closeAndDestroy() uses this to
    // tell the client's own OFFLINE from the broker's.
    static const QRegularExpression isoTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
    return object.value(QLatin1String("state")).toString() == state
           && object.value(QLatin1String("model")).toString() == QLatin1String("LDD-1500 TEC")
           && object.value(QLatin1String("id")).toString() == QLatin1String("0A1B")
           && object.value(QLatin1String("port")).toString() == QLatin1String("/dev/ttyUSB0")
           && isoTime.match(object.value(QLatin1String("time")).toString()).hasMatch();
}

// Self-signed certificate authorities and a broker certificate for
// "localhost", made with openssl in dir.
bool makeCertificates(const MqttBroker &broker, QString *error)
{
    // Each openssl runs in the broker's directory, so the bare file names in the arguments land
    // there and a later run finds what an earlier one wrote.
    const auto run = [&](const QStringList &arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(broker.path(QString()));
        openssl.start(QStringLiteral("openssl"), arguments);
        // waitForFinished() is also false when openssl could not be started; standard error is
        // then empty, but the message still lists the arguments.
        if (!openssl.waitForFinished(waitMs) || openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')),
                                                          QString::fromLocal8Bit(openssl.readAllStandardError()));
            return false;
        }
        return true;
    };
    QFile extensions(broker.path(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=DNS:localhost\n") <= 0)
        return *error = QStringLiteral("cannot write server.ext"), false;
    // Closing writes out the buffered line; openssl, another process, could otherwise read an
    // empty file.
    extensions.close();
    // Shared by the three runs that make a key. -nodes leaves the keys without a passphrase, which
    // openssl would otherwise ask for.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Four runs in a fixed order: the authority, an unrelated second one, the server's key and
    // request, and the signature. The last reads ca.pem, ca.key and server.csr, so it can only
    // come after the others; the && chain stops at the first failure and leaves its text in error.
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
               + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Lumatic test CA")})
           && run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                  + QStringList{QStringLiteral("-keyout"), QStringLiteral("other.key"), QStringLiteral("-out"),
                                QStringLiteral("other.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                QStringLiteral("/CN=Another CA")})
           && run(QStringList{QStringLiteral("req")} + ec
                  + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")})
           && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                   QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                   QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}

} // namespace

// Clients and subscribers are locals of the test functions, so they are gone before cleanup()
// destroys the broker they talk to. QtTest calls init() and cleanup() around each data row too, so
// the rows of credentials() and tls() do not share a broker.
class tst_MqttBoardClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<MqttBroker> broker;

    // A broker, a subscriber to everything under lumatic/, and a client of
    // board ttyUSB0 of station rack7 with its status set, connected.
    bool connectClient(MqttBoardClient &client, QString *error)
    {
        // Before start(), because in MQTT the will travels in the CONNECT packet: the board's
        // fields must be known by then for the broker to be able to publish them later.
        client.setStatus(running());
        // The spy has to exist before start(), or an early signal would go uncounted.
        QSignalSpy connected(&client, &MqttBoardClient::connected);
        if (!client.start())
            return *error = client.lastError(), false;
        // A failed attempt does not end this wait, since the client tries again by itself; after
        // waitMs its last error tells why none succeeded.
        if (!QTest::qWaitFor([&] { return connected.count() == 1; }, waitMs))
            return *error = QStringLiteral("no connection: %1").arg(client.lastError()), false;
        return true;
    }

private slots:
    // QtTest runs none of the tests when this one fails, so a missing tool is reported once and by
    // name, not as a time-out in each test.
    void initTestCase()
    {
        QProcess probe;
        // Only the import is tried: python ends with a non-zero exit code when the module is not
        // there.
        probe.start(QStringLiteral(LUMATIC_PYTHON), {QStringLiteral("-c"), QStringLiteral("import paho.mqtt.client")});
        QVERIFY2(probe.waitForFinished(waitMs) && probe.exitCode() == 0,
                 "paho-mqtt is missing: run scripts/setup --tests (python3-paho-mqtt)");
        QVERIFY2(!MqttBroker::program(QStringLiteral("mosquitto")).isEmpty(),
                 "mosquitto is missing: run scripts/setup --tests (mosquitto)");
    }

    // Only builds the object. Starting is left to the test, because the options differ and
    // makeCertificates() needs the broker's directory before the broker runs.
    void init()
    {
        broker = std::make_unique<MqttBroker>();
    }

    // Runs after a failed test as well, where QVERIFY has returned early, so the next test does
    // not meet the old broker.
    void cleanup()
    {
        broker.reset();
    }

    // Topics, payloads, QoS and retention as a subscriber sees them, and
    // the client id as the broker saw it.
    void topicsAndPayloads()
    {
        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        MqttSubscriber subscriber;
        // Subscribed before the client connects, so it sees each message as it is published and
        // not just the retained one.
        QVERIFY2(subscriber.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));
        MqttBoardClient client(optionsFor(broker->port()), board);
        QCOMPARE(client.clientId(), QStringLiteral("lumatic-rack7-ttyUSB0"));
        QString error;
        QVERIFY2(connectClient(client, &error), qPrintable(error));
        // The spaces on both sides make this match the whole client id, not the beginning of a
        // longer one.
        QVERIFY2(broker->log().contains(QLatin1String(" as lumatic-rack7-ttyUSB0 ")), qPrintable(broker->log()));

        // connected() says nothing about the subscriber: the status still has to pass through the
        // broker to another process, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(statusTopic), waitMs);
        QVERIFY2(isStatus(subscriber.last(statusTopic), QStringLiteral("RUNNING")), subscriber.last(statusTopic).payload.constData());
        // The status carries the time of sending, which cannot be known here, so the text is
        // compared up to that point. This also fixes the order of the keys, which isStatus() does
        // not look at.
        const QByteArray runningStart =
            "{\"state\":\"RUNNING\",\"model\":\"LDD-1500 TEC\",\"id\":\"0A1B\",\"port\":\"/dev/ttyUSB0\",\"time\":\"";
        QVERIFY(subscriber.last(statusTopic).payload.startsWith(runningStart));
        QCOMPARE(subscriber.last(statusTopic).qos, 1);

        // The space in the parameter's name becomes an underscore in the topic, and the payload
        // keeps 25.0 with its decimal.
        QVERIFY(client.publishValue(QStringLiteral("TEC temperature"), 25.0, 24.97, QStringLiteral("degC"), noon));
        const QString valueTopic = QStringLiteral("lumatic/rack7/ttyUSB0/value/TEC_temperature");
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(valueTopic), waitMs);
        QCOMPARE(subscriber.last(valueTopic).payload,
                 QByteArray(R"({"set":25.0,"measured":24.97,"unit":"degC","time":"2024-05-01T12:00:00.123Z"})"));
        // A broker delivers with the lower QoS of publisher and subscription. The status came with
        // 1, so the subscription allows 1 and the 0 here is the client's choice for values.
        QCOMPARE(subscriber.last(valueTopic).qos, 0);
        QCOMPARE(client.publishedValues(), quint64(1));
        QCOMPARE(client.droppedValues(), quint64(0));

        // Sent with QoS 1, and counted by pendingAlarms() until the broker's acknowledgement is
        // in; arrival at the subscriber alone does not prove that.
        client.publishAlarm(QStringLiteral("Overheat"), QStringLiteral("raised"), noon);
        const QString alarmTopic = QStringLiteral("lumatic/rack7/ttyUSB0/alarm");
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(alarmTopic), waitMs);
        QCOMPARE(subscriber.last(alarmTopic).payload,
                 QByteArray(R"({"alarm":"Overheat","state":"raised","time":"2024-05-01T12:00:00.123Z"})"));
        QCOMPARE(subscriber.last(alarmTopic).qos, 1);
        QTRY_COMPARE_WITH_TIMEOUT(client.pendingAlarms(), 0, waitMs); // the broker acknowledged it

        // A new status goes at once; only the status is retained.
        MqttBoardStatus identifying = running();
        identifying.state = QStringLiteral("IDENTIFYING");
        client.setStatus(identifying);
        // RUNNING is already stored under this topic, so the test waits for the content to change,
        // not for the topic to appear.
        QTRY_VERIFY_WITH_TIMEOUT(isStatus(subscriber.last(statusTopic), QStringLiteral("IDENTIFYING")), waitMs);
        // Joins after both statuses, the value and the alarm, so what it gets comes from the
        // broker's store: the retain flag must be set and IDENTIFYING must have replaced RUNNING.
        MqttSubscriber later;
        QVERIFY2(later.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(later.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(later.has(statusTopic), waitMs);
        QVERIFY(later.last(statusTopic).retain);
        QVERIFY(isStatus(later.last(statusTopic), QStringLiteral("IDENTIFYING")));
        // One message over all topics: neither the value nor the alarm was kept.
        QCOMPARE(later.messages().size(), 1);
    }

    // A process killed with SIGKILL says no goodbye: the broker publishes
    // its will, and keeps it as the board's status.
    void lastWillOnKill()
    {
        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));
        QProcess child;
        // A separate program, because SIGKILL would take this test down with it. It gets the same
        // station and board, so its status appears under statusTopic.
        child.start(TestSupport::binaryDir() + QStringLiteral("/tests/mqtt-board-child"),
                    {QString::number(broker->port()), station, board});
        // The broker holds the will only once the child is connected, so its first status is
        // awaited before the kill.
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(statusTopic), waitMs);
        QVERIFY(isStatus(subscriber.last(statusTopic), QStringLiteral("RUNNING")));

        // On Unix this is SIGKILL: no destructor runs in the child and no DISCONNECT is sent.
        child.kill();
        QVERIFY(child.waitForFinished(waitMs));
        // RUNNING and then the will, nothing else.
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages(statusTopic).size(), 2, waitMs);
        // An exact comparison works because offline() writes no time: the will is handed over at
        // CONNECT, long before anyone knows when it will be needed.
        QCOMPARE(subscriber.last(statusTopic).payload, MqttPayloads::offline(running()));
        QCOMPARE(subscriber.last(statusTopic).qos, 1);

        MqttSubscriber later;
        QVERIFY2(later.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(later.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(later.has(statusTopic), waitMs);
        QVERIFY(later.last(statusTopic).retain);
        QCOMPARE(later.last(statusTopic).payload, MqttPayloads::offline(running()));
    }

    // close() says OFFLINE itself (with its time) and then goodbye; a client
    // simply destroyed leaves it to the will.
    void closeAndDestroy()
    {
        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));

        MqttBoardClient client(optionsFor(broker->port()), board);
        QString error;
        QVERIFY2(connectClient(client, &error), qPrintable(error));
        // Made before close(), which may only begin the goodbye; closed() tells when it is done.
        QSignalSpy closed(&client, &MqttBoardClient::closed);
        client.close();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, waitMs);
        QCOMPARE(client.state(), MqttBoardClient::State::Closed);
        // isStatus() insists on a time, which the will lacks, so this OFFLINE was published by the
        // client itself.
        QTRY_VERIFY_WITH_TIMEOUT(isStatus(subscriber.last(statusTopic), QStringLiteral("OFFLINE")), waitMs);
        // mosquitto writes this line for a client that sent DISCONNECT, and after a DISCONNECT a
        // broker discards the will.
        QTRY_VERIFY_WITH_TIMEOUT(broker->log().contains(QLatin1String("Client lumatic-rack7-ttyUSB0 disconnected.")), waitMs);
        // A closed client refuses values by returning false.
        QVERIFY(!client.publishValue(QStringLiteral("x"), 1.0, 1.0, QStringLiteral("V"), noon));

        // Another board name gives a topic of its own, so the messages of the first client do not
        // disturb the count below.
        auto other = std::make_unique<MqttBoardClient>(optionsFor(broker->port()), QStringLiteral("left"));
        QVERIFY2(connectClient(*other, &error), qPrintable(error));
        const QString leftStatus = QStringLiteral("lumatic/rack7/left/status");
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(leftStatus), waitMs);
        // Destroyed without close(): no DISCONNECT goes out, so the broker publishes the will as
        // the second message, after RUNNING.
        other.reset();
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages(leftStatus).size(), 2, waitMs);
        QCOMPARE(subscriber.last(leftStatus).payload, MqttPayloads::offline(running()));
    }

    // A broker that goes away: the loss is said, values meanwhile are
    // dropped and counted, an alarm waits; once it is back the client is
    // too, publishes its status again (the broker forgot it) and the alarm.
    void brokerRestart()
    {
        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        MqttBoardClient client(optionsFor(broker->port()), board);
        QString error;
        QVERIFY2(connectClient(client, &error), qPrintable(error));
        // Both spies are made after the first connection, so a count of 1 in connected below means
        // the reconnection.
        QSignalSpy lost(&client, &MqttBoardClient::connectionLost);
        QSignalSpy connected(&client, &MqttBoardClient::connected);

        broker->kill();
        // The loss is waited for before publishing, as values are refused only once the client has
        // noticed it.
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, waitMs);
        QVERIFY(!client.isConnected());
        QVERIFY(!client.lastError().isEmpty());
        for (int i = 0; i < 5; ++i)
            QVERIFY(!client.publishValue(QStringLiteral("Laser current"), 1500.0, 1499.0, QStringLiteral("mA"), noon));
        QCOMPARE(client.droppedValues(), quint64(5));
        // Unlike the five values, the alarm is kept while there is no connection.
        client.publishAlarm(QStringLiteral("Overheat"), QStringLiteral("raised"), noon);
        QCOMPARE(client.pendingAlarms(), 1);

        // The client still holds the port it was built with, so the broker has to come back on the
        // same one.
        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
        // Reaches 0 only when the new broker has acknowledged the alarm that was waiting.
        QTRY_COMPARE_WITH_TIMEOUT(client.pendingAlarms(), 0, waitMs);
        // Looked up in the log because nobody was subscribed when the alarm arrived, and alarms
        // are not retained.
        QVERIFY2(broker->log().contains(QLatin1String("'lumatic/rack7/ttyUSB0/alarm'")), qPrintable(broker->log()));

        // Subscribes after the reconnection, so a retained status here shows that the client
        // published it again to the restarted broker.
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(statusTopic), waitMs);
        QVERIFY(subscriber.last(statusTopic).retain);
        QVERIFY(isStatus(subscriber.last(statusTopic), QStringLiteral("RUNNING")));
        QVERIFY(client.publishValue(QStringLiteral("Laser current"), 1500.0, 1499.0, QStringLiteral("mA"), noon));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(QStringLiteral("lumatic/rack7/ttyUSB0/value/Laser_current")), waitMs);
        // Still five: the new value went out, and reconnecting does not set the counter back.
        QCOMPARE(client.droppedValues(), quint64(5));
    }

    // No broker at start: start() returns at once, attempts fail and wait
    // longer each time, values are dropped; the broker comes, the client
    // connects.
    void brokerDownAtStart()
    {
        // Started once only to get a port, which the client's options need before the client is
        // built.
        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        broker->kill(); // its port, with nothing behind it
        MqttBoardClient client(optionsFor(broker->port()), board);
        client.setStatus(running());
        QSignalSpy failed(&client, &MqttBoardClient::connectionFailed);
        QSignalSpy connected(&client, &MqttBoardClient::connected);
        QVERIFY(client.start());
        // Two failures, so that the delay has had time to grow: 1 s after the first, 2 s after the
        // second, and 4 s next. More may have failed by the time this is read, hence the
        // comparison with at least 4000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 2, waitMs);
        QVERIFY(client.nextRetryDelay() >= std::chrono::milliseconds(4000));
        QCOMPARE(connected.count(), 0);
        QVERIFY(!client.publishValue(QStringLiteral("TEC temperature"), 25.0, 24.9, QStringLiteral("degC"), noon));
        QCOMPARE(client.droppedValues(), quint64(1));

        QVERIFY2(broker->start(), qPrintable(broker->errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
        // A successful connection sets the back-off to its first step again, so a later loss is
        // not answered with a long wait.
        QCOMPARE(client.nextRetryDelay(), MqttBoardClient::firstRetryDelay);
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker->port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(statusTopic), waitMs);
        QVERIFY(isStatus(subscriber.last(statusTopic), QStringLiteral("RUNNING")));
    }

    // A peer that takes the connection and never answers: the client's
    // CONNECT reaches it while this thread's event loop runs (the peer is
    // served by it), values are dropped, and the attempt is given up.
    void silentBroker()
    {
        QTcpServer silent;
        // Without a port given, the system picks a free one, which serverPort() returns.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QByteArray received;
        // Turns null when the socket is deleted, which the last check of this test allows for.
        QPointer<QTcpSocket> peer;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            peer = silent.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [&] { received += peer->readAll(); });
        });
        MqttBoardClient client(optionsFor(silent.serverPort()), board);
        QSignalSpy failed(&client, &MqttBoardClient::connectionFailed);
        QVERIFY(client.start());
        // The client id is sent as plain bytes in the CONNECT packet, so finding it shows that the
        // packet has arrived and that the client now waits for the reply.
        QTRY_VERIFY_WITH_TIMEOUT(received.contains("lumatic-rack7-ttyUSB0"), waitMs);
        // An open TCP connection is not enough: until the broker accepts the CONNECT the client
        // stays in Connecting and drops values.
        QCOMPARE(client.state(), MqttBoardClient::State::Connecting);
        QVERIFY(!client.publishValue(QStringLiteral("x"), 1.0, 1.0, QStringLiteral("V"), noon));
        QCOMPARE(client.droppedValues(), quint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, waitMs);
        // The first argument of the first signal, which is the reason in words.
        QVERIFY2(failed.first().first().toString().contains(QLatin1String("no answer")),
                 qPrintable(failed.first().first().toString()));
        // Giving up must also close the connection, seen here from the peer's side.
        QTRY_VERIFY_WITH_TIMEOUT(!peer || peer->state() == QAbstractSocket::UnconnectedState, waitMs);
    }

    // A broker whose host does not answer at all (here: a listening socket
    // whose queue is full, so the system drops the connection request, as a
    // host gone from the network would): the client waits for the answer
    // between other events, never in a call, and gives the attempt up.
    void unansweredConnection()
    {
        // A bare socket, because QTcpServer accepts connections by itself as soon as the event
        // loop runs, and the queue would never stay full.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is still 0 from the empty initialiser, so the system chooses one; getsockname()
        // below reads it back.
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        // With a backlog of 0 Linux still lets one connection finish. filler takes that place, and
        // the client's request after it gets no reply, not even a refusal.
        QVERIFY(::listen(listener, 0) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        const quint16 port = ntohs(address.sin_port);
        QTcpSocket filler; // fills the queue of one, never accepted
        filler.connectToHost(QHostAddress::LocalHost, port);
        // The place must be taken before the client starts, or the client would be the one that
        // gets connected.
        QVERIFY(filler.waitForConnected(waitMs));

        MqttBoardClient client(optionsFor(port), board);
        QSignalSpy failed(&client, &MqttBoardClient::connectionFailed);
        bool loopRan = false;
        QVERIFY(client.start());
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), MqttBoardClient::State::Connecting, waitMs);
        // Connecting, and the loop runs on: a zero timer started now fires.
        QTimer::singleShot(0, this, [&] { loopRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loopRan, waitMs);
        // Still the same attempt: the timer fired while the client was waiting, so start() and the
        // connecting do not block the loop.
        QCOMPARE(client.state(), MqttBoardClient::State::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, waitMs);
        QVERIFY2(failed.first().first().toString().contains(QLatin1String("no answer")),
                 qPrintable(failed.first().first().toString()));
        // The attempt is over and the next one is scheduled; an unanswered request is not final.
        QCOMPARE(client.state(), MqttBoardClient::State::Waiting);
        ::close(listener);
    }

    // A host name that does not resolve: the attempt fails (by the answer,
    // or by the time-out where no name server answers) and is tried again.
    void unknownHost()
    {
        MqttOptions options = optionsFor(1883);
        // The top-level name invalid is reserved and never resolves, so the port set above is not
        // reached.
        options.host = QStringLiteral("no-such-broker.invalid");
        MqttBoardClient client(options, board);
        QSignalSpy failed(&client, &MqttBoardClient::connectionFailed);
        QVERIFY(client.start());
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, waitMs);
        const QString reason = failed.first().first().toString();
        QVERIFY2(reason.contains(QLatin1String("cannot find the broker no-such-broker.invalid"))
                     || reason.contains(QLatin1String("no answer")),
                 qPrintable(reason));
        // A name that cannot be found may be found later, so the client waits for another attempt
        // as after other failures.
        QCOMPARE(client.state(), MqttBoardClient::State::Waiting);
    }

    // A broker that takes the connection and then stops reading: the
    // values the socket cannot take pile up to a bound, then are dropped.
    void stalledBroker()
    {
        QTcpServer stalled;
        QVERIFY(stalled.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> peer;
        connect(&stalled, &QTcpServer::newConnection, this, [&] {
            peer = stalled.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [&] {
                // The CONNECT; accepted (CONNACK), and nothing is read after it.
                peer->readAll();
                // The length is given because the packet contains zero bytes, at which a plain C
                // string would end.
                peer->write(QByteArray("\x20\x02\x00\x00", 4));
                // With the handler gone nothing reads from the peer again, and the read buffer of
                // one byte below keeps Qt from taking the data off the system's socket. The
                // system's buffers fill up, and then the client's own.
                disconnect(peer, &QTcpSocket::readyRead, this, nullptr);
                peer->setReadBufferSize(1);
            });
        });
        // No status is set: a client connects without one.
        MqttBoardClient client(optionsFor(stalled.serverPort()), board);
        QSignalSpy connected(&client, &MqttBoardClient::connected);
        QVERIFY(client.start());
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
        // Without a return to the event loop nothing drains the socket.
        const QString parameter = QStringLiteral("Laser current");
        // The million is only a stop: a client that queued without bound would leave the loop with
        // nothing dropped and fail the check below, not run on for ever.
        for (int i = 0; i < 1'000'000 && client.droppedValues() == 0; ++i)
            client.publishValue(parameter, i, i, QStringLiteral("mA"), noon);
        QVERIFY(client.droppedValues() > 0);
        // Dropping values does not count as losing the connection.
        QVERIFY(client.isConnected());
    }

    // Credentials reach the broker; a refusal is said, and neither it nor
    // anything else the client says carries the password.
    void credentials_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connects");
        QTest::newRow("right") << QStringLiteral("line3") << QStringLiteral("s3cret-Pa55") << true;
        // Both passwords contain Pa55, so the one search in credentials() finds either of them in
        // a message.
        QTest::newRow("wrong password") << QStringLiteral("line3") << QStringLiteral("wr0ng-Pa55") << false;
        QTest::newRow("none") << QString() << QString() << false;
    }
    void credentials()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, connects);
        // The broker wants the same user and password in each row; only what the client offers
        // changes.
        MqttBroker::Options options;
        options.user = QStringLiteral("line3");
        options.password = QStringLiteral("s3cret-Pa55");
        QVERIFY2(broker->start(options), qPrintable(broker->errorString()));
        MqttOptions clientOptions = optionsFor(broker->port());
        clientOptions.user = user;
        clientOptions.password = password;
        MqttBoardClient client(clientOptions, board);
        QSignalSpy connected(&client, &MqttBoardClient::connected);
        QSignalSpy failed(&client, &MqttBoardClient::connectionFailed);
        QVERIFY(client.start());
        // Waits for whichever signal comes first, so a row with the wrong outcome fails at once
        // and not after waitMs.
        QTRY_VERIFY_WITH_TIMEOUT(connected.count() + failed.count() > 0, waitMs);
        QCOMPARE(connected.count(), connects ? 1 : 0);
        if (!connects) {
            const QString reason = failed.first().first().toString();
            QVERIFY2(reason.contains(QLatin1String("refused")), qPrintable(reason));
            QVERIFY(!reason.contains(QLatin1String("Pa55")));
            QVERIFY(!client.lastError().contains(QLatin1String("Pa55")));
        }
    }

    // TLS: the broker's certificate must come from the given authority (or
    // the system's) and name the host connected to.
    void tls_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("said");
        QTest::newRow("our authority, the name in the certificate")
            << QStringLiteral("localhost") << QStringLiteral("ca.pem") << true << QString();
        // The authority is the right one here, so only the check of the name can refuse the
        // connection.
        QTest::newRow("an address the certificate does not name")
            << QStringLiteral("127.0.0.1") << QStringLiteral("ca.pem") << false << QStringLiteral("host name verification failed");
        // The reverse case: the name fits, and only the check of the authority can refuse.
        QTest::newRow("another authority")
            << QStringLiteral("localhost") << QStringLiteral("other.pem") << false << QStringLiteral("certificate verify failed");
        QTest::newRow("the system's authorities")
            << QStringLiteral("localhost") << QString() << false << QStringLiteral("certificate verify failed");
    }
    void tls()
    {
        QFETCH(QString, host);
        QFETCH(QString, caFile);
        QFETCH(bool, connects);
        QFETCH(QString, said);
        QString error;
        // Before the broker starts, as its options name the files. They are made anew for each
        // row, in that row's own directory.
        QVERIFY2(makeCertificates(*broker, &error), qPrintable(error));
        MqttBroker::Options options;
        options.caFile = broker->path(QStringLiteral("ca.pem"));
        options.certFile = broker->path(QStringLiteral("server.pem"));
        options.keyFile = broker->path(QStringLiteral("server.key"));
        QVERIFY2(broker->start(options), qPrintable(broker->errorString()));

        MqttOptions clientOptions = optionsFor(broker->port());
        clientOptions.host = host;
        clientOptions.tls = true;
        // Without a file the client's option keeps its default, which means the system's
        // authorities; those do not know the authority made above.
        if (!caFile.isEmpty())
            clientOptions.caFile = broker->path(caFile);
        MqttBoardClient client(clientOptions, board);
        QSignalSpy connected(&client, &MqttBoardClient::connected);
        QSignalSpy failed(&client, &MqttBoardClient::connectionFailed);
        QVERIFY2(client.start(), qPrintable(client.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(connected.count() + failed.count() > 0, waitMs);
        QVERIFY2(connected.count() == (connects ? 1 : 0), qPrintable(client.lastError()));
        QVERIFY2(client.lastError().contains(said), qPrintable(client.lastError()));
        if (connects) {
            // Set only after the connection, so it is published at once; the topic in the broker's
            // log shows that messages pass through TLS, not just the handshake.
            client.setStatus(running());
            QTRY_VERIFY_WITH_TIMEOUT(broker->log().contains(QLatin1String("'lumatic/rack7/ttyUSB0/status'")), waitMs);
        }
    }

    // Options that cannot work are refused at start, without a connection.
    void unusableOptions_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("said");
        QTest::newRow("no host") << QString() << QString() << QStringLiteral("no MQTT broker");
        // The message has to name the file, so that an operator sees which path is wrong.
        QTest::newRow("CA file missing") << QStringLiteral("localhost") << QStringLiteral("/nonexistent/ca.pem")
                                         << QStringLiteral("/nonexistent/ca.pem");
    }
    void unusableOptions()
    {
        QFETCH(QString, host);
        QFETCH(QString, caFile);
        QFETCH(QString, said);
        // No broker is started for this test: start() has to refuse before it opens a connection.
        MqttOptions options = optionsFor(1883);
        options.host = host;
        // TLS is switched on just for the row with a CA file, so that the file matters.
        options.tls = !caFile.isEmpty();
        options.caFile = caFile;
        MqttBoardClient client(options, board);
        QVERIFY(!client.start());
        QVERIFY2(client.lastError().contains(said), qPrintable(client.lastError()));
        // Idle and not Waiting, the state a failed attempt leaves: these options are not tried
        // again.
        QCOMPARE(client.state(), MqttBoardClient::State::Idle);
    }
};

// Gives the tests an event loop without a display. The moc file has to be included at the end
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_MqttBoardClient)
#include "tst_mqttboardclient.moc"
