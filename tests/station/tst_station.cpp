// A station without a window: one board's session, logger, trend feed,
// recorder and command server, against the virtual board on a pseudo-terminal;
// and two stations on two boards in one process.
#include "automation/commandserver.h"
#include "automation/scpiinstrument.h"
#include "boardfixture.h"
#include "log/consolelogger.h"
#include "recording/csvrecorder.h"
#include "recording/trendfeed.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtTest>

#include <memory>

namespace {
constexpr int waitMs = 20000;
const QString unlabelledLedNote = QLatin1String(TestSupport::unlabelledLedNote);

// Opens the station's port on the board and waits for the end of its first
// polling pass. The port's name is read when it opens, so each station of a
// test keeps its own board.
bool connectAndPollOnce(Station &station, const BoardFixture &board)
{
    QSignalSpy pass(station.session(), &DeviceSession::pollPassCompleted);
    if (!pass.isValid())
        return false;
    appSettings.setComPort(board.portName());
    station.session()->setPortState(true);
    return pass.wait(waitMs);
}

using TestSupport::fileText;
} // namespace

class tst_Station : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    }
    void init()
    {
        appSettings.store().clear();
        appSettings.setComCommandsDelay(20);
        QDir(logsDirPath).removeRecursively();
        QVERIFY(TestSupport::writeConfigWithUnlabelledLed());
    }

    void buildsAndWiresOneBoardsObjects()
    {
        const std::unique_ptr<BoardFixture> board = BoardFixture::running();
        QVERIFY(board);
        Station station(&appSettings);
        QCOMPARE(station.settings(), &appSettings);
        QVERIFY(station.session() && station.logger());
        QCOMPARE(station.session()->parent(), &station);
        QCOMPARE(station.logger()->parent(), &station);

        // Made once, when first asked for; the server records with the
        // station's recorder.
        CommandServer *server = station.commandServer();
        QVERIFY(server);
        QCOMPARE(station.commandServer(), server);
        CsvRecorder *recorder = station.recorder();
        QVERIFY(recorder);
        QCOMPARE(station.recorder(), recorder);
        QCOMPARE(server->instrument()->recorder(), recorder);
        TrendFeed *feed = station.trendFeed();
        QVERIFY(feed);
        QCOMPARE(station.trendFeed(), feed);
        for (QObject *object : std::initializer_list<QObject *>{server, recorder, feed})
            QCOMPARE(object->parent(), &station);

        station.openLog();
        QVERIFY(station.logger()->isOpen());
        QSignalSpy logLines(station.session(), &DeviceSession::logLine);
        QSignalSpy consoleLines(station.session(), &DeviceSession::consoleLine);
        QVERIFY(logLines.isValid() && consoleLines.isValid());
        station.session()->loadCommonConfig();
        QVERIFY(connectAndPollOnce(station, *board));
        QCOMPARE(station.session()->modelName(), QStringLiteral("LDD-1500 TEC"));

        // The session's log lines reach the log file without any view
        // connecting them; they are not console lines.
        QVERIFY(!logLines.isEmpty());
        QVERIFY(logLines.first().first().toString().startsWith(unlabelledLedNote));
        for (const QList<QVariant> &line : qAsConst(consoleLines))
            QVERIFY(!line.first().toString().contains(unlabelledLedNote));
        QVERIFY2(fileText(station.logger()->filePath()).contains(unlabelledLedNote),
                 qPrintable(station.logger()->filePath()));

        // The feed and the recorder follow the session from where they were
        // made: the next pass is in the history and in the file.
        QVERIFY(!feed->history().traces().isEmpty());
        QString error;
        QVERIFY2(recorder->start(QDir::current().absoluteFilePath(QStringLiteral("station.csv")),
                                 CsvRecorder::Options(), &error),
                 qPrintable(error));
        QSignalSpy rows(recorder, &CsvRecorder::rowWritten);
        QVERIFY(rows.isValid());
        QVERIFY(rows.wait(waitMs));
        QVERIFY(feed->history().size() >= 1);
        recorder->stop();
        QVERIFY(!recorder->isRecording());
        station.session()->setPortState(false);
    }

    void twoStationsOnTwoBoardsRunSideBySide()
    {
        const std::unique_ptr<BoardFixture> boardA = BoardFixture::running();
        const std::unique_ptr<BoardFixture> boardB = BoardFixture::running(QStringLiteral("tec-300"));
        QVERIFY(boardA && boardB);
        Station stationA(&appSettings);
        Station stationB(&appSettings);
        QVERIFY(stationA.session() != stationB.session());
        QVERIFY(stationA.recorder() != stationB.recorder());
        QVERIFY(stationA.commandServer() != stationB.commandServer());
        QCOMPARE(stationA.commandServer()->instrument()->recorder(), stationA.recorder());
        QCOMPARE(stationB.commandServer()->instrument()->recorder(), stationB.recorder());
        TrendFeed *feedA = stationA.trendFeed();
        TrendFeed *feedB = stationB.trendFeed();

        stationA.session()->loadCommonConfig();
        stationB.session()->loadCommonConfig();
        QVERIFY(connectAndPollOnce(stationA, *boardA));
        QVERIFY(connectAndPollOnce(stationB, *boardB));
        QCOMPARE(stationA.session()->modelName(), QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(stationB.session()->modelName(), QStringLiteral("TEC-300"));
        // Each feed keeps its own board's traces.
        QVERIFY(feedA->history().traces() != feedB->history().traces());
        QCOMPARE(feedA->history().traces(), TrendFeed::tracesOf(stationA.session()->description()));
        QCOMPARE(feedB->history().traces(), TrendFeed::tracesOf(stationB.session()->description()));

        // Both poll at once: each board keeps receiving requests.
        const int askedA = boardA->requests().size();
        const int askedB = boardB->requests().size();
        QVERIFY(boardA->waitForRequests(askedA + 3, waitMs));
        QVERIFY(boardB->waitForRequests(askedB + 3, waitMs));

        // One station's board closed: the other goes on, and the closed one
        // hears nothing more.
        stationA.session()->setPortState(false);
        QVERIFY(!stationA.session()->isPortOpen());
        QVERIFY(stationB.session()->isPortOpen());
        const int closedA = boardA->requests().size();
        const int beforeB = boardB->requests().size();
        QSignalSpy passB(stationB.session(), &DeviceSession::pollPassCompleted);
        QVERIFY(passB.isValid());
        QVERIFY(passB.wait(waitMs));
        QVERIFY(boardB->requests().size() > beforeB);
        QCOMPARE(boardA->requests().size(), closedA);
        QCOMPARE(stationB.session()->modelName(), QStringLiteral("TEC-300"));
        stationB.session()->setPortState(false);
    }

    // The station's supervisor on its session, its alarms in the trend
    // feed's markers, the recorder's "Alarms" column and the instrument
    // interface.
    void theSupervisorReachesTheStationsViews()
    {
        QVERIFY(TestSupport::writeSampleConfig(QStringLiteral("DDBconfig.xml"),
                                               QStringLiteral("<Safety><Trip led=\"Overheat\"/></Safety>")));
        const std::unique_ptr<BoardFixture> board = BoardFixture::running();
        QVERIFY(board);
        Station station(&appSettings);
        QVERIFY(station.supervisor());
        QCOMPARE(station.supervisor()->parent(), &station);
        TrendFeed *feed = station.trendFeed();
        CsvRecorder *recorder = station.recorder();
        station.session()->loadCommonConfig();
        QVERIFY(connectAndPollOnce(station, *board));
        QVERIFY(station.supervisor()->isActive());
        QString error;
        QVERIFY2(recorder->start(QStringLiteral("alarms.csv"), {}, &error), qPrintable(error));

        QSignalSpy raised(station.supervisor(), &SafetySupervisor::tripBegan);
        board->board().setRegister(QStringLiteral("0701"), 0x0002);
        QVERIFY(raised.wait(waitMs));
        QCOMPARE(feed->markers().size(), 1);
        QCOMPARE(feed->markers().first().text, QStringLiteral("Overheat is lit"));
        QCOMPARE(feed->markers().first().timeMs, station.supervisor()->alarms().alarms().first().time);
        const qint64 rows = recorder->rowsWritten();
        QVERIFY(QTest::qWaitFor([&] { return recorder->rowsWritten() > rows; }, waitMs));
        recorder->stop();
        const QStringList lines = fileText(recorder->filePath()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(lines.first().endsWith(QStringLiteral(",Alarms")));
        QVERIFY2(lines.last().endsWith(QStringLiteral(",Overheat is lit")), qPrintable(lines.last()));
        station.session()->setPortState(false);
    }
};

QTEST_GUILESS_MAIN(tst_Station)
#include "tst_station.moc"
