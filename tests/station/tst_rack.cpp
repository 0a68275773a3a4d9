// Several boards in one process: a rack of stations on virtual boards, each
// with its own line settings and model, one log naming the board of each
// line, one command server that a client points at a board with INSTrument,
// and a board pulled out and put back while the other keeps polling.
#include "automation/commandserver.h"
#include "boardfixture.h"
#include "log/consolelogger.h"
#include "session/devicesession.h"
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

namespace {
constexpr int waitMs = 20000;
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
