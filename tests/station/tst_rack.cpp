// Several boards in one process: a rack of stations on virtual boards, each
// with its own line settings and model, one log naming the board of each
// line, one command server that a client points at a board with INSTrument
// and whose boards take their turns apart (a silent board holds up only its
// own clients), and a board pulled out and put back while the other keeps
// polling.
#include "automation/commandserver.h"
#include "boardfixture.h"
#include "log/consolelogger.h"
#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "session/portlifecycle.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"
#include "station/rack.h"
#include "station/station.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
constexpr int waitMs = 20000;
// Lines of a client on a silent board: each ends with a reply time-out.
constexpr int lines = 8;
const QString unlabelledLedNote = QLatin1String(TestSupport::unlabelledLedNote);

// A stable name for a board's pty, as a udev rule gives one: the pty's own
// path changes when the board comes back.
bool linkBoard(const QString &link, const BoardFixture &board)
{
    QFile::remove(link);
    return QFile::link(board.portName(), link);
}

using TestSupport::fileText;

bool waitForState(Station *station, DeviceSession::State state)
{
    return QTest::qWaitFor([&] { return station->session()->state() == state; }, waitMs);
}

// One line to the command server and, for a query, its reply line.
QString ask(QTcpSocket &socket, const QByteArray &line)
{
    socket.write(line + '\n');
    if (!line.contains('?'))
        return QString();
    if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, waitMs))
        return QStringLiteral("(no reply)");
    return QString::fromUtf8(socket.readLine()).trimmed();
}
// A client of the command server that keeps every reply line it gets.
class ReplyClient
{
public:
    explicit ReplyClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            while (socket.canReadLine())
                replies << QString::fromUtf8(socket.readLine()).trimmed();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() { return socket.waitForConnected(waitMs); }
    void send(const QByteArray &text) { socket.write(text); }
    // Waits until count replies have come.
    bool hasReplies(int count)
    {
        return QTest::qWaitFor([&] { return replies.size() >= count; }, waitMs);
    }
    // Its commands go to this board from now on.
    bool choose(const QByteArray &board)
    {
        send("INST \"" + board + "\";INST?\n");
        if (!hasReplies(1) || replies.constFirst() != QLatin1Char('"') + QString::fromUtf8(board) + QLatin1Char('"'))
            return false;
        replies.clear();
        return true;
    }
    // The origin its requests carry on the boards' sessions.
    QString origin() const { return QStringLiteral("interface 127.0.0.1:%1").arg(socket.localPort()); }

    QTcpSocket socket;
    QStringList replies;
};

// The board answers nothing from now on, as one whose cable came loose at
// the far end.
void silence(BoardFixture &board)
{
    VirtualBoard::Faults faults = board.board().faults();
    faults.silentAfter = board.requests().size();
    faults.silentForMs = -1;
    board.board().setFaults(faults);
}

// Whether a request of origin has been queued on the session.
bool queuedFor(const QSignalSpy &spy, const QString &origin)
{
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.at(1).toString() == origin)
            return true;
    }
    return false;
}
} // namespace

class tst_Rack : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardFixture> left;
    std::unique_ptr<BoardFixture> right;
    std::unique_ptr<Rack> rack;

    QString leftLink() const { return QDir::current().absoluteFilePath(QStringLiteral("left-tty")); }
    QString rightLink() const { return QDir::current().absoluteFilePath(QStringLiteral("right-tty")); }

    // Two boards of two models, linked, and a rack on the links with both
    // running.
    bool startRack()
    {
        left = BoardFixture::running();
        right = BoardFixture::running(QStringLiteral("tec-300"));
        if (!left || !right || !linkBoard(leftLink(), *left) || !linkBoard(rightLink(), *right))
            return false;
        rack = std::make_unique<Rack>(&appSettings, QList<Rack::Board>{{QStringLiteral("left"), leftLink(), 0},
                                                                       {QStringLiteral("right"), rightLink(), 0}});
        rack->openLog();
        for (Station *station : rack->stations()) {
            station->session()->loadCommonConfig();
            station->session()->setPortState(true);
        }
        for (Station *station : rack->stations()) {
            if (!waitForState(station, DeviceSession::State::Running))
                return false;
        }
        return true;
    }

    // The rack running, and its command server listening.
    CommandServer *startServer()
    {
        if (!startRack() || !rack->commandServer()->start(QHostAddress::LocalHost, 0))
            return nullptr;
        return rack->commandServer();
    }

