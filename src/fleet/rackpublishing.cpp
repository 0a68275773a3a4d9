/*
 * Publishes a rack's boards over MQTT, as metrics over HTTP, or both. configure() merges stored
 * settings with the command line's and must come before start(), which creates one feed or
 * publisher per station from the result. closeAndWait() ends the MQTT side in order while still
 * running events, then stops the metrics endpoint.
 */
#include "fleet/rackpublishing.h"

#include "automation/automationoptions.h"
#include "fleet/boardmetrics.h"
#include "fleet/boardpublisher.h"
#include "fleet/fleetmetrics.h"
#include "fleet/metricsendpoint.h"
#include "settings/appsettings.h"
#include "station/rack.h"
#include "station/station.h"

#include <QEventLoop>
#include <QTimer>

RackPublishing::RackPublishing(Rack *rack, QObject *parent)
    : QObject(parent)
    , rack(rack)
{
}

RackPublishing::~RackPublishing()
{
    // The endpoint's threads read the metrics: they go first.
    metricsEndpoint.reset();
    // The publishers belong to the stations; what is left of them goes now,
    // before the metrics they feed.
    qDeleteAll(metricsFeeds);
    metricsFeeds.clear();
}

bool RackPublishing::configure(const AutomationOptions &options, QString *error)
{
    const QSettings &store = rack->settings()->store();
    storeFile = store.fileName();
    MqttSettings::Read stored = MqttSettings::read(store);
    mqtt = stored.options;
    // A broker given without a port keeps the stored one, since parseBroker() then leaves
    // mqtt.port alone.
    if (!options.mqttBroker.isEmpty()
        && !MqttSettings::parseBroker(options.mqttBroker, &mqtt.host, &mqtt.port, error))
        return false;
    if (!options.mqttPrefix.isEmpty())
        mqtt.prefix = options.mqttPrefix;
    if (!options.stationName.isEmpty())
        mqtt.station = options.stationName;
    // Filled in even with MQTT off, because start() labels the metrics with the station too.
    if (mqtt.station.isEmpty())
        mqtt.station = MqttSettings::defaultStation();
    mqttOn = !mqtt.host.isEmpty();
    if (mqttOn) {
        // Looked at only with a broker set, so a bad stored port does not stop a run that
        // publishes no MQTT.
        if (!stored.error.isEmpty()) {
            *error = stored.error;
            return false;
        }
        const QString problem = MqttSettings::problem(mqtt);
        if (!problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }
    metricsAt = MetricsSettings::endpoint(store, options.metrics);
    if (!metricsAt.error.isEmpty()) {
        *error = metricsAt.error;
        return false;
    }
    return true;
}

QStringList RackPublishing::warnings() const
{
    return mqttOn ? MqttSettings::warnings(mqtt, storeFile) : QStringList();
}

bool RackPublishing::start(QString *error)
{
    if (metricsAt.enabled) {
        fleetMetrics = std::make_unique<FleetMetrics>(mqtt.station);
        for (Station *station : rack->stations())
            metricsFeeds << new BoardMetrics(station, fleetMetrics.get(), station->name());
        // The endpoint starts after the feeds exist, and keeps reading *fleetMetrics, which must
        // therefore outlive it.
        metricsEndpoint = std::make_unique<MetricsEndpoint>();
        if (!metricsEndpoint->start(metricsAt.address, metricsAt.port, *fleetMetrics)) {
            *error = metricsEndpoint->errorString();
            return false;
        }
        rack->writeToLog(QStringLiteral("Metrics served on ") + metricsUrl());
    }
    if (mqttOn) {
        for (Station *station : rack->stations()) {
            auto *publisher = new BoardPublisher(station, mqtt, station->name());
            // Listed before it starts, so closeAndWait() reaches it even when start() fails.
            boardPublishers << publisher;
            if (!publisher->start()) {
                *error = publisher->client()->lastError();
                return false;
            }
        }
    }
    return true;
}

QString RackPublishing::metricsUrl() const
{
    if (!metricsEndpoint || !metricsEndpoint->isListening())
        return QString();
    const QHostAddress address = metricsEndpoint->address();
    // Brackets keep an IPv6 address's colons apart from the port's.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return QStringLiteral("http://%1:%2/metrics").arg(host).arg(metricsEndpoint->port());
}

void RackPublishing::closeAndWait()
{
    QEventLoop loop;
    int open = 0;
    for (BoardPublisher *publisher : qAsConst(boardPublishers)) {
        ++open;
        // Connected before close(), so a closed() emitted during that call is counted. With the
        // loop as context, the connection ends with it, and a late closed() cannot touch the
        // locals.
        connect(publisher, &BoardPublisher::closed, &loop, [&open, &loop] {
            if (--open == 0)
                loop.quit();
        });
        publisher->close();
    }
    // Zero means each publisher closed within its close() call, or there was none; exec() would
    // then wait for nothing until the timer. Otherwise closeWait bounds the wait for all boards
    // together.
    if (open > 0) {
        QTimer::singleShot(closeWait, &loop, &QEventLoop::quit);
        loop.exec();
    }
    metricsEndpoint.reset();
}
