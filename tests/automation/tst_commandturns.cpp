// The command server's clients against a session on the virtual board: one
// line of each client in turn, off lines ahead of everything, the switches
// without a model, idle clients dropped and the client limit told.
#include "protocol/protocol.h"
#include "automation/commandserver.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "sessionfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {
constexpr int waitMs = 20000;

// A client on the server's port that keeps every reply line it got.
class Client
{
public:
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            while (socket.canReadLine())
                replies << QString::fromUtf8(socket.readLine()).trimmed();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() { return socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(waitMs); }
    void send(const QByteArray &text) { socket.write(text); }
    // The next reply after those taken already; empty after the wait.
    QString next()
    {
        if (!QTest::qWaitFor([this] { return replies.size() > taken; }, waitMs))
            return QString();
        return replies.at(taken++);
    }
    bool closedByPeer()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    }

    QTcpSocket socket;
    QStringList replies;
    int taken = 0;
};
} // namespace

class tst_CommandTurns : public QObject
{
    Q_OBJECT

    SessionFixture f;
    std::unique_ptr<CommandServer> server;

    bool start(const QString &profile = QString(), std::chrono::milliseconds idle = CommandServer::defaultIdleTimeout)
    {
        if (!f.startBoard(profile))
            return false;
        server = std::make_unique<CommandServer>(&f.make());
        server->setIdleTimeout(idle);
        return server->start(QHostAddress(QHostAddress::LocalHost), 0);
    }

private slots:
    void init()
    {
        QVERIFY(f.init(20));
    }
    void cleanup()
    {
        server.reset();
        f.cleanup();
    }

    // A client with many lines waiting delays another by one line at most.
    void oneLineOfEachClientInTurn()
    {
        QVERIFY(start());
        QVERIFY(f.connectAndPollOnce());
        Client a(server->port());
        Client b(server->port());
        QVERIFY(a.connected() && b.connected());
        a.send(QByteArray("REG? 0100\n").repeated(40));
        QCOMPARE(a.next(), QStringLiteral("03E8"));
        b.send("PAR:MEAS? \"Current\"\n");
        QVERIFY(!b.next().isEmpty());
        QVERIFY2(a.replies.size() <= 3, qPrintable(QString::number(a.replies.size())));
        // A's lines all run, in their order.
        QTRY_COMPARE_WITH_TIMEOUT(a.replies.size(), 40, waitMs);
        QCOMPARE(a.replies.filter(QStringLiteral("03E8")).size(), 40);
    }

