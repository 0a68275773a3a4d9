#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace prometheus {
class Collectable;
}

// The boards' figures for Prometheus, each series labelled with the station
// and the board:
//   lumatic_parameter{station,board,parameter,kind="set"|"measured",unit}
//   lumatic_link_up{station,board}               1 while the link is up
//   lumatic_exchanges_total{station,board}       requests answered
//   lumatic_timeouts_total{station,board}        requests not answered in time
//   lumatic_error_replies_total{station,board}   replies beginning with 'E'
//   lumatic_alarm_active{station,board,alarm}    1 while the alarm is active
// A board's link and counters appear with its first figure (at 0), so that a
// rate over them starts at the board's first exchange.
//
// Changed from the event loop's thread; read by the metrics endpoint's
// threads. Only prometheus-cpp's own objects are shared with them: its
// metrics are atomic and its families lock themselves, so a series removed
// here is never read half-gone there.
class FleetMetrics
{
public:
    enum class Kind { Set, Measured };

    explicit FleetMetrics(const QString &station);
    ~FleetMetrics();
    FleetMetrics(const FleetMetrics &) = delete;
    FleetMetrics &operator=(const FleetMetrics &) = delete;

    QString station() const;

    // A parameter's value in the unit the series says: the station passes
    // temperatures in degC whatever the panel shows (FleetMetrics::unitLabel).
    // A parameter whose unit changes (another model on the board) loses its
    // old series.
    void setParameter(const QString &board, const QString &parameter, Kind kind, const QString &unit, double value);
    void setLinkUp(const QString &board, bool up);
    void countExchange(const QString &board);
    void countTimeout(const QString &board);
    void countErrorReply(const QString &board);
    void setAlarmActive(const QString &board, const QString &alarm, bool active);
    // Every series of the board goes (it was unplugged for good, or renamed).
    void removeBoard(const QString &board);
    QStringList boards() const;

    // The page in the text exposition format, as the endpoint serves these
    // series (without the endpoint's own).
    QByteArray page() const;
    // What the endpoint collects from.
    std::weak_ptr<prometheus::Collectable> collectable() const;

    // A parameter's unit label: "degC" for a temperature (the description
    // gives temperatures in Celsius), else the description's unit.
    static QString unitLabel(const QString &descriptionUnit, bool isTemperature);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
