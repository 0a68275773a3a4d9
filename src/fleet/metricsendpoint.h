#pragma once

#include <QHostAddress>
#include <QString>

#include <memory>

class FleetMetrics;

namespace prometheus {
class Exposer;
}

// GET /metrics over HTTP, in Prometheus' text exposition format, served by
// prometheus-cpp's endpoint (civetweb). Nothing else is served: any other
// path is 404.
//
// The endpoint answers on threads of its own (two), not on the event loop:
// a scrape, or a client that reads slowly, never holds up the boards. Those
// threads touch nothing of Qt's and nothing of ours; they only read the
// metrics' registry, which prometheus-cpp guards (see FleetMetrics). They
// are started by start() and joined by stop() and the destructor, so they
// never outlive the endpoint. civetweb ignores SIGPIPE for the whole
// process, as Qt's own sockets already have it.
class MetricsEndpoint
{
public:
    // How many scrapes can be answered at the same time.
    static constexpr int threads = 2;

    MetricsEndpoint();
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint &) = delete;
    MetricsEndpoint &operator=(const MetricsEndpoint &) = delete;

    // Listens on address:port (port 0: any free port; IPv4 only) and serves
    // the metrics' series. False, with errorString(), when it cannot listen.
    // metrics must outlive the endpoint or stop() (its series simply vanish
    // from the page otherwise).
    bool start(const QHostAddress &address, quint16 port, const FleetMetrics &metrics);
    // Waits for civetweb's threads to end: up to 2 s, the time its listening
    // thread sleeps between looks at the stop flag. So the endpoint is
    // stopped at exit or when its address changes, not in passing.
    void stop();
    bool isListening() const { return exposer != nullptr; }
    QHostAddress address() const { return listenAddress; }
    // The port listened on (the one found for port 0); 0 while not listening.
    quint16 port() const { return listenPort; }
    QString errorString() const { return error; }

private:
    std::unique_ptr<prometheus::Exposer> exposer;
    QHostAddress listenAddress;
    quint16 listenPort = 0;
    QString error;
};
