#pragma once

#include "fleet/metricssettings.h"
#include "fleet/mqttsettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

struct AutomationOptions;
class BoardMetrics;
class BoardPublisher;
class FleetMetrics;
class MetricsEndpoint;
class Rack;

// A headless run's boards published: each board's status, values and alarms
// to an MQTT broker through a connection of its own (BoardPublisher), and
// all boards' figures on one Prometheus endpoint (FleetMetrics,
// MetricsEndpoint, a BoardMetrics per board). Each is off unless asked for:
// MQTT by --mqtt or the setting "mqtt/host", the metrics by --metrics or
// "metrics/address". The topics and client ids carry the boards' names and
// the station's (--station, "mqtt/station", else the host name), which
// labels the metrics too.
class RackPublishing : public QObject
{
    Q_OBJECT
public:
    // How long closeAndWait() waits for the broker to take every OFFLINE.
    static constexpr std::chrono::milliseconds closeWait{6000};

    // The rack outlives this.
    explicit RackPublishing(Rack *rack, QObject *parent = nullptr);
    ~RackPublishing() override;

    // Reads the command line and the settings; false with the reason for
    // options that do not read (a broker that is no HOST[:PORT], a prefix
    // that cannot start a topic, a metrics address that is none).
    bool configure(const AutomationOptions &options, QString *error);
    // What the operator should hear about options that work: a password
    // that travels or is kept where others can read it.
    QStringList warnings() const;
    bool publishesMqtt() const { return mqttOn; }
    bool servesMetrics() const { return metricsAt.enabled; }
    const MqttOptions &mqttOptions() const { return mqtt; }

    // Makes the boards' publishers and starts them: the MQTT clients
    // connect from the event loop; the endpoint listens now. False with the
    // reason when it cannot.
    bool start(QString *error);
    // Every board's OFFLINE status, then goodbye, waiting (in an event loop
    // of its own) until the broker has them all or closeWait has passed;
    // then the endpoint stops.
    void closeAndWait();

    const QList<BoardPublisher *> &publishers() const { return boardPublishers; }
    const QList<BoardMetrics *> &boardMetrics() const { return metricsFeeds; }
    FleetMetrics *metrics() const { return fleetMetrics.get(); }
    // "http://127.0.0.1:9100/metrics" once the endpoint listens.
    QString metricsUrl() const;
    MetricsEndpoint *endpoint() const { return metricsEndpoint.get(); }

private:
    Rack *rack = nullptr;
    MqttOptions mqtt;
    bool mqttOn = false;
    QString storeFile;
    MetricsSettings::Endpoint metricsAt;
    QList<BoardPublisher *> boardPublishers;
    QList<BoardMetrics *> metricsFeeds;
    std::unique_ptr<FleetMetrics> fleetMetrics;
    std::unique_ptr<MetricsEndpoint> metricsEndpoint;
};
