// The recipe runner of a station against the virtual board: what a recipe
// sends and in which order, waits until stable, sweeps and their files,
// pausing, and how every way of ending early leaves the laser's off command
// as the last word on the wire.
#include "recipes/reciperunner.h"

#include "recording/csvrecorder.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "stationfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
constexpr int waitMs = 30000;
const QString laserOff = QStringLiteral("P0700 0010");

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *text : list)
        result << QString::fromLatin1(text);
    return result;
}

QStringList writesOf(const QStringList &requests)
{
    return requests.filter(QRegularExpression(QStringLiteral("^P")));
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The recipe's end: it may have come already.
bool ended(QSignalSpy &finished)
{
    return !finished.isEmpty() || finished.wait(waitMs);
}

double rawTemperature(quint16 raw)
{
    return double(qint16(raw)) / 100.0;
}
} // namespace

class tst_RecipeRunner : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationFixture> fixture;

    RecipeRunner *runner() const { return fixture->station()->recipeRunner(); }

    // Starts the recipe written to name; the requests the board had before.
    int start(const QString &name, const QByteArray &text)
    {
        const int before = fixture->board().requests().size();
        if (StationFixture::writeFile(name, text).isEmpty())
            return -1;
        const RecipeReader::Result result = runner()->start(name);
        if (!result.ok()) {
            qWarning("%s", qPrintable(result.refusal()));
            return -1;
        }
        return before;
    }

    QStringList writesSince(int index) const
    {
        return writesOf(fixture->boardFixture().requestTexts().mid(index));
    }

    bool waitForLine(int line)
    {
        QSignalSpy steps(runner(), &RecipeRunner::stepStarted);
        if (runner()->line() == line && runner()->isActive())
            return true;
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &step : qAsConst(steps)) {
                    if (step.at(1).toInt() == line)
                        return true;
                }
                return !runner()->isActive();
            },
            waitMs)
               && runner()->line() == line;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Qt::GlobalColor>();
    }
    void init()
    {
        appSettings.store().clear();
        appSettings.setComCommandsDelay(10);
        fixture = std::make_unique<StationFixture>();
        QVERIFY2(fixture->start(), qPrintable(fixture->errorString()));
    }
    void cleanup()
    {
        fixture.reset();
    }

    // Every command through the same path as a client's, one after the
    // other, each once the previous one's requests have gone out; a query's
    // answer goes to the console.
    void sendsInOrder()
    {
        QSignalSpy done(runner(), &RecipeRunner::finished);
        QSignalSpy console(fixture->session(), &DeviceSession::consoleLine);
        const int before = start(QStringLiteral("order.scpi"), "# the wire, in order\n"
                                                                "TEC ON\n"
                                                                "PAR:SETP \"Current\",120;LAS ON\n"
                                                                "WAIT 0.2\n"
                                                                "PAR:SETP \"Current\",150.5\n"
                                                                "REG? 0300\n"
                                                                "OPT \"Soft start\",ON\n"
                                                                "LAS OFF\n");
        QVERIFY(before >= 0);
        QCOMPARE(runner()->state(), RecipeRunner::State::Running);
        QCOMPARE(runner()->origin(), QStringLiteral("recipe order.scpi"));
        QVERIFY(ended(done));
        QCOMPARE(done.first().at(0).toBool(), true);
        QCOMPARE(runner()->state(), RecipeRunner::State::Done);
        QCOMPARE(runner()->stateReply(), QStringLiteral("DONE"));
        QCOMPARE(writesSince(before), (texts({"P0A1A 0008", "P0300 04B0", "P0700 0008", "P0300 05E1", "P0800 0404", "P0700 0010"})));
        // The query went to the board after the write before it had gone out.
        const QStringList requests = fixture->boardFixture().requestTexts().mid(before);
        QVERIFY(requests.indexOf(QStringLiteral("J0300"), requests.indexOf(QStringLiteral("P0300 05E1")))
                > requests.indexOf(QStringLiteral("P0300 05E1")));
        QStringList lines;
        for (const QList<QVariant> &line : qAsConst(console))
            lines << line.first().toString();
        QVERIFY2(lines.contains(QStringLiteral("[recipe order.scpi] line 6: REG? 0300 = 05E1")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(QStringLiteral("[recipe order.scpi] P0300 04B0")));
        QVERIFY(lines.contains(QStringLiteral("Recipe order.scpi completed")));
    }

    // A recipe with a fault anywhere is refused whole: nothing goes out,
    // the console says why.
    void refusedSendsNothing()
    {
        QSignalSpy errors(fixture->session(), &DeviceSession::errorLine);
        const int before = fixture->board().requests().size();
        QVERIFY(!StationFixture::writeFile(QStringLiteral("bad.scpi"),
                                           "TEC ON\nPAR:SETP \"Current\",100\nLAS ON\nPAR:SETP \"Current\",9000\n")
                     .isEmpty());
        const RecipeReader::Result result = runner()->start(QStringLiteral("bad.scpi"));
        QVERIFY(!result.ok());
        QCOMPARE(result.line, 4);
        QCOMPARE(runner()->state(), RecipeRunner::State::Idle);
        QVERIFY(fixture->waitForPass());
        QVERIFY(writesSince(before).isEmpty());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QStringLiteral("Recipe refused: bad.scpi line 4: Current 9000 mA is outside 0 .. 1500 mA; nothing "
                                "was sent"));
    }

    // WAIT:STAB goes on only once the measured value has stayed inside the
    // tolerance for its time; the value drifts towards the set value, one
    // step at each reading.
    void waitsUntilStable()
    {
        VirtualBoard &board = fixture->board();
        QVERIFY(board.setRegister(QStringLiteral("0503"), 2500));
        // Each read of the measured temperature finds it 0.4 °C nearer 30 °C.
        QObject::connect(&board, &VirtualBoard::requestReceived, &board, [&board](const QByteArray &request) {
            if (request != "J0503")
                return;
            const int now = qint16(board.registerValue(QStringLiteral("0503")));
            const int target = qint16(board.registerValue(QStringLiteral("0500")));
            const int next = now < target ? std::min(now + 40, target) : std::max(now - 40, target);
            board.setRegister(QStringLiteral("0503"), quint16(next));
        });
        QSignalSpy done(runner(), &RecipeRunner::finished);
        const int before = start(QStringLiteral("stable.scpi"), "PAR:SETP \"TEC temperature\",30\n"
                                                                 "WAIT:STAB \"TEC temperature\",0.5,1,60\n"
                                                                 "PAR:SETP \"Current\",10\n");
        QVERIFY(before >= 0);
        QVERIFY(ended(done));
        QVERIFY2(done.first().at(0).toBool(), qPrintable(done.first().at(1).toString()));
        // The next step's write came after readings inside ±0.5 °C for a
        // second on end, and never before the value got there.
        const QList<VirtualBoard::Request> requests = board.requests().mid(before);
        int next = -1;
        qint64 firstInsideNs = -1;
        for (int i = 0; i < requests.size(); ++i) {
            const VirtualBoard::Request &request = requests.at(i);
            if (request.text == "P0300 0064") {
                next = i;
                break;
            }
            if (request.text == "J0503" && request.reply.startsWith("K0503 ")) {
                const double measured = rawTemperature(quint16(request.reply.mid(6, 4).toUInt(nullptr, 16)));
                if (std::abs(measured - 30.0) <= 0.5 && firstInsideNs < 0)
                    firstInsideNs = request.repliedNs;
                else if (std::abs(measured - 30.0) > 0.5)
                    firstInsideNs = -1;
            }
        }
        QVERIFY(next > 0);
        QVERIFY(firstInsideNs > 0);
        QVERIFY2(requests.at(next).receivedNs - firstInsideNs >= 1000000000LL,
                 qPrintable(QString::number(requests.at(next).receivedNs - firstInsideNs)));
    }

    // One that never gets there fails at its time-out and ends safe.
    void stableTimesOut()
    {
        QSignalSpy done(runner(), &RecipeRunner::finished);
        const int before = start(QStringLiteral("cold.scpi"), "LAS ON\n"
                                                               "PAR:SETP \"TEC temperature\",40\n"
                                                               "WAIT:STAB \"TEC temperature\",0.1,1,1.5\n"
                                                               "PAR:SETP \"Current\",10\n");
        QVERIFY(before >= 0);
        QVERIFY(ended(done));
        QCOMPARE(done.first().at(0).toBool(), false);
        const QString reason = done.first().at(1).toString();
        QVERIFY2(reason.startsWith(QStringLiteral("line 3: TEC temperature did not stay within ±0.1 °C of its set "
                                                  "value for 1 s in 1.5 s (set 40 °C, measured 25 °C)")),
                 qPrintable(reason));
        QCOMPARE(runner()->stateReply(), QStringLiteral("ABORTED,\"%1\"").arg(reason));
        const QStringList writes = writesSince(before);
        QCOMPARE(writes, (texts({"P0700 0008", "P0500 0FA0", "P0700 0010"})));
    }

    // A sweep: one set value a step, a row after each dwell with the values
    // read after it went out, in a file of its own beside the recording.
    void sweepRowsAndFile()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("data")));
        QSignalSpy rows(runner(), &RecipeRunner::sweepRow);
        QSignalSpy started(runner(), &RecipeRunner::sweepStarted);
        QSignalSpy done(runner(), &RecipeRunner::finished);
        // An earlier run's file is kept: this run takes the next number.
        QVERIFY(!StationFixture::writeFile(QStringLiteral("data/li-sweep-1.csv"), "earlier run\n").isEmpty());
        const int before = start(QStringLiteral("li.scpi"), "RECord:STARt \"data/run.csv\"\n"
                                                             "SWE \"Current\",100,300,100,0.05\n"
                                                             "SWE \"Current\",20,10,10,0\n"
                                                             "RECord:STOP\n");
        QVERIFY(before >= 0);
        QVERIFY(ended(done));
        QVERIFY2(done.first().at(0).toBool(), qPrintable(done.first().at(1).toString()));
        QCOMPARE(writesSince(before), (texts({"P0300 03E8", "P0300 07D0", "P0300 0BB8", "P0300 00C8", "P0300 0064"})));

        const QString first = QDir::current().absoluteFilePath(QStringLiteral("data/li-sweep-2.csv"));
        const QString second = QDir::current().absoluteFilePath(QStringLiteral("data/li-sweep-3.csv"));
        QCOMPARE(runner()->sweepFiles(), (QStringList{first, second}));
        QCOMPARE(fileText(QStringLiteral("data/li-sweep-1.csv")), QStringLiteral("earlier run\n"));
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.first().at(0).toString(), first);
        QCOMPARE(started.first().at(1).toString(), QStringLiteral("Current"));

        const QString header = QStringLiteral("Time,Current step (mA),Frequency set-point (Hz),Duration set-point "
                                              "(us),Current set-point (mA),Current measured (mA),TEC temperature "
                                              "set-point (°C),TEC temperature measured (°C)");
        QCOMPARE(started.first().at(2).toStringList().join(QLatin1Char(',')), header);
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString()); // every line ends in CR LF
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), header);
        const QList<double> steps{100, 200, 300};
        for (int i = 0; i < 3; ++i) {
            const QStringList fields = lines.at(i + 1).split(QLatin1Char(','));
            QCOMPARE(fields.size(), 8);
            QVERIFY2(QDateTime::fromString(fields.at(0), Qt::ISODateWithMs).isValid(), qPrintable(fields.at(0)));
            QCOMPARE(fields.at(1).toDouble(), steps.at(i));
            // The set-point as read back from the board after the write.
            QCOMPARE(fields.at(4).toDouble(), steps.at(i));
            QCOMPARE(fields.at(2), QStringLiteral("1000"));
            QCOMPARE(fields.at(6), QStringLiteral("25"));
        }
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(3).at(0).toDouble(), 20.0);
        QCOMPARE(rows.at(4).at(0).toDouble(), 10.0);
        QCOMPARE(rows.at(4).at(1).value<QList<double>>().at(2), 10.0);
        // The recording it started and stopped is there beside them.
        QVERIFY(QFile::exists(QStringLiteral("data/run.csv")));
    }

    // Aborted in any kind of step, or failing in one, the recipe ends with
    // the laser's off command as the last write on the wire; a sweep file
    // and a recording it started are ended.
    void endsSafe_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");     // where it is aborted (0: it fails by itself)
        QTest::addColumn<QString>("reason");
        const QByteArray head = "RECord:STARt \"run.csv\"\nTEC ON\nLAS ON\n"; // lines 1 to 3
        QTest::newRow("in a command") << head + "PAR:SETP \"Current\",200\nWAIT 60\n" << 4 << "the operator aborted it";
        QTest::newRow("in a wait") << head + "WAIT 60\nPAR:SETP \"Current\",200\n" << 4 << "the operator aborted it";
        QTest::newRow("in a wait until stable") << head + "WAIT:STAB \"Current\",0.1,30\n" << 4
                                                << "the operator aborted it";
        QTest::newRow("in a sweep") << head + "SWE \"Current\",0,1000,100,30\n" << 4 << "the operator aborted it";
        QTest::newRow("a command fails") << head + "MMEM:LOAD:PRES \"vanish.msf\"\nWAIT 60\n" << 0
                                         << "line 4: the command failed: -256";
        QTest::newRow("an error reply") << head + "REG? 0999\nWAIT 60\n" << 0 << "line 4: ";
        QTest::newRow("while paused") << head + "WAIT 60\n" << -4 << "the operator aborted it";
    }
    void endsSafe()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QSignalSpy done(runner(), &RecipeRunner::finished);
        QSignalSpy rows(runner(), &RecipeRunner::sweepRow);
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "a command fails")
            QVERIFY(!StationFixture::writeFile(QStringLiteral("vanish.msf"), "DEVICE:0A1B\r\n0300:03E8\r\n").isEmpty());
        const int before = start(QStringLiteral("safe.scpi"), text);
        QVERIFY(before >= 0);
        // Checked with the recipe, gone when its line comes.
        if (tag == "a command fails")
            QVERIFY(QFile::remove(QStringLiteral("vanish.msf")));
        CsvRecorder *recorder = fixture->station()->recorder();
        if (line != 0) {
            QVERIFY(waitForLine(std::abs(line)));
            if (tag == "in a sweep") // in the dwell of its first value
                QTRY_VERIFY_WITH_TIMEOUT(fixture->boardFixture().requestTexts().contains(QStringLiteral("P0300 0000")),
                                         waitMs);
            if (line < 0) {
                runner()->pause();
                QTRY_COMPARE_WITH_TIMEOUT(runner()->state(), RecipeRunner::State::Paused, waitMs);
            }
            QTRY_VERIFY_WITH_TIMEOUT(recorder->isRecording(), waitMs);
            runner()->abort(QStringLiteral("the operator aborted it"));
            QCOMPARE(runner()->state(), RecipeRunner::State::Aborted);
        }
        QVERIFY(ended(done));
        QCOMPARE(done.first().at(0).toBool(), false);
        QVERIFY2(done.first().at(1).toString().contains(reason), qPrintable(done.first().at(1).toString()));
        if (line != 0)
            QCOMPARE(done.first().at(1).toString(), QStringLiteral("line %1: %2").arg(std::abs(line)).arg(reason));
        // The off command is out when finished() comes; nothing of the
        // recipe follows it.
        QVERIFY(fixture->waitForPass());
        const QStringList writes = writesSince(before);
        QVERIFY2(writes.size() >= 3 && writes.constLast() == laserOff, qPrintable(writes.join(QLatin1Char('|'))));
        QCOMPARE(writes.mid(0, 2), (texts({"P0A1A 0008", "P0700 0008"})));
        QVERIFY(!recorder->isRecording());
        // The TEC is left on.
        QVERIFY(!writes.contains(QStringLiteral("P0A1A 0010")));
        QVERIFY(fixture->session()->outputs()->isTecOn());
        if (!runner()->sweepFiles().isEmpty()) {
            const QStringList lines = fileText(runner()->sweepFiles().first()).split(QStringLiteral("\r\n"));
            QCOMPARE(lines.size(), 1 + rows.size() + 1);
        }
    }

    // Pause holds at a boundary: a wait holds at once and goes on with the
    // time it had left; nothing is sent meanwhile.
    void pauseHoldsAndResumes()
    {
        QSignalSpy done(runner(), &RecipeRunner::finished);
        QSignalSpy states(runner(), &RecipeRunner::stateChanged);
        const int before = start(QStringLiteral("hold.scpi"), "PAR:SETP \"Current\",100\nWAIT 0.5\n"
                                                               "PAR:SETP \"Current\",200\n");
        QVERIFY(before >= 0);
        QVERIFY(waitForLine(2));
        runner()->pause();
        QCOMPARE(runner()->state(), RecipeRunner::State::Paused);
        QVERIFY(runner()->stateReply().startsWith(QStringLiteral("PAUSED,2,3")));
        const double left = runner()->knownSecondsLeft();
        QVERIFY2(left > 0.0 && left <= 0.5, qPrintable(QString::number(left)));
        // Several polling passes: the held wait sends nothing on.
        for (int pass = 0; pass < 3; ++pass)
            QVERIFY(fixture->waitForPass());
        QCOMPARE(writesSince(before), texts({"P0300 03E8"}));
        QCOMPARE(runner()->knownSecondsLeft(), left);
        runner()->resume();
        QCOMPARE(runner()->state(), RecipeRunner::State::Running);
        QVERIFY(ended(done));
        QVERIFY(done.first().at(0).toBool());
        QCOMPARE(writesSince(before), (texts({"P0300 03E8", "P0300 07D0"})));
    }

    // With the sample's <Safety>: a sweep's value ramps, and its dwell and
    // row come once the ramp is over; a pause holds only once no ramp runs.
    void rampsAreWaitedFor()
    {
        fixture = std::make_unique<StationFixture>();
        QVERIFY2(fixture->start(QString(), TestSupport::SampleSafety::Kept), qPrintable(fixture->errorString()));
        SafetySupervisor *safety = fixture->station()->supervisor();
        QVERIFY(safety->isActive());
        QSignalSpy rows(runner(), &RecipeRunner::sweepRow);
        QSignalSpy done(runner(), &RecipeRunner::finished);
        // 0 to 400 mA at the sample's 200 mA/s: two seconds of steps.
        const int before = start(QStringLiteral("ramp.scpi"), "SWE \"Current\",0,400,400,0.05\n"
                                                               "PAR:SETP \"Current\",0\nWAIT 5\n");
        QVERIFY(before >= 0);
        QVERIFY(rows.wait(waitMs));
        QVERIFY(rows.wait(waitMs));
        // The row of 400 mA has the set value as the board holds it at the
        // end of the ramp, never one of its steps.
        QCOMPARE(rows.at(1).at(0).toDouble(), 400.0);
        QCOMPARE(rows.at(1).at(1).value<QList<double>>().at(2), 400.0);
        const QStringList writes = writesSince(before);
        QVERIFY2(writes.size() > 3 && writes.contains(QStringLiteral("P0300 0FA0")),
                 qPrintable(writes.join(QLatin1Char(' '))));
        // Back down to 0 (a ramp again), then the wait: paused in it, the
        // recipe holds only once the ramp is over.
        QVERIFY(waitForLine(3));
        runner()->pause();
        QTRY_COMPARE_WITH_TIMEOUT(runner()->state(), RecipeRunner::State::Paused, waitMs);
        QVERIFY(!safety->isAnyRamping());
        QCOMPARE(writesSince(before).constLast(), QStringLiteral("P0300 0000"));
        runner()->abort(QStringLiteral("the operator aborted it"));
        QVERIFY(ended(done));
    }

    // A trip of the supervisor ends the recipe, with the laser's off command.
    void aTripEndsIt()
    {
        fixture = std::make_unique<StationFixture>();
        QVERIFY2(fixture->start(QString(), TestSupport::SampleSafety::Kept), qPrintable(fixture->errorString()));
        QSignalSpy done(runner(), &RecipeRunner::finished);
        const int before = start(QStringLiteral("trip.scpi"), "TEC ON\nWAIT 60\n");
        QVERIFY(before >= 0);
        QVERIFY(waitForLine(2));
        QVERIFY(fixture->board().setRegister(QStringLiteral("0701"), 0x0002)); // over-temperature
        QVERIFY(ended(done));
        QVERIFY2(done.first().at(1).toString().startsWith(QStringLiteral("line 2: a trip: ")),
                 qPrintable(done.first().at(1).toString()));
        QVERIFY(fixture->waitForPass());
        QCOMPARE(writesSince(before).constLast(), laserOff);
    }

    // The port closing ends the recipe: nothing more can be sent.
    void portClosingEnds()
    {
        QSignalSpy done(runner(), &RecipeRunner::finished);
        QVERIFY(start(QStringLiteral("gone.scpi"), "WAIT 60\n") >= 0);
        QVERIFY(waitForLine(1));
        fixture->session()->setPortState(false);
        QVERIFY(ended(done));
        QCOMPARE(done.first().at(1).toString(), QStringLiteral("line 1: the port closed"));
        QCOMPARE(runner()->state(), RecipeRunner::State::Aborted);
        // Refused while the board is not there.
        const RecipeReader::Result again = runner()->start(QStringLiteral("gone.scpi"));
        QCOMPARE(again.error, -241);
    }
};

QTEST_GUILESS_MAIN(tst_RecipeRunner)
#include "tst_reciperunner.moc"
