// A rack in one process: the built lumatic --headless with several --port
// options against several built virtual-board processes, judged by the
// boards' traces, the program's output, log and recordings, and a lab
// client on PyVISA choosing a board with INSTrument.

#include "programrun.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <csignal>

namespace {

constexpr int longWait = 60000;
// J0702 and the 22 registers of the sample LDD-1500 TEC make its first pass.
constexpr int firstPass = 23;

QJsonObject step(const QString &key, const QJsonValue &value)
{
    return QJsonObject{{key, value}};
}

QStringList writesOf(const QStringList &requests)
{
    return requests.filter(QRegularExpression(QStringLiteral("^P")));
}

QStringList lines(const QByteArray &output)
{
    return QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int fileLines(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// lumatic --headless on the named boards' links, a server on a free port.
QStringList headlessOn(const ProgramRun &run, const QStringList &boards, const QStringList &more = {})
{
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0")};
    for (const QString &board : boards)
        arguments << QStringLiteral("--port") << board + QLatin1Char('=') + run.boardLink(board);
    return arguments + more;
}

} // namespace

class tst_Fleet : public QObject
{
    Q_OBJECT

    // Waits until each board's trace shows more than a first pass and the
    // server listens.
    static bool pollsEach(ProgramRun &run, const QStringList &boards)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString &board : boards) {
                    if (run.traceRequests(board).size() <= firstPass)
                        return false;
                }
                return run.commandServerPort() != 0 || run.panel().state() == QProcess::NotRunning;
            },
            longWait)
               && run.panel().state() == QProcess::Running;
    }

