/*
 * Runs a Python script as a child process against a metrics URL and turns each line of JSON it
 * prints into a MetricsScrape that a test can query. scrapeMetrics starts the script, waits for it
 * and hands each non-blank line to fromLine; find and count then work on the samples held in
 * memory. A failed run comes back as a single element with error set, so look at error before
 * trusting an empty sample list. metricsParserMissing asks the same interpreter whether it can
 * import the parser.
 */
#include "metricsscrape.h"

#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <algorithm>

namespace TestSupport {

namespace {
// Limits a whole run of the script with all its fetches, not a single fetch.
constexpr int scrapeWaitMs = 60000;
} // namespace

// Does not report bad input: a line that is no JSON object gives status 0, empty lists and an
// empty error.
MetricsScrape MetricsScrape::fromLine(const QByteArray &line)
{
    MetricsScrape scrape;
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    scrape.status = object.value(QLatin1String("status")).toInt();
    scrape.contentType = object.value(QLatin1String("type")).toString();
    scrape.families = object.value(QLatin1String("families")).toObject().toVariantMap();
    const QJsonArray samples = object.value(QLatin1String("samples")).toArray();
    for (const QJsonValue &entry : samples) {
        const QJsonArray sample = entry.toArray();
        // Fields go by position: ["up", {"job": "a"}, 1] becomes name "up", labels job=a, value 1.
        // A missing third element leaves an invalid value.
        scrape.samples << MetricsScrape::Sample{sample.at(0).toString(), sample.at(1).toObject().toVariantMap(),
                                                sample.at(2).toVariant()};
    }
    return scrape;
}

MetricsScrape::Sample MetricsScrape::find(const QString &name, const QVariantMap &labels) const
{
    QList<Sample> found;
    for (const Sample &sample : samples) {
        if (sample.name != name)
            continue;
        bool matches = true;
        // Only the labels asked for are compared, so extra labels of the sample do not matter and
        // an empty map matches every sample of that name.
        for (auto it = labels.constBegin(); it != labels.constEnd(); ++it)
            matches = matches && sample.labels.value(it.key()) == it.value();
        if (matches)
            found << sample;
    }
    return found.size() == 1 ? found.first() : Sample();
}

int MetricsScrape::count(const QString &name) const
{
    return static_cast<int>(
        std::count_if(samples.begin(), samples.end(), [&](const Sample &sample) { return sample.name == name; }));
}

QList<MetricsScrape> scrapeMetrics(const QString &url, int times)
{
    QProcess scraper;
    scraper.start(QStringLiteral(LUMATIC_PYTHON),
                  {sourceDir() + QStringLiteral("/tests/fleet/scrapemetrics.py"), url, QString::number(times)});
    // qWaitFor keeps the event loop turning, so a server living in the test's own process can
    // answer the script; a blocking waitForFinished would starve it until the timeout.
    const bool ended = QTest::qWaitFor([&] { return scraper.state() == QProcess::NotRunning; }, scrapeWaitMs);
    QList<MetricsScrape> scrapes;
    if (!ended || scraper.exitStatus() != QProcess::NormalExit || scraper.exitCode() != 0) {
        // After a timeout the script is still running and must end before its error text is read;
        // after a plain failure this does nothing.
        scraper.kill();
        scraper.waitForFinished();
        MetricsScrape failed;
        failed.error = QString::fromLocal8Bit(scraper.readAllStandardError()).trimmed();
        if (failed.error.isEmpty())
            failed.error = QStringLiteral("the scraper did not finish");
        return {failed};
    }
    const QList<QByteArray> lines = scraper.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // The final newline leaves an empty last piece, which would otherwise count as a scrape
        // with status 0.
        if (!line.trimmed().isEmpty())
            scrapes << MetricsScrape::fromLine(line);
    }
    return scrapes;
}

QVariantMap metricLabels(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    QVariantMap map;
    for (const auto &pair : pairs)
        map.insert(QLatin1String(pair.first), pair.second);
    return map;
}

QString metricsParserMissing()
{
    QProcess probe;
    probe.start(QStringLiteral(LUMATIC_PYTHON), {QStringLiteral("-c"), QStringLiteral("import prometheus_client.parser")});
    // A failed import shows as a non-zero exit code; a failed start, a crash or a timeout gives
    // the same hint.
    if (probe.waitForFinished(scrapeWaitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return QString();
    return QStringLiteral("prometheus_client is missing: run scripts/setup --tests (python3-prometheus-client)");
}

} // namespace TestSupport
