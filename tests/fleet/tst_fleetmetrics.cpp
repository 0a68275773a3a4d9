/*
 * Checks that figures put into a FleetMetrics come out of a MetricsEndpoint unchanged. The tests
 * fill the metrics, start an endpoint on a free loopback port, fetch its page through a Python
 * script and look samples up by name and labels. The endpoint reads the metrics object live, so
 * changes made after start() show on the next page and the object has to outlive the endpoint; it
 * is therefore declared first. Other tests cover refused paths, a port already in use and scrapes
 * during constant change.
 */
#include "fleet/fleetmetrics.h"
#include "fleet/metricsendpoint.h"
#include "metricsscrape.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <limits>

// The metrics as Prometheus reads them: the page fetched over HTTP from the
// endpoint and parsed by prometheus_client's text parser
// (tests/fleet/scrapemetrics.py).
using TestSupport::MetricsScrape;
using TestSupport::scrapeMetrics;
using TestSupport::metricLabels;

namespace {
using Scrape = MetricsScrape;
using Sample = MetricsScrape::Sample;
// Tests that fetch once take constFirst() of the result, then look at its error before anything
// else.
QList<Scrape> scrape(const QString &url, int times = 1)
{
    return scrapeMetrics(url, times);
}
// The parentheses of the call also let a braced list with commas stand inside QCOMPARE, which
// would otherwise take each comma as the end of an argument.
QVariantMap labels(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    return metricLabels(pairs);
}
} // namespace

class tst_FleetMetrics : public QObject
{
    Q_OBJECT