private slots:
    void initTestCase()
    {
        const QString missing = ProgramRun::labClientMissing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // Two models side by side and a third board not there at the start,
    // each named on stdout, in the log and in its recording's name; the
    // store's port stays the operator's. A board that goes away and comes
    // back is polled again while the other never stops, and a signal still
    // ends the run with status 0.
    void boardsComeAndGoInOneProcess()
    {
        ProgramRun run;
        QVERIFY2(run.startBoard(QStringLiteral("a"), {QStringLiteral("--unplug-after"), QStringLiteral("60")}),
                 qPrintable(run.errorString()));
        QVERIFY2(run.startBoard(QStringLiteral("b"), {QStringLiteral("--model"), QStringLiteral("tec-300")}),
                 qPrintable(run.errorString()));
        const QStringList boards{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QVERIFY2(run.startPanel(headlessOn(run, boards, {QStringLiteral("--record"), QStringLiteral("run-{board}.csv")})),
                 qPrintable(run.errorString()));
        QVERIFY2(pollsEach(run, {QStringLiteral("b")}), qPrintable(run.diagnostics()));

        // Board a answers 60 requests and is pulled out; b goes on.
        QVERIFY2(run.board(QStringLiteral("a")).waitForFinished(longWait), qPrintable(run.diagnostics()));
        const int polledB = run.traceRequests(QStringLiteral("b")).size();
        QTRY_VERIFY2_WITH_TIMEOUT(run.traceRequests(QStringLiteral("b")).size() > polledB + 30,
                                  qPrintable(run.diagnostics()), longWait);
        QCOMPARE(run.panel().state(), QProcess::Running);

        // Put back under its name, and the third board plugged in.
        QVERIFY2(run.startBoard(QStringLiteral("a"), {}), qPrintable(run.errorString()));
        QVERIFY2(run.startBoard(QStringLiteral("c"), {}), qPrintable(run.errorString()));
        QVERIFY2(pollsEach(run, {QStringLiteral("a"), QStringLiteral("c")}), qPrintable(run.diagnostics()));
        QCOMPARE(run.traceRequests(QStringLiteral("a")).constFirst(), QStringLiteral("J0702"));
        QCOMPARE(run.traceRequests(QStringLiteral("c")).constFirst(), QStringLiteral("J0702"));

        // Each board's start line, once, naming it; the recording of c
        // begins when it is there.
        const QString server = QStringLiteral("command server 127.0.0.1:%1").arg(run.commandServerPort());
        const QString work = run.workDir();
        QTRY_VERIFY2_WITH_TIMEOUT(lines(run.panelOutput()).size() == 3, qPrintable(run.diagnostics()), longWait);
        const QStringList output = lines(run.panelOutput());
        const auto startLine = [&](const QString &board, const QString &model) {
            return QStringLiteral("lumatic: [%1] port %2 at 115200 bps, model %3, %4, recording to %5/run-%1.csv")
                .arg(board, run.boardLink(board), model, server, work);
        };
        QVERIFY2(output.contains(startLine(QStringLiteral("a"), QStringLiteral("LDD-1500 TEC (ID 0A1B)"))),
                 qPrintable(output.join(QLatin1Char('\n'))));
        QVERIFY2(output.contains(startLine(QStringLiteral("b"), QStringLiteral("TEC-300 (ID 0B02)"))),
                 qPrintable(output.join(QLatin1Char('\n'))));
        QVERIFY2(output.contains(startLine(QStringLiteral("c"), QStringLiteral("LDD-1500 TEC (ID 0A1B)"))),
                 qPrintable(output.join(QLatin1Char('\n'))));
        // Errors name the board and its port: c was missing at the start.
        const QString errors = QString::fromLocal8Bit(run.panelErrors());
        QVERIFY2(errors.contains(QStringLiteral("[c] COM [ERROR]: %1: ").arg(run.boardLink(QStringLiteral("c")))),
                 qPrintable(errors));
        for (const QString &board : boards)
            QTRY_VERIFY2_WITH_TIMEOUT(fileLines(run.workDir() + QStringLiteral("/run-%1.csv").arg(board)) > 2,
                                      qPrintable(board), longWait);

        // One log; the server's lines belong to no board, the others each
        // to theirs.
        const QStringList log = run.logTexts();
        QVERIFY2(log.contains(QStringLiteral("Command server listening on 127.0.0.1:%1").arg(run.commandServerPort())),
                 qPrintable(run.diagnostics()));
        for (const QString &board : boards) {
            const QString opened = QStringLiteral("[%1] %2 is open!").arg(board, run.boardLink(board));
            QVERIFY2(!log.filter(opened).isEmpty(), qPrintable(opened));
            QVERIFY(!log.filter(QStringLiteral("[%1] -> J0702").arg(board)).isEmpty());
        }
        QVERIFY(!log.filter(QStringLiteral("[a] Waiting for %1 to come back").arg(run.boardLink(QStringLiteral("a"))))
                     .isEmpty());
        QCOMPARE(QDir(run.workDir() + QStringLiteral("/logs")).entryList(QDir::Files).size(), 1);

        ::kill(static_cast<pid_t>(run.panel().processId()), SIGTERM);
        QVERIFY(run.panel().waitForFinished(longWait));
        QCOMPARE(run.panel().exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.panel().exitCode(), 0);
        // No board's port went into the store.
        QSettings store(run.path(QStringLiteral("config/OstrelElectronics/Lumatic.conf")), QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("userSettings/comPort/port")).toString(), run.boardLink());
    }

    // One server for the rack: a lab client lists the boards, selects one,
    // and its writes reach that board's wire only; a name no board has is
    // an error and leaves the selection as it was.
    void instrumentSelectsTheBoard()
    {
        ProgramRun run;
        QVERIFY2(run.startBoard(QStringLiteral("a"), {}), qPrintable(run.errorString()));
        QVERIFY2(run.startBoard(QStringLiteral("b"), {QStringLiteral("--model"), QStringLiteral("tec-300")}),
                 qPrintable(run.errorString()));
        const QStringList boards{QStringLiteral("a"), QStringLiteral("b")};
        QVERIFY2(run.startPanel(headlessOn(run, boards)), qPrintable(run.errorString()));
        QVERIFY2(pollsEach(run, boards), qPrintable(run.diagnostics()));

        const QJsonArray steps{
            step(QStringLiteral("query"), QStringLiteral("INST:CAT?")),
            step(QStringLiteral("query"), QStringLiteral("INST:SEL?")),
            step(QStringLiteral("query"), QStringLiteral("*IDN?")),
            step(QStringLiteral("write"), QStringLiteral("INSTrument:SELect \"b\"")),
            step(QStringLiteral("query"), QStringLiteral("*IDN?")),
            step(QStringLiteral("write"), QStringLiteral("TEC OFF")),
            step(QStringLiteral("query"), QStringLiteral("*OPC?")),
            step(QStringLiteral("write"), QStringLiteral("INST \"a\"")),
            step(QStringLiteral("write"), QStringLiteral("PAR:SETP \"Current\",120")),
            step(QStringLiteral("query"), QStringLiteral("*OPC?")),
            step(QStringLiteral("write"), QStringLiteral("INST:SEL \"rack-9\"")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
            step(QStringLiteral("query"), QStringLiteral("INST?")),
        };
        QJsonArray results;
        QString error;
        QVERIFY2(run.runLabClient(steps, &results, &error), qPrintable(error));
        QCOMPARE(results.at(0).toString(), QStringLiteral("\"a\",\"b\""));
        QCOMPARE(results.at(1).toString(), QStringLiteral("\"a\""));
        QCOMPARE(results.at(2).toString().section(QLatin1Char(','), 1, 1), QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(results.at(4).toString().section(QLatin1Char(','), 1, 1), QStringLiteral("TEC-300"));
        QCOMPARE(results.at(6).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(9).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(11).toString(),
                 QStringLiteral("-224,\"Illegal parameter value;no board \"\"rack-9\"\" (\"\"a\"\",\"\"b\"\")\""));
        QCOMPARE(results.at(12).toString(), QStringLiteral("\"a\""));

        QCOMPARE(writesOf(run.traceRequests(QStringLiteral("a"))), QStringList{QStringLiteral("P0300 04B0")});
        QCOMPARE(writesOf(run.traceRequests(QStringLiteral("b"))), QStringList{QStringLiteral("P0A1A 0010")});
        // Each request the interface sent is noted in the log under its board.
        const QStringList log = run.logTexts();
        QVERIFY(!log.filter(QRegularExpression(QStringLiteral("^\\[a\\] \\[interface 127\\.0\\.0\\.1:\\d+\\] P0300 04B0")))
                     .isEmpty());
        QVERIFY(!log.filter(QRegularExpression(QStringLiteral("^\\[b\\] \\[interface 127\\.0\\.0\\.1:\\d+\\] P0A1A 0010")))
                     .isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_Fleet)
#include "tst_fleet.moc"