private slots:
    void init()
    {
        appSettings.store().clear();
        appSettings.setComCommandsDelay(20);
        // The operator's own port, which no board of the rack may change.
        appSettings.setComPort(QStringLiteral("/dev/ttyS7"));
        QDir(logsDirPath).removeRecursively();
        QVERIFY(TestSupport::writeConfigWithUnlabelledLed());
    }
    void cleanup()
    {
        rack.reset();
        left.reset();
        right.reset();
    }

    void boardsOfTwoModelsKeepTheirOwnLines()
    {
        QVERIFY(startRack());
        Station *a = rack->stations().at(0);
        Station *b = rack->stations().at(1);
        QCOMPARE(a->name(), QStringLiteral("left"));
        QCOMPARE(a->session()->modelName(), QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(b->session()->modelName(), QStringLiteral("TEC-300"));
        QVERIFY(a->settings() != b->settings() && a->settings()->isBoardScope());
        QCOMPARE(a->settings()->getComPort(), leftLink());
        QCOMPARE(b->settings()->getComPort(), rightLink());
        // Reconnecting is on for each board, and the store is untouched.
        QVERIFY(a->settings()->getComAutoconnectFlag());
        QCOMPARE(appSettings.getComPort(), QStringLiteral("/dev/ttyS7"));
        QVERIFY(!appSettings.getComAutoconnectFlag());

        // Both poll at once, each its own board.
        const int askedA = left->requests().size();
        const int askedB = right->requests().size();
        QVERIFY(left->waitForRequests(askedA + 5, waitMs));
        QVERIFY(right->waitForRequests(askedB + 5, waitMs));
        QVERIFY(left->requestTexts().contains(QStringLiteral("J0100")));
        QVERIFY(!right->requestTexts().contains(QStringLiteral("J0100"))); // the TEC-300 has no frequency

        // One log for the run; each line says its board: the note of the
        // model with the unlabelled LED is the left board's alone.
        QVERIFY(a->sharesLog() && a->logger() == rack->logger() && b->logger() == rack->logger());
        const QString log = fileText(rack->logger()->filePath());
        QVERIFY2(log.contains(QStringLiteral("] [left] ") + unlabelledLedNote), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("[right] ") + unlabelledLedNote), qPrintable(log));
        QCOMPARE(QDir(logsDirPath).entryList(QDir::Files).size(), 1);
    }

    // One server for the rack: INSTrument:CATalog? names the boards, a
    // client's commands go to the first until it selects another, a write
    // then reaches that board's wire only, and an unknown name is -224 with
    // the selection left as it was.
    void oneServerServesEveryBoard()
    {
        QVERIFY(startRack());
        CommandServer *server = rack->commandServer();
        QCOMPARE(rack->commandServer(), server);
        QCOMPARE(server->boardNames(), (QStringList{QStringLiteral("left"), QStringLiteral("right")}));
        QVERIFY(server->start(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(client.waitForConnected(waitMs));

        QCOMPARE(ask(client, "INST:CAT?"), QStringLiteral("\"left\",\"right\""));
        QCOMPARE(ask(client, "INST?"), QStringLiteral("\"left\""));
        QCOMPARE(ask(client, "*IDN?").section(QLatin1Char(','), 1, 1), QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(ask(client, "INSTrument:SELect \"right\";*IDN?;INST:SEL?").section(QLatin1Char(','), 1, 1),
                 QStringLiteral("TEC-300"));
        QCOMPARE(ask(client, "INST:SEL?"), QStringLiteral("\"right\""));

        const auto writes = [](const BoardFixture &board) {
            return board.requestTexts().filter(QStringLiteral("P0100 01F4"));
        };
        QCOMPARE(ask(client, "REG 0100,01F4;*OPC?"), QStringLiteral("1"));
        QCOMPARE(writes(*right).size(), 1);
        QVERIFY(writes(*left).isEmpty());

        QCOMPARE(ask(client, "inst:sel \"LEFT\";REG 0100,01F4;*OPC?"), QStringLiteral("1"));
        QCOMPARE(writes(*left).size(), 1);
        QCOMPARE(writes(*right).size(), 1);

        ask(client, "INST \"middle\"");
        QCOMPARE(ask(client, "SYST:ERR?"), QStringLiteral("-224,\"Illegal parameter value;no board \"\"middle\"\" "
                                                          "(\"\"left\"\",\"\"right\"\")\""));
        QCOMPARE(ask(client, "INST?"), QStringLiteral("\"left\""));
        ask(client, "INST:CAT");
        QCOMPARE(ask(client, "SYST:ERR?").section(QLatin1Char(','), 0, 0), QStringLiteral("-113"));

        // Another client starts at the first board again.
        QCOMPARE(ask(client, "INST \"right\";INST?"), QStringLiteral("\"right\""));
        QTcpSocket other;
        other.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(other.waitForConnected(waitMs));
        QCOMPARE(ask(other, "INST?"), QStringLiteral("\"left\""));
        server->stop();
    }

    // Each board takes its own turns: while the left board is silent (its
    // client's lines end one reply time-out each), a client of the right
    // board has every line answered, and the left board's client, waiting
    // meanwhile, has the rest of its lines run once the board answers again.
    void aSilentBoardHoldsUpOnlyItsOwnClients()
    {
        CommandServer *server = startServer();
        QVERIFY(server);
        ReplyClient waiting(server->port());
        ReplyClient other(server->port());
        QVERIFY(waiting.connected() && other.connected());
        QVERIFY(other.choose("right"));

        silence(*left);
        QSignalSpy timeouts(rack->stations().at(0)->session(), &DeviceSession::linkTimedOut);
        waiting.send(QByteArray("REG? 0100\n").repeated(lines) + "SYST:ERR?\n");
        other.send("REG? 0500\n" + QByteArray("SYST:CONN?\n").repeated(lines - 1));
        QVERIFY(other.hasReplies(lines));
        // Taking turns across the boards, its lines would have waited for a
        // time-out each.
        QVERIFY2(timeouts.size() < lines / 2, qPrintable(QString::number(timeouts.size())));
        QCOMPARE(other.replies.constFirst(), QStringLiteral("09C4"));
        QCOMPARE(other.replies.mid(1), QStringList(QVector<QString>(lines - 1, QStringLiteral("RUNNING")).toList()));
        QVERIFY(waiting.replies.isEmpty());

        left->board().setFaults(VirtualBoard::Faults());
        QVERIFY(QTest::qWaitFor([&] { return !waiting.replies.filter(QStringLiteral(",")).isEmpty(); }, waitMs));
        // Its first line failed for the silence; the lines answered after
        // it are the register's value.
        const QString error = waiting.replies.constLast();
        QVERIFY2(error.startsWith(QLatin1Char('-')), qPrintable(error));
        for (const QString &reply : waiting.replies.mid(0, waiting.replies.size() - 1))
            QCOMPARE(reply.size(), 4);
        server->stop();
    }

    // A line that goes on to a board whose turn another client holds gives
    // up the turn of the board it was on: clients of that board are served
    // while it waits. Its line then ends on the other board.
    void aLineGoingOnToABusyBoardGivesItsTurnUp()
    {
        CommandServer *server = startServer();
        QVERIFY(server);
        ReplyClient holder(server->port());
        ReplyClient mover(server->port());
        ReplyClient other(server->port());
        QVERIFY(holder.connected() && mover.connected() && other.connected());
        QVERIFY(mover.choose("right") && other.choose("right"));

        silence(*left);
        QSignalSpy timeouts(rack->stations().at(0)->session(), &DeviceSession::linkTimedOut);
        holder.send(QByteArray("REG? 0100\n").repeated(lines));
        mover.send(QByteArray("REG? 0500;:INST \"left\";SYST:CONN?;:INST \"right\"\n").repeated(lines));
        other.send(QByteArray("SYST:CONN?\n").repeated(lines));
        QVERIFY(other.hasReplies(lines));
        // Were the right board's turn kept by the line waiting for the
        // left one, its lines would have waited for a time-out each.
        QVERIFY2(timeouts.size() < lines / 2, qPrintable(QString::number(timeouts.size())));
        QCOMPARE(other.replies, QStringList(QVector<QString>(lines, QStringLiteral("RUNNING")).toList()));

        // Each of its lines: the right board's register, then the left
        // board's state.
        QVERIFY(mover.hasReplies(lines));
        for (const QString &reply : qAsConst(mover.replies)) {
            QVERIFY2(reply.startsWith(QLatin1String("09C4;")) && !reply.endsWith(QLatin1String("RUNNING")),
                     qPrintable(reply));
        }
        server->stop();
    }

    // A client that leaves while its line holds a board's turn (its
    // command waiting for the silent board), and one that leaves while its
    // line waits for that turn: the turn goes on to the clients after them.
    void clientsLeavingKeepNoTurn()
    {
        CommandServer *server = startServer();
        QVERIFY(server);
        QSignalSpy leftQueued(rack->stations().at(0)->session()->requests(), &FollowedRequests::requestQueued);
        QSignalSpy rightQueued(rack->stations().at(1)->session()->requests(), &FollowedRequests::requestQueued);
        silence(*left);
        {
            ReplyClient holder(server->port());
            ReplyClient waiter(server->port());
            QVERIFY(holder.connected() && waiter.connected());
            holder.send("REG? 0100\n");
            QTRY_VERIFY_WITH_TIMEOUT(queuedFor(leftQueued, holder.origin()), waitMs);
            waiter.send("INST \"right\";REG? 0500;:INST \"left\";REG? 0100\n");
            QTRY_VERIFY_WITH_TIMEOUT(queuedFor(rightQueued, waiter.origin()), waitMs);
            QVERIFY(!queuedFor(leftQueued, waiter.origin()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 0, waitMs);

        ReplyClient late(server->port());
        QVERIFY(late.connected());
        late.send("SYST:CONN?\nINST \"right\";REG? 0500\n");
        QVERIFY(late.hasReplies(2));
        QCOMPARE(late.replies.at(0), QStringLiteral("IDENTIFYING"));
        QCOMPARE(late.replies.at(1), QStringLiteral("09C4"));
        server->stop();
    }

    // LASer OFF does not wait for its board's turn, also on a line that
    // chooses the board first: it is answered, and on the wire, while
    // another client's line of writes still goes out to that board.
    void anOffLineChoosingItsBoardGoesAhead()
    {
        CommandServer *server = startServer();
        QVERIFY(server);
        ReplyClient writer(server->port());
        ReplyClient off(server->port());
        QVERIFY(writer.connected() && off.connected());
        QVERIFY(off.choose("right"));
        const int from = left->requests().size();
        const QString write = QStringLiteral("P0100 03E8");
        writer.send(QByteArray("REG 0100,03E8;").repeated(12) + "*OPC?\n");
        QVERIFY(QTest::qWaitFor([&] { return left->requestTexts().mid(from).contains(write); }, waitMs));
        off.send("INST \"left\";LAS OFF;*OPC?\n");
        QVERIFY(off.hasReplies(1));
        QCOMPARE(off.replies.constFirst(), QStringLiteral("1"));
        QVERIFY(writer.replies.isEmpty());
        QVERIFY(writer.hasReplies(1));
        const QStringList sent = left->requestTexts().mid(from);
        QCOMPARE(sent.filter(write).size(), 12);
        QVERIFY2(sent.indexOf(QStringLiteral("P0700 0010")) >= 0 && sent.indexOf(QStringLiteral("P0700 0010")) < sent.lastIndexOf(write),
                 qPrintable(sent.join(QLatin1Char(' '))));
        QVERIFY(!right->requestTexts().contains(QStringLiteral("P0700 0010")));
        server->stop();
    }

    // The rack takes maxClients for each board; one more is told so.
    void clientsAreLimitedForEachBoard()
    {
        CommandServer *server = startServer();
        QVERIFY(server);
        QCOMPARE(server->clientLimit(), 2 * CommandServer::maxClients);
        std::vector<std::unique_ptr<ReplyClient>> clients;
        for (int i = 0; i < server->clientLimit(); ++i) {
            clients.push_back(std::make_unique<ReplyClient>(server->port()));
            QVERIFY(clients.back()->connected());
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), server->clientLimit(), waitMs);
        ReplyClient refused(server->port());
        QVERIFY(refused.hasReplies(1));
        QCOMPARE(refused.replies.constFirst(),
                 QStringLiteral("-310,\"System error;8 clients are connected, no more are taken\""));
        clients.back()->send("INST \"right\";*IDN?\n");
        QVERIFY(clients.back()->hasReplies(1));
        QVERIFY(clients.back()->replies.constFirst().contains(QLatin1String("TEC-300")));
        server->stop();
    }

    // Two boards of one model: an option the operator sets on one is saved
    // for that board alone, and the other, connected again, does not get it
    // written back ("Keep checkboxes").
    void boardsOfOneModelKeepTheirOwnOptions()
    {
        left = BoardFixture::running();
        right = BoardFixture::running();
        QVERIFY(left && right && linkBoard(leftLink(), *left) && linkBoard(rightLink(), *right));
        rack = std::make_unique<Rack>(&appSettings, QList<Rack::Board>{{QStringLiteral("left"), leftLink(), 0},
                                                                       {QStringLiteral("right"), rightLink(), 0}});
        for (Station *station : rack->stations()) {
            station->session()->loadCommonConfig();
            station->session()->setPortState(true);
        }
        for (Station *station : rack->stations())
            QVERIFY(waitForState(station, DeviceSession::State::Running));
        Station *a = rack->stations().at(0);
        Station *b = rack->stations().at(1);
        QCOMPARE(a->session()->options()->checkboxFilePath(), QStringLiteral("cfgs/left/checkboxes_a1b.cfg"));

        SavedOptions *options = a->session()->options();
        QVERIFY(options->setOption(options->optionIndex(QStringLiteral("Soft start")), true));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("cfgs/left/checkboxes_a1b.cfg")), waitMs);
        QVERIFY(!QFile::exists(QStringLiteral("cfgs/checkboxes_a1b.cfg")));
        QVERIFY(!QFile::exists(QStringLiteral("cfgs/right/checkboxes_a1b.cfg")));

        b->session()->setPortState(false);
        right->board().clearRequests();
        b->session()->setPortState(true);
        QVERIFY(waitForState(b, DeviceSession::State::Running));
        QSignalSpy pass(b->session(), &DeviceSession::pollPassCompleted);
        QVERIFY(pass.wait(waitMs));
        QVERIFY2(!right->requestTexts().contains(QStringLiteral("P0800 0404")),
                 qPrintable(right->requestTexts().join(QLatin1Char(' '))));
        QVERIFY(left->requestTexts().contains(QStringLiteral("P0800 0404")));
    }

    // A board pulled out: its port closes and its session waits for it; the
    // other board is polled meanwhile. Put back under its name, it is
    // connected, identified and polled again.
    void aBoardPulledOutComesBackWhileTheOtherPolls()
    {
        QVERIFY(startRack());
        Station *a = rack->stations().at(0);
        Station *b = rack->stations().at(1);
        left->board().unplug();
        QFile::remove(leftLink());
        QTRY_VERIFY_WITH_TIMEOUT(!a->session()->isPortOpen(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(a->session()->port()->isWaitingForPort(), waitMs);

        const int askedB = right->requests().size();
        QVERIFY(right->waitForRequests(askedB + 20, waitMs));
        QVERIFY(b->session()->isPortOpen());
        QCOMPARE(b->session()->state(), DeviceSession::State::Running);
        QVERIFY(!a->session()->isPortOpen());

        left->board().clearRequests();
        QVERIFY(left->board().open());
        QVERIFY(linkBoard(leftLink(), *left));
        QVERIFY(waitForState(a, DeviceSession::State::Running));
        QVERIFY(left->waitForRequests(5, waitMs));
        QCOMPARE(left->requestTexts().constFirst(), QStringLiteral("J0702"));
        QCOMPARE(a->session()->modelName(), QStringLiteral("LDD-1500 TEC"));
        QVERIFY(b->session()->isPortOpen());
    }
};

QTEST_GUILESS_MAIN(tst_Rack)
#include "tst_rack.moc"
