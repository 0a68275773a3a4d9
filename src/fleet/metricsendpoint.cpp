/*
 * Starts and stops the HTTP server that the metrics are scraped from. start() ends a running
 * server first, builds the new one in a local variable and moves it into the member only when its
 * port is known, so a failed start leaves the endpoint stopped, with port 0 and a text in error.
 * The destructor goes through stop() as well.
 */
#include "fleet/metricsendpoint.h"

#include "fleet/fleetmetrics.h"

#include <prometheus/exposer.h>

#include <exception>
#include <string>
#include <vector>

MetricsEndpoint::MetricsEndpoint() = default;

MetricsEndpoint::~MetricsEndpoint()
{
    stop();
}

bool MetricsEndpoint::start(const QHostAddress &address, quint16 port, const FleetMetrics &metrics)
{
    stop();
    error.clear();
    // An IPv6 address has colons of its own, so it is bracketed: ::1 with port 9100 gives
    // [::1]:9100.
    const QString where = address.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[%1]:%2").arg(address.toString()).arg(port)
                              : QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    // prometheus-cpp says what went wrong by throwing; nothing else here does.
    try {
        auto started = std::make_unique<prometheus::Exposer>(std::vector<std::string>{
            "listening_ports", where.toStdString(), "num_threads", std::to_string(threads)});
        started->RegisterCollectable(metrics.collectable(), "/metrics");
        // For port 0 the system picks the port, so the real one is read back from the server.
        const std::vector<int> ports = started->GetListeningPorts();
        if (ports.empty() || ports.front() <= 0 || ports.front() > 65535) {
            error = QStringLiteral("the metrics endpoint on %1 found no port to listen on").arg(where);
            return false;
        }
        listenPort = static_cast<quint16>(ports.front());
        listenAddress = address;
        exposer = std::move(started);
    } catch (const std::exception &e) {
        error = QStringLiteral("cannot serve metrics on %1: %2").arg(where, QString::fromLocal8Bit(e.what()));
        // Debian's civetweb is built without IPv6.
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            error += QStringLiteral(" (the metrics endpoint listens on IPv4 addresses only)");
        return false;
    }
    return true;
}

void MetricsEndpoint::stop()
{
    // Joins the endpoint's threads; a scrape being answered ends first.
    exposer.reset();
    listenPort = 0;
    listenAddress.clear();
}