    QString url(const MetricsEndpoint &endpoint, const char *path = "/metrics") const
    {
        // The endpoint must be listening, since port() is 0 otherwise. The path is filled in last,
        // so a percent sign in it is not taken for a place marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(endpoint.port()).arg(QLatin1String(path));
    }

private slots:
    void initTestCase()
    {
        // Empty when the parser can be used, else the text to show. A failure here keeps Qt Test
        // from running the test functions, all of which would be judged without a parser.
        const QString missing = TestSupport::metricsParserMissing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // Every family, with its labels, values and types, as the parser reads them.
    void familiesAndLabels()
    {
        FleetMetrics metrics(QStringLiteral("rack7"));
        // unitLabel() brings a description's unit into one form: "(deg)" with true must come out
        // as degC, and further down " mA " with false as mA, without the blanks.
        metrics.setParameter(QStringLiteral("ttyUSB0"), QStringLiteral("TEC temperature"), FleetMetrics::Kind::Set,
                             FleetMetrics::unitLabel(QStringLiteral("(deg)"), true), 25.0);
        metrics.setParameter(QStringLiteral("ttyUSB0"), QStringLiteral("TEC temperature"), FleetMetrics::Kind::Measured,
                             QStringLiteral("degC"), 24.97);
        metrics.setParameter(QStringLiteral("ttyUSB0"), QStringLiteral("Laser current"), FleetMetrics::Kind::Measured,
                             FleetMetrics::unitLabel(QStringLiteral(" mA "), false), 1500);
        metrics.setLinkUp(QStringLiteral("ttyUSB0"), true);
        // Three exchanges, one time-out and two error replies: three different counts, so counters
        // mixed up with each other would show.
        for (int i = 0; i < 3; ++i)
            metrics.countExchange(QStringLiteral("ttyUSB0"));
        metrics.countTimeout(QStringLiteral("ttyUSB0"));
        metrics.countErrorReply(QStringLiteral("ttyUSB0"));
        metrics.countErrorReply(QStringLiteral("ttyUSB0"));
        metrics.setAlarmActive(QStringLiteral("ttyUSB0"), QStringLiteral("Overheat"), true);
        metrics.setAlarmActive(QStringLiteral("ttyUSB0"), QStringLiteral("board silent"), false);
        // This board gets nothing but its link state; the checks at the end look for the counters
        // it never touched.
        metrics.setLinkUp(QStringLiteral("left"), false);

        MetricsEndpoint endpoint;
        // Port 0 lets the system choose a free one, so test programs running side by side do not
        // collide; port() must then tell the real number.
        QVERIFY2(endpoint.start(QHostAddress(QHostAddress::LocalHost), 0, metrics), qPrintable(endpoint.errorString()));
        QVERIFY(endpoint.port() != 0);
        const Scrape page = scrape(url(endpoint)).constFirst();
        // Checked first: after a failed fetch the comparisons below would fail with less telling
        // messages.
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QCOMPARE(page.status, 200);
        // The start alone is compared, as parameters may follow the type.
        QVERIFY2(page.contentType.startsWith(QLatin1String("text/plain")), qPrintable(page.contentType));

        QCOMPARE(page.families.value(QStringLiteral("lumatic_parameter")).toString(), QStringLiteral("gauge"));
        QCOMPARE(page.families.value(QStringLiteral("lumatic_link_up")).toString(), QStringLiteral("gauge"));
        QCOMPARE(page.families.value(QStringLiteral("lumatic_alarm_active")).toString(), QStringLiteral("gauge"));
        // The parser names a counter's family without "_total".
        QCOMPARE(page.families.value(QStringLiteral("lumatic_exchanges")).toString(), QStringLiteral("counter"));
        QCOMPARE(page.families.value(QStringLiteral("lumatic_timeouts")).toString(), QStringLiteral("counter"));
        QCOMPARE(page.families.value(QStringLiteral("lumatic_error_replies")).toString(), QStringLiteral("counter"));

        const QString s = QStringLiteral("rack7");
        const QString b = QStringLiteral("ttyUSB0");
        // Looked up with all five labels; the size check after it makes sure that there is no
        // sixth.
        Sample sample = page.find(QStringLiteral("lumatic_parameter"),
                                  labels({{"station", s}, {"board", b}, {"parameter", QStringLiteral("TEC temperature")},
                                          {"kind", QStringLiteral("set")}, {"unit", QStringLiteral("degC")}}));
        QCOMPARE(sample.value.toDouble(), 25.0);
        QCOMPARE(sample.labels.size(), 5);
        // A lookup may name some of the labels. The kind is needed here because this parameter has
        // both a set and a measured series.
        sample = page.find(QStringLiteral("lumatic_parameter"),
                           labels({{"parameter", QStringLiteral("TEC temperature")}, {"kind", QStringLiteral("measured")}}));
        QCOMPARE(sample.value.toDouble(), 24.97);
        // The parameter's name is enough, as this one has a single series.
        sample = page.find(QStringLiteral("lumatic_parameter"), labels({{"parameter", QStringLiteral("Laser current")}}));
        QCOMPARE(sample.labels.value(QStringLiteral("unit")).toString(), QStringLiteral("mA"));
        QCOMPARE(sample.value.toDouble(), 1500.0);

        QCOMPARE(page.find(QStringLiteral("lumatic_link_up"), labels({{"station", s}, {"board", b}})).value.toDouble(), 1.0);
        QCOMPARE(page.find(QStringLiteral("lumatic_exchanges_total"), labels({{"station", s}, {"board", b}})).value.toDouble(), 3.0);
        QCOMPARE(page.find(QStringLiteral("lumatic_timeouts_total"), labels({{"board", b}})).value.toDouble(), 1.0);
        QCOMPARE(page.find(QStringLiteral("lumatic_error_replies_total"), labels({{"board", b}})).value.toDouble(), 2.0);
        QCOMPARE(page.find(QStringLiteral("lumatic_alarm_active"),
                           labels({{"station", s}, {"board", b}, {"alarm", QStringLiteral("Overheat")}}))
                     .value.toDouble(),
                 1.0);
        // An alarm that is not active stays on the page with 0 instead of vanishing, so a reader
        // can tell it from an alarm never reported.
        QCOMPARE(page.find(QStringLiteral("lumatic_alarm_active"), labels({{"alarm", QStringLiteral("board silent")}}))
                     .value.toDouble(),
                 0.0);

        // A board's link and counters are there from its first figure, at 0.
        const QString left = QStringLiteral("left");
        QCOMPARE(page.find(QStringLiteral("lumatic_link_up"), labels({{"board", left}})).value.toDouble(), 0.0);
        QCOMPARE(page.find(QStringLiteral("lumatic_exchanges_total"), labels({{"board", left}})).value.toDouble(), 0.0);
        QCOMPARE(page.find(QStringLiteral("lumatic_timeouts_total"), labels({{"board", left}})).value.toDouble(), 0.0);
        QCOMPARE(page.find(QStringLiteral("lumatic_error_replies_total"), labels({{"board", left}})).value.toDouble(), 0.0);

        // Every series carries the station.
        for (const Sample &each : page.samples) {
            // Tests the prefix first, as the page may hold series that do not come from
            // FleetMetrics.
            if (each.name.startsWith(QLatin1String("lumatic_")))
                QCOMPARE(each.labels.value(QStringLiteral("station")).toString(), s);
        }
    }

    // A board that goes takes all of its series; a parameter whose unit
    // changes keeps one series; the other boards stay.
    void boardsComeAndGo()
    {
        FleetMetrics metrics(QStringLiteral("rack7"));
        for (const QString &board : {QStringLiteral("a"), QStringLiteral("b")}) {
            metrics.setParameter(board, QStringLiteral("Current"), FleetMetrics::Kind::Measured, QStringLiteral("mA"), 10);
            metrics.setAlarmActive(board, QStringLiteral("Overheat"), true);
            metrics.countExchange(board);
        }
        // The unit is a label, so 10 mA and 0.5 A would be two series of the same parameter if the
        // old one were not taken away; the count of 1 below checks that.
        metrics.setParameter(QStringLiteral("b"), QStringLiteral("Current"), FleetMetrics::Kind::Measured, QStringLiteral("A"), 0.5);
        metrics.removeBoard(QStringLiteral("a"));
        // Removing an unknown board must change nothing.
        metrics.removeBoard(QStringLiteral("never there"));
        QCOMPARE(metrics.boards(), QStringList{QStringLiteral("b")});

        MetricsEndpoint endpoint;
        QVERIFY2(endpoint.start(QHostAddress(QHostAddress::LocalHost), 0, metrics), qPrintable(endpoint.errorString()));
        const Scrape page = scrape(url(endpoint)).constFirst();
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        // A sample without a board label reads as an empty string here and passes.
        for (const Sample &sample : page.samples)
            QVERIFY2(sample.labels.value(QStringLiteral("board")).toString() != QLatin1String("a"), qPrintable(sample.name));
        QCOMPARE(page.count(QStringLiteral("lumatic_parameter")), 1);
        const Sample current = page.find(QStringLiteral("lumatic_parameter"), labels({{"board", QStringLiteral("b")}}));
        QCOMPARE(current.labels.value(QStringLiteral("unit")).toString(), QStringLiteral("A"));
        QCOMPARE(current.value.toDouble(), 0.5);
        QCOMPARE(page.count(QStringLiteral("lumatic_alarm_active")), 1);
        QCOMPARE(page.count(QStringLiteral("lumatic_exchanges_total")), 1);
        QCOMPARE(page.count(QStringLiteral("lumatic_link_up")), 1);
    }

    // Names from descriptions and the command line may hold anything a
    // label value can: they come back as they were. A value that is no
    // number is NaN on the page.
    void labelValuesRoundTrip()
    {
        // Holds a quote, a backslash and a line feed, the characters the text format has to escape
        // in a label value.
        const QString board = QStringLiteral("bench \"A\" \\ left\nrow");
        // Letters beyond ASCII, and a comma and braces, which delimit labels outside the quotes
        // but are plain text within them.
        const QString parameter = QStringLiteral("Temp\u00e9rature, \u00b0C {1}");
        FleetMetrics metrics(QStringLiteral("st=\"1\""));
        metrics.setParameter(board, parameter, FleetMetrics::Kind::Measured, QStringLiteral("degC"),
                             std::numeric_limits<double>::quiet_NaN());
        MetricsEndpoint endpoint;
        QVERIFY2(endpoint.start(QHostAddress(QHostAddress::LocalHost), 0, metrics), qPrintable(endpoint.errorString()));
        const Scrape page = scrape(url(endpoint)).constFirst();
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        const Sample sample = page.find(QStringLiteral("lumatic_parameter"),
                                        labels({{"station", QStringLiteral("st=\"1\"")}, {"board", board}, {"parameter", parameter}}));
        // Compared as text, since as a number NaN does not equal itself.
        QCOMPARE(sample.value.toString(), QStringLiteral("NaN"));
        QCOMPARE(page.find(QStringLiteral("lumatic_link_up"), labels({{"board", board}})).value.toDouble(), 0.0);
    }

    // Only /metrics is served.
    void otherPathsAreNotServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << QStringLiteral("/");
        QTest::newRow("another page") << QStringLiteral("/status");
        QTest::newRow("a file by a dotted path") << QStringLiteral("/../../../../etc/passwd");
    }
    void otherPathsAreNotServed()
    {
        QFETCH(QString, path);
        FleetMetrics metrics(QStringLiteral("rack7"));
        MetricsEndpoint endpoint;
        QVERIFY2(endpoint.start(QHostAddress(QHostAddress::LocalHost), 0, metrics), qPrintable(endpoint.errorString()));
        // The temporary byte array lives until the whole expression is done, and url() has copied
        // the path by then.
        const Scrape page = scrape(url(endpoint, path.toLatin1().constData())).constFirst();
        // A 404 is an answer, not a failed fetch, so the error stays empty and the status tells
        // the refusal.
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QCOMPARE(page.status, 404);
    }

