// The safety supervisor from outside: the built lumatic (with its window
// offscreen, and headless) on the sample description with its <Safety>
// element, against the built virtual-board, driven by the lab client on
// PyVISA over the command server, and judged by the board's trace, the
// program's standard error and its log file.

#include "programrun.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace {

constexpr int longWait = 30000;

QJsonObject step(const QString &key, const QString &value)
{
    return QJsonObject{{key, value}};
}

QJsonObject until(const QString &query, const QString &answer)
{
    return QJsonObject{{QStringLiteral("until"), query}, {QStringLiteral("equals"), answer}};
}

} // namespace

class tst_Safety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = ProgramRun::labClientMissing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // A script meets the supervisor as the panel does: the laser refused
    // with -221 and the reason while the temperature is off its set-point,
    // allowed once it has been steady; the current ramped; an over-
    // temperature (its limit lowered below the temperature) switching the
    // laser off at once and raising an alarm that the script reads and
    // acknowledges.
    void aScriptMeetsTheSupervisor_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window") << QStringList{QStringLiteral("--scpi"), QStringLiteral("--scpi-port"),
                                               QStringLiteral("0")};
        QTest::newRow("headless") << QStringList{QStringLiteral("--headless"), QStringLiteral("--scpi-port"),
                                                 QStringLiteral("0")};
    }
    void aScriptMeetsTheSupervisor()
    {
        QFETCH(QStringList, arguments);
        const bool headless = arguments.contains(QStringLiteral("--headless"));
        ProgramRun run;
        // The sample as it is, with a permit of 2 s instead of 10 s.
        QVERIFY(run.writeSampleConfig(TestSupport::SampleSafety::Kept));
        const QString config = run.path(QStringLiteral("work/DDBconfig.xml"));
        QString xml = TestSupport::fileText(config);
        QVERIFY(xml.contains(QStringLiteral("tolerance=\"0.5\" seconds=\"10\"")));
        xml.replace(QStringLiteral("tolerance=\"0.5\" seconds=\"10\""), QStringLiteral("tolerance=\"0.5\" seconds=\"2\""));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml.toUtf8()) > 0);
        file.close();

        // The TEC's set-point 30 °C; the diode, with the TEC off, at 25 °C.
        QVERIFY2(run.startBoard({QStringLiteral("--set"), QStringLiteral("0500=0BB8")}), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel(arguments), qPrintable(run.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(run.commandServerPort() != 0 && run.traceRequests().size() > 23, longWait);

        const QJsonArray steps{
            step(QStringLiteral("query"), QStringLiteral("SAFE:PERM?")),
            step(QStringLiteral("write"), QStringLiteral("LAS ON")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
            step(QStringLiteral("query"), QStringLiteral("SAFEty:ALARm?")),
            step(QStringLiteral("query"), QStringLiteral("SAFEty:ALARm:LIST?")),
            // The set-point back to where the diode is: steady, then allowed.
            step(QStringLiteral("write"), QStringLiteral("PAR:SETP \"TEC temperature\",25")),
            until(QStringLiteral("SAFE:PERM?"), QStringLiteral("1")),
            step(QStringLiteral("write"), QStringLiteral("LAS ON")),
            until(QStringLiteral("LAS?"), QStringLiteral("1")),
            // 500 to 1000 mA at 200 mA/s: a ramp of 2.5 s.
            step(QStringLiteral("write"), QStringLiteral("PAR:SETP \"Current\",1000")),
            until(QStringLiteral("PAR:SETP? \"Current\""), QStringLiteral("1000")),
            // The over-temperature limit below the diode's temperature.
            step(QStringLiteral("write"), QStringLiteral("REG 0504,0960")),
            until(QStringLiteral("SAFE:ALAR?"), QStringLiteral("1")),
            until(QStringLiteral("LAS?"), QStringLiteral("0")),
            step(QStringLiteral("query"), QStringLiteral("SAFE:ALAR:LIST?")),
            step(QStringLiteral("query"), QStringLiteral("SAFE:PERM?")),
            step(QStringLiteral("write"), QStringLiteral("REG 0700,0008")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
            // Gone and seen: no alarm counts any more.
            step(QStringLiteral("write"), QStringLiteral("REG 0504,1388")),
            until(QStringLiteral("REG? 0701"), QStringLiteral("0000")),
            step(QStringLiteral("query"), QStringLiteral("SAFE:ALAR?")),
            step(QStringLiteral("write"), QStringLiteral("SAFE:ACK")),
            step(QStringLiteral("query"), QStringLiteral("SAFE:ALAR?")),
            step(QStringLiteral("query"), QStringLiteral("SAFE:ALAR:LIST?")),
            step(QStringLiteral("query"), QStringLiteral("SYST:ERR?")),
        };
        QJsonArray results;
        QString error;
        QVERIFY2(run.runLabClient(steps, &results, &error), qPrintable(error));

        QCOMPARE(results.at(0).toString(), QStringLiteral("0"));
        // The diode's temperature has a little noise.
        const QRegularExpression refusal(QStringLiteral(
            "^-221,\"Settings conflict;laser on refused: TEC temperature 2[45]\\.\\d\\d degC is [45]\\.\\d\\d from "
            "its set-point 30\\.00 \\(\\+/-0\\.50\\)\"$"));
        QVERIFY2(refusal.match(results.at(2).toString()).hasMatch(), qPrintable(results.at(2).toString()));
        QCOMPARE(results.at(3).toString(), QStringLiteral("0"));
        QCOMPARE(results.at(4).toString(), QStringLiteral("\"\""));
        QCOMPARE(results.at(6).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(8).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(10).toString(), QStringLiteral("1000"));
        QCOMPARE(results.at(14).toString(), QStringLiteral("\"Overheat is lit\""));
        QCOMPARE(results.at(15).toString(), QStringLiteral("0"));
        QCOMPARE(results.at(17).toString(),
                 QStringLiteral("-221,\"Settings conflict;laser on refused: the trip \"\"Overheat is lit\"\" still holds\""));
        // Cleared but not yet seen: it still counts.
        QCOMPARE(results.at(20).toString(), QStringLiteral("1"));
        QCOMPARE(results.at(22).toString(), QStringLiteral("0"));
        QCOMPARE(results.at(23).toString(), QStringLiteral("\"\""));
        QCOMPARE(results.at(24).toString(), QStringLiteral("0,\"No error\""));

        const QStringList requests = run.traceRequests();
        const QStringList replies = run.traceReplies();
        // The laser went on once, after the permit; the refused ones never
        // reached the board.
        QCOMPARE(requests.count(QStringLiteral("P0700 0008")), 1);
        // The current in steps of 200 mA/s × the step time at most, the
        // last exactly 1000 mA. The board takes a step between reading it
        // and answering it: a step's time runs from the answer to the one
        // before (reply i answers request i).
        const QList<double> times = run.traceTimes();
        const QList<double> answered = run.replyTimes();
        int previous = 5000;
        double previousTime = -1;
        int steps300 = 0;
        for (int i = 0; i < requests.size(); ++i) {
            if (!requests.at(i).startsWith(QLatin1String("P0300 ")))
                continue;
            const int raw = int(requests.at(i).mid(6, 4).toUInt(nullptr, 16));
            if (previousTime >= 0) {
                const double rate = std::abs(raw - previous) / 10.0 / (times.at(i) - previousTime);
                QVERIFY2(rate <= 200.0 * (1 + 1e-6), qPrintable(QStringLiteral("%1 mA/s before %2").arg(rate).arg(requests.at(i))));
            }
            QVERIFY2(i < answered.size(), qPrintable(QStringLiteral("%1 unanswered").arg(requests.at(i))));
            previous = raw;
            previousTime = answered.at(i);
            ++steps300;
        }
        QVERIFY(steps300 > 1);
        QCOMPARE(previous, 10000);
        // The off command right after the reply that said over-temperature.
        const int off = requests.indexOf(QStringLiteral("P0700 0010"));
        QVERIFY(off > 0);
        QCOMPARE(requests.at(off - 1), QStringLiteral("J0701"));
        QVERIFY2((replies.at(off - 1).mid(6, 4).toUInt(nullptr, 16) & 0x0002) != 0, qPrintable(replies.at(off - 1)));
        QCOMPARE(requests.count(QStringLiteral("P0700 0010")), 1);

        // The operator is told: the log, and standard error when headless.
        const QString tripLine = QStringLiteral("Trip: Overheat is lit. The laser is switched off.");
        QTRY_VERIFY_WITH_TIMEOUT(run.logTexts().contains(tripLine), longWait);
        QVERIFY(!run.logTexts()
                     .filter(QRegularExpression(QStringLiteral("^Laser on refused: TEC temperature 2[45]\\.\\d\\d \u00b0C "
                                                               "is [45]\\.\\d\\d from its set-point 30\\.00 "
                                                               "\\(\u00b10\\.50\\)\\.$")))
                     .isEmpty());
        if (headless)
            QTRY_VERIFY2_WITH_TIMEOUT(QString::fromLocal8Bit(run.panelErrors()).contains(tripLine),
                                      run.panelErrors().constData(), longWait);
    }
};

QTEST_GUILESS_MAIN(tst_Safety)
#include "tst_safety.moc"
