#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

namespace TestSupport {

// One reading of a metrics page as Prometheus' own tools read it: fetched
// over HTTP and parsed by prometheus_client's text parser
// (tests/fleet/scrapemetrics.py).
struct MetricsScrape
{
    struct Sample
    {
        QString name;
        QVariantMap labels;
        QVariant value; // a number, or "NaN"
    };

    QString error; // the scraper failed: its message
    int status = 0;
    QString contentType;
    QVariantMap families; // name -> type
    QList<Sample> samples;

    // One line of the scraper's output.
    static MetricsScrape fromLine(const QByteArray &line);

    // The one sample of that name whose labels include these; value() of a
    // default Sample is invalid when there is none or more than one.
    Sample find(const QString &name, const QVariantMap &labels) const;
    int count(const QString &name) const;
};

// Runs the scraper without holding up the event loop; every scrape, or one
// with the error when the scraper failed.
QList<MetricsScrape> scrapeMetrics(const QString &url, int times = 1);
QVariantMap metricLabels(std::initializer_list<std::pair<const char *, QString>> pairs);
// Whether prometheus_client can be imported: empty, or what is missing.
QString metricsParserMissing();

} // namespace TestSupport
