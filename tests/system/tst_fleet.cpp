// A rack in one process: the built lumatic --headless with several --port
// options against several built virtual-board processes, judged by the
// boards' traces, the program's output, log and recordings, a lab client on
// PyVISA choosing a board with INSTrument, a real mosquitto with a
// subscriber of its own (paho-mqtt), and the metrics page as
// prometheus_client's parser reads it.

#include "metricsscrape.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "programrun.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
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

using TestSupport::MqttBroker;
using TestSupport::MqttSubscriber;

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

QString stateOf(const MqttSubscriber::Message &message)
{
    return json(message.payload).value(QLatin1String("state")).toString();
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

    // The URL the program printed for its metrics ("lumatic: metrics
    // served on URL"); empty before.
    static QString metricsUrl(ProgramRun &run)
    {
        static const QRegularExpression line(QStringLiteral("^lumatic: metrics served on (\\S+)$"));
        for (const QString &text : lines(run.panelOutput())) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                return match.captured(1);
        }
        return QString();
    }

    // The samples of a scrape, or a failed one.
    static TestSupport::MetricsScrape scrapeOnce(const QString &url)
    {
        const QList<TestSupport::MetricsScrape> pages = TestSupport::scrapeMetrics(url);
        return pages.isEmpty() ? TestSupport::MetricsScrape() : pages.constFirst();
    }

    static double sample(const TestSupport::MetricsScrape &page, const char *name,
                         std::initializer_list<std::pair<const char *, QString>> labels)
    {
        const QVariant value = page.find(QLatin1String(name), TestSupport::metricLabels(labels)).value;
        return value.isValid() ? value.toDouble() : -1;
    }