    // A port that is taken: said, nothing listens, and a later start works.
    void portInUse()
    {
        // Listens on a port of the system's choice and keeps it to the end of the test, so the
        // endpoint's attempt on that port has to fail.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        FleetMetrics metrics(QStringLiteral("rack7"));
        MetricsEndpoint endpoint;
        QVERIFY(!endpoint.start(QHostAddress(QHostAddress::LocalHost), taken.serverPort(), metrics));
        // The message must name address and port, so that an operator can see which one is taken.
        QVERIFY2(endpoint.errorString().contains(QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())),
                 qPrintable(endpoint.errorString()));
        QVERIFY(!endpoint.isListening());
        QCOMPARE(endpoint.port(), quint16(0));
        // The same object is used again: the failed start must leave nothing behind that hinders
        // this one.
        QVERIFY2(endpoint.start(QHostAddress(QHostAddress::LocalHost), 0, metrics), qPrintable(endpoint.errorString()));
        QVERIFY(endpoint.isListening());
        endpoint.stop();
        QVERIFY(!endpoint.isListening());
    }

    // The page is read on the endpoint's threads while boards come, count
    // and go on this one: every scrape is whole and parses.
    void scrapesWhileBoardsChange()
    {
        FleetMetrics metrics(QStringLiteral("rack7"));
        MetricsEndpoint endpoint;
        QVERIFY2(endpoint.start(QHostAddress(QHostAddress::LocalHost), 0, metrics), qPrintable(endpoint.errorString()));
        // Set after the start and never changed again. The changing boards are named b0 to b7, so
        // this series has to be 1 on every page, whatever happens around it.
        metrics.setLinkUp(QStringLiteral("steady"), true);

        // A process of its own does the fetching, which leaves this thread free to change the
        // metrics meanwhile.
        QProcess scraper;
        constexpr int scrapes = 100;
        scraper.start(QStringLiteral(LUMATIC_PYTHON), {TestSupport::sourceDir() + QStringLiteral("/tests/fleet/scrapemetrics.py"),
                                                       url(endpoint), QString::number(scrapes)});
        QVERIFY(scraper.waitForStarted());
        int round = 0;
        // The end of the process is noticed while events are handled, which the wait at the bottom
        // of the loop sees to.
        while (scraper.state() != QProcess::NotRunning) {
            // Goes round eight boards, while every third round removes the one four places on,
            // never the one just filled. Round 6 fills b6 and removes (6 + 4) % 8 = b2, filled in
            // round 2. As 3 and 8 share no factor, each board has its removal once in 24 rounds.
            const QString board = QStringLiteral("b%1").arg(round % 8);
            for (int p = 0; p < 20; ++p)
                metrics.setParameter(board, QStringLiteral("P%1").arg(p), FleetMetrics::Kind::Measured,
                                     QStringLiteral("mA"), round + p);
            metrics.countExchange(board);
            // Eight is even, so a board's number and its rounds are both odd or both even: b3 is
            // set active in rounds 3, 11 and 19, b2 inactive in 2, 10 and 18.
            metrics.setAlarmActive(board, QStringLiteral("Overheat"), round % 2);
            if (round % 3 == 0)
                metrics.removeBoard(QStringLiteral("b%1").arg((round + 4) % 8));
            ++round;
            // Paces the changes; the loop ends with the scraper.
            QTest::qWait(1);
        }
        QCOMPARE(scraper.exitCode(), 0);
        // The script prints one line per scrape; the line feed after the last one leaves an empty
        // piece, which the loop skips.
        const QList<QByteArray> lines = scraper.readAllStandardOutput().split('\n');
        int parsed = 0;
        for (const QByteArray &line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            const Scrape page = Scrape::fromLine(line);
            QCOMPARE(page.status, 200);
            QCOMPARE(page.find(QStringLiteral("lumatic_link_up"), labels({{"board", QStringLiteral("steady")}})).value.toDouble(), 1.0);
            ++parsed;
        }
        // Without this, a script that printed nothing would pass, as the loop above would have had
        // nothing to check.
        QCOMPARE(parsed, scrapes);
    }
};

QTEST_GUILESS_MAIN(tst_FleetMetrics)
#include "tst_fleetmetrics.moc"