    // LAS OFF (with *OPC?) does not wait for another client's preset: it is
    // answered, and on the wire, while the preset still goes out.
    void offLineGoesAheadOfAPreset_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("off");
        QTest::newRow("LAS OFF") << QByteArray("LAS OFF;*OPC?\n") << QStringLiteral("P0700 0010");
        QTest::newRow("long form, TEC") << QByteArray(":TEC:STATe 0;*OPC?\n") << QStringLiteral("P0A1A 0010");
    }
    void offLineGoesAheadOfAPreset()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, off);
        QVERIFY(start());
        QVERIFY(f.connectAndPollOnce());
        const QString preset = f.session().saveSettingsFile(QStringLiteral("preset"));
        QVERIFY(!preset.isEmpty());
        Client a(server->port());
        Client b(server->port());
        QVERIFY(a.connected() && b.connected());
        const int from = f.board().requests().size();
        a.send("MMEM:LOAD:PRES \"preset.msf\";*OPC?\n");
        QVERIFY(QTest::qWaitFor([&] { return f.board().requestTexts().mid(from).contains(QStringLiteral("P0100 03E8")); },
                                waitMs));
        b.send(line);
        QCOMPARE(b.next(), QStringLiteral("1"));
        QVERIFY(a.replies.isEmpty());
        QCOMPARE(a.next(), QStringLiteral("1"));
        const QStringList sent = f.board().requestTexts().mid(from);
        QVERIFY2(sent.indexOf(off) < sent.indexOf(QRegularExpression(QStringLiteral("P0800 .*"))),
                 qPrintable(sent.join(QLatin1Char(' '))));
        QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^P0[1-68]"))).size(), 9);
    }

    // A board that does not tell its model, none chosen: the switches'
    // states are unknown, a raw write does not switch them on, and the off
    // commands go out.
    void switchesWithoutAModel()
    {
        QVERIFY(start(QStringLiteral("ldd-700-oem")));
        QSignalSpy choice(&f.session(), &DeviceSession::modelChoiceNeeded);
        f.session().setPortState(true);
        QVERIFY(choice.wait(waitMs));
        Client client(server->port());
        QVERIFY(client.connected());
        client.send("LAS?\nSYST:ERR?\nTEC?\nSYST:ERR?\n");
        QCOMPARE(client.next(), QStringLiteral("-221,\"Settings conflict;no model is loaded (CHOOSING): the state of "
                                               "the laser is not known\""));
        QCOMPARE(client.next(), QStringLiteral("-221,\"Settings conflict;no model is loaded (CHOOSING): the state of "
                                               "the TEC is not known\""));
        client.send("REG 0700,0008\nSYST:ERR?\nREG 0A1A,0008;*OPC?\nSYST:ERR?\n");
        QCOMPARE(client.next(), QStringLiteral("-221,\"Settings conflict;no model is loaded: register 0700 switches "
                                               "the laser, and only its stop command (P0700 0010) is written before "
                                               "the model is known\""));
        QVERIFY(client.next().startsWith(QStringLiteral("-221,\"Settings conflict;no model is loaded: register 0A1A")));
        client.send("LAS OFF;*OPC?\nTEC OFF;*OPC?\nREG 0700,0010;*OPC?\nSYST:ERR?\n");
        QCOMPARE(client.next(), QStringLiteral("1"));
        QCOMPARE(client.next(), QStringLiteral("1"));
        QCOMPARE(client.next(), QStringLiteral("1"));
        QCOMPARE(client.next(), QStringLiteral("0,\"No error\""));
        QCOMPARE(f.board().requestTexts(),
                 (QStringList{QStringLiteral("J0702"), stopLaserCommand, stopTecCommand, stopLaserCommand}));
        QCOMPARE(f.session().state(), DeviceSession::State::Choosing);
    }

    // A client without a complete line for the idle time-out is dropped,
    // one that sends lines is not; the fifth connection is told why it is
    // closed.
    void idleClientsDroppedAndTheLimitTold()
    {
        QVERIFY(start(QString(), std::chrono::milliseconds(400)));
        QList<std::shared_ptr<Client>> idle;
        for (int i = 0; i < CommandServer::maxClients - 1; ++i) {
            idle << std::make_shared<Client>(server->port());
            QVERIFY(idle.last()->connected());
            idle.last()->send("*IDN"); // never ended
        }
        Client busy(server->port());
        QVERIFY(busy.connected());
        QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), CommandServer::maxClients, waitMs);

        Client fifth(server->port());
        QVERIFY(fifth.closedByPeer());
        QCOMPARE(fifth.replies, QStringList{QStringLiteral("-310,\"System error;4 clients are connected, no more are "
                                                           "taken\"")});

        // Lines every 100 ms, past the time-out several times.
        QTimer lines;
        QObject::connect(&lines, &QTimer::timeout, [&busy] { busy.send("*OPC?\n"); });
        lines.start(100);
        for (const std::shared_ptr<Client> &client : qAsConst(idle))
            QVERIFY(client->closedByPeer());
        QTRY_VERIFY_WITH_TIMEOUT(busy.replies.size() >= 12, waitMs);
        lines.stop();
        QCOMPARE(busy.socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(server->clientCount(), 1);

        // There is room again.
        Client next(server->port());
        QVERIFY(next.connected());
        next.send("*IDN?\n");
        QVERIFY(next.next().startsWith(QStringLiteral("Ostrel Electronics,")));
    }
};

QTEST_GUILESS_MAIN(tst_CommandTurns)
#include "tst_commandturns.moc"