private slots:
    void initTestCase()
    {
        const QString missing = ProgramRun::labClientMissing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString parser = TestSupport::metricsParserMissing();
        QVERIFY2(parser.isEmpty(), qPrintable(parser));
        QVERIFY2(!MqttBroker::program(QStringLiteral("mosquitto")).isEmpty(),
                 "mosquitto is missing: run scripts/setup --tests (mosquitto)");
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

    // lumatic --headless --run on two boards: the recipe runs on each board
    // that runs; one that does not within automation/modelWaitSeconds ends
    // its recipe unrun, the reason on stderr under its name, while the
    // other's completes, and the status says whether every board completed.
    void aRecipeRunEndsOnABoardThatNeverRuns_data()
    {
        QTest::addColumn<QStringList>("second"); // the second board's options; none: not there
        QTest::addColumn<QString>("reason");
        QTest::newRow("both run") << QStringList{QStringLiteral("--model"), QStringLiteral("ldd-1500-tec")}
                                  << QString();
        QTest::newRow("silent") << QStringList{QStringLiteral("--silent-after"), QStringLiteral("0")}
                                << QStringLiteral("the board does not answer");
        QTest::newRow("no model") << QStringList{QStringLiteral("--anonymous")}
                                  << QStringLiteral("the board does not tell its model and none was chosen");
        QTest::newRow("not there") << QStringList() << QStringLiteral("its port is not open");
    }
    void aRecipeRunEndsOnABoardThatNeverRuns()
    {
        QFETCH(QStringList, second);
        QFETCH(QString, reason);
        constexpr int bound = 8;
        ProgramRun run;
        run.setSetting(QStringLiteral("automation/modelWaitSeconds"), bound);
        const QByteArray recipe("TEC ON\nPAR:SETP \"Current\",100\nWAIT 0.3\nLAS OFF\n");
        QFile file(run.workDir() + QStringLiteral("/run.scpi"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(recipe) == recipe.size());
        file.close();
        QVERIFY2(run.startBoard(QStringLiteral("a"), {}), qPrintable(run.errorString()));
        if (!second.isEmpty())
            QVERIFY2(run.startBoard(QStringLiteral("b"), second), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel(headlessOn(run, {QStringLiteral("a"), QStringLiteral("b")},
                                           {QStringLiteral("--run"), QStringLiteral("run.scpi")})),
                 qPrintable(run.errorString()));
        QVERIFY2(run.panel().waitForFinished(longWait), qPrintable(run.diagnostics()));
        QCOMPARE(run.panel().exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.panel().exitCode(), reason.isEmpty() ? 0 : 1);

        const QStringList output = lines(run.panelOutput());
        const QString errors = QString::fromLocal8Bit(run.panelErrors());
        QVERIFY2(output.contains(QStringLiteral("lumatic: [a] recipe run.scpi completed")), qPrintable(run.diagnostics()));
        const QStringList done{QStringLiteral("P0A1A 0008"), QStringLiteral("P0300 03E8"), QStringLiteral("P0700 0010")};
        QCOMPARE(writesOf(run.traceRequests(QStringLiteral("a"))), done);
        if (reason.isEmpty()) {
            QVERIFY2(output.contains(QStringLiteral("lumatic: [b] recipe run.scpi completed")), qPrintable(run.diagnostics()));
            QCOMPARE(writesOf(run.traceRequests(QStringLiteral("b"))), done);
        } else {
            const QString ended = QStringLiteral("lumatic: [b] recipe run.scpi ended: not started after %1 s (%2)\n")
                                      .arg(bound)
                                      .arg(reason);
            QVERIFY2(errors.contains(ended), qPrintable(errors));
            QVERIFY(!errors.contains(QStringLiteral("[a] recipe")));
            QCOMPARE(writesOf(run.traceRequests(QStringLiteral("b"))), QStringList());
        }
    }

    // Two boards of two models published by one process: each its status
    // (retained, QoS 1, its model, id and port) and its values, with topics
    // of the station and board names; the same process serves both boards'
    // metrics. The broker restarted (it keeps nothing), every status is
    // right again; the process killed with SIGKILL, every board's last will
    // marks it OFFLINE.
    void publishesEveryBoardAndLeavesAWill()
    {
        MqttBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorString()));
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker.port(), QStringLiteral("lumatic/#")), qPrintable(subscriber.errorString()));
        ProgramRun run;
        QVERIFY(run.writeSampleConfig(TestSupport::SampleSafety::Kept));
        // Board a falls silent for a while (time-outs) and overheats (its
        // supervisor's trip and alarm), b answers some reads with an error.
        QVERIFY2(run.startBoard(QStringLiteral("a"), {QStringLiteral("--silent-after"), QStringLiteral("80"),
                                                      QStringLiteral("--silent-for"), QStringLiteral("2500"),
                                                      QStringLiteral("--fault"), QStringLiteral("overheat")}),
                 qPrintable(run.errorString()));
        QVERIFY2(run.startBoard(QStringLiteral("b"), {QStringLiteral("--model"), QStringLiteral("tec-300"),
                                                      QStringLiteral("--error-rate"), QStringLiteral("0.05")}),
                 qPrintable(run.errorString()));
        const QStringList boards{QStringLiteral("a"), QStringLiteral("b")};
        QVERIFY2(run.startPanel(headlessOn(run, boards,
                                           {QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                                            QStringLiteral("--station"), QStringLiteral("line3"),
                                            QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0")})),
                 qPrintable(run.errorString()));
        QVERIFY2(pollsEach(run, boards), qPrintable(run.diagnostics()));

        const auto topic = [](const QString &board, const QString &rest) {
            return QStringLiteral("lumatic/line3/%1/%2").arg(board, rest);
        };
        const auto running = [&](const QString &board) {
            const MqttSubscriber::Message last = subscriber.last(topic(board, QStringLiteral("status")));
            return stateOf(last) == QLatin1String("RUNNING");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(running(QStringLiteral("a")) && running(QStringLiteral("b")),
                                  qPrintable(run.diagnostics()), longWait);
        const QJsonObject statusA = json(subscriber.last(topic(QStringLiteral("a"), QStringLiteral("status"))).payload);
        QCOMPARE(statusA.value(QLatin1String("model")).toString(), QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(statusA.value(QLatin1String("id")).toString(), QStringLiteral("0A1B"));
        QCOMPARE(statusA.value(QLatin1String("port")).toString(), run.boardLink(QStringLiteral("a")));
        const QJsonObject statusB = json(subscriber.last(topic(QStringLiteral("b"), QStringLiteral("status"))).payload);
        QCOMPARE(statusB.value(QLatin1String("model")).toString(), QStringLiteral("TEC-300"));
        QCOMPARE(statusB.value(QLatin1String("id")).toString(), QStringLiteral("0B02"));
        QCOMPARE(subscriber.last(topic(QStringLiteral("b"), QStringLiteral("status"))).qos, 1);

        // Values of each, under the parameter's name made a topic level.
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(topic(QStringLiteral("b"), QStringLiteral("value/TEC_temperature"))),
                                 longWait);
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.has(topic(QStringLiteral("a"), QStringLiteral("value/Current"))), longWait);
        const QJsonObject temperature =
            json(subscriber.last(topic(QStringLiteral("b"), QStringLiteral("value/TEC_temperature"))).payload);
        QCOMPARE(temperature.value(QLatin1String("unit")).toString(), QStringLiteral("degC"));
        QVERIFY(temperature.value(QLatin1String("measured")).isDouble());
        QVERIFY(!temperature.contains(QLatin1String("set"))); // the TEC-300 sets no temperature here
        const QJsonObject current = json(subscriber.last(topic(QStringLiteral("a"), QStringLiteral("value/Current"))).payload);
        QVERIFY(current.value(QLatin1String("set")).isDouble() && current.value(QLatin1String("measured")).isDouble());
        QCOMPARE(current.value(QLatin1String("unit")).toString(), QStringLiteral("mA"));

        // The supervisor's alarm, on the broker and in the metrics.
        const auto raised = [&] {
            for (const MqttSubscriber::Message &message : subscriber.messages(topic(QStringLiteral("a"), QStringLiteral("alarm")))) {
                const QJsonObject alarm = json(message.payload);
                if (alarm.value(QLatin1String("alarm")).toString() == QLatin1String("Overheat is lit")
                    && alarm.value(QLatin1String("state")).toString() == QLatin1String("raised"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(raised(), qPrintable(run.diagnostics()), longWait);

        // The metrics of both boards, a's silence, alarm and b's errors counted.
        const QString url = metricsUrl(run);
        QVERIFY2(url.startsWith(QLatin1String("http://127.0.0.1:")), qPrintable(run.diagnostics()));
        TestSupport::MetricsScrape page;
        const auto counted = [&] {
            page = scrapeOnce(url);
            return sample(page, "lumatic_timeouts_total", {{"board", QStringLiteral("a")}}) > 0
                   && sample(page, "lumatic_error_replies_total", {{"board", QStringLiteral("b")}}) > 0
                   && sample(page, "lumatic_link_up", {{"board", QStringLiteral("a")}}) == 1
                   && sample(page, "lumatic_alarm_active",
                             {{"board", QStringLiteral("a")}, {"alarm", QStringLiteral("Overheat is lit")}})
                          == 1;
        };
        QVERIFY2(QTest::qWaitFor(counted, longWait), qPrintable(page.error + run.diagnostics()));
        QCOMPARE(page.status, 200);
        for (const QString &board : boards) {
            QVERIFY(sample(page, "lumatic_exchanges_total", {{"station", QStringLiteral("line3")}, {"board", board}}) > 20);
            QCOMPARE(sample(page, "lumatic_link_up", {{"board", board}}), 1.0);
        }
        QCOMPARE(sample(page, "lumatic_timeouts_total", {{"board", QStringLiteral("b")}}), 0.0);
        QCOMPARE(sample(page, "lumatic_parameter", {{"board", QStringLiteral("b")}, {"parameter", QStringLiteral("TEC temperature")},
                                                    {"kind", QStringLiteral("measured")}, {"unit", QStringLiteral("degC")}})
                     > 0,
                 true);
        QVERIFY(sample(page, "lumatic_parameter", {{"board", QStringLiteral("a")}, {"parameter", QStringLiteral("Current")},
                                                   {"kind", QStringLiteral("set")}, {"unit", QStringLiteral("mA")}})
                >= 0);

        // The broker restarted, empty: each board's status is published
        // again, and a subscriber then is told they run.
        broker.kill();
        QVERIFY2(broker.start(), qPrintable(broker.errorString()));
        MqttSubscriber afterRestart;
        QVERIFY2(afterRestart.start(broker.port(), QStringLiteral("lumatic/+/+/status")),
                 qPrintable(afterRestart.errorString()));
        const auto retainedRunning = [&](const QString &board) {
            const MqttSubscriber::Message last = afterRestart.last(topic(board, QStringLiteral("status")));
            return stateOf(last) == QLatin1String("RUNNING");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(retainedRunning(QStringLiteral("a")) && retainedRunning(QStringLiteral("b")),
                                  qPrintable(run.diagnostics()), longWait);

        // Killed: no goodbye, and the broker says OFFLINE for each board,
        // retained.
        run.panel().kill();
        QVERIFY(run.panel().waitForFinished(longWait));
        const auto offline = [&](const QString &board) {
            return stateOf(afterRestart.last(topic(board, QStringLiteral("status")))) == QLatin1String("OFFLINE");
        };
        QTRY_VERIFY_WITH_TIMEOUT(offline(QStringLiteral("a")) && offline(QStringLiteral("b")), longWait);
        MqttSubscriber later;
        QVERIFY2(later.start(broker.port(), QStringLiteral("lumatic/line3/b/status")), qPrintable(later.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(later.has(topic(QStringLiteral("b"), QStringLiteral("status"))), longWait);
        const MqttSubscriber::Message will = later.last(topic(QStringLiteral("b"), QStringLiteral("status")));
        QVERIFY(will.retain);
        QCOMPARE(stateOf(will), QStringLiteral("OFFLINE"));
        QCOMPARE(json(will.payload).value(QLatin1String("model")).toString(), QStringLiteral("TEC-300"));
    }

    // Stopped by a signal, one board alone: its OFFLINE status (with its
    // time) is on the broker before the process ends with status 0.
    void aSignalSaysOfflineFirst()
    {
        MqttBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorString()));
        MqttSubscriber subscriber;
        QVERIFY2(subscriber.start(broker.port(), QStringLiteral("plant/#")), qPrintable(subscriber.errorString()));
        ProgramRun run;
        QVERIFY2(run.startBoard(), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel({QStringLiteral("--headless"), QStringLiteral("--scpi-port"), QStringLiteral("0"),
                                 QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                                 QStringLiteral("--station"), QStringLiteral("bench"), QStringLiteral("--mqtt-prefix"),
                                 QStringLiteral("plant/line3")}),
                 qPrintable(run.errorString()));
        // One board: named after its port's file, "tty".
        const QString status = QStringLiteral("plant/line3/bench/tty/status");
        QTRY_VERIFY2_WITH_TIMEOUT(stateOf(subscriber.last(status)) == QLatin1String("RUNNING"),
                                  qPrintable(run.diagnostics()), longWait);
        ::kill(static_cast<pid_t>(run.panel().processId()), SIGTERM);
        QVERIFY(run.panel().waitForFinished(longWait));
        QCOMPARE(run.panel().exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(subscriber.last(status)), QStringLiteral("OFFLINE"), longWait);
        QVERIFY(json(subscriber.last(status).payload).contains(QLatin1String("time")));
        QVERIFY2(run.panelOutput().contains(
                     QStringLiteral("lumatic: publishing to the MQTT broker 127.0.0.1:%1 as plant/line3/bench")
                         .arg(broker.port())
                         .toLocal8Bit()),
                 qPrintable(run.diagnostics()));
        QVERIFY(!run.logTexts().filter(QStringLiteral("MQTT: connected to 127.0.0.1:%1 as lumatic-bench-tty")
                                           .arg(broker.port()))
                     .isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_Fleet)
#include "tst_fleet.moc"
