/*
 * Keeps the boards' gauges and counters in a prometheus-cpp registry and writes them out as text.
 * The setters and counting methods go through Private::board, which adds a board's link and
 * counter series at its first use; parameter and alarm series are added when their first value
 * comes. The pointers kept for each board belong to the families in the registry, so a series
 * leaves its family before its pointer is forgotten. page serializes the registry on demand, and
 * collectable hands it out for others to read.
 */
#include "fleet/fleetmetrics.h"

#include <QHash>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <sstream>
#include <string>

namespace {

// The result is UTF-8, the encoding Prometheus expects in label values.
std::string text(const QString &string)
{
    return string.toStdString();
}

const char *kindName(FleetMetrics::Kind kind)
{
    return kind == FleetMetrics::Kind::Set ? "set" : "measured";
}

} // namespace

struct FleetMetrics::Private
{
    struct Parameter
    {
        QString unit;
        // Owned by the family. Null marks an entry without a series: just made by the lookup, or
        // just dropped for a change of unit.
        prometheus::Gauge *gauge = nullptr;
    };
    struct Board
    {
        prometheus::Gauge *linkUp = nullptr;
        prometheus::Counter *exchanges = nullptr;
        prometheus::Counter *timeouts = nullptr;
        prometheus::Counter *errorReplies = nullptr;
        QHash<QString, Parameter> parameters; // by kind name + '\n' + parameter
        QHash<QString, prometheus::Gauge *> alarms;
    };

    explicit Private(const QString &station)
        : station(station)
        , registry(std::make_shared<prometheus::Registry>())
        , parameter(prometheus::BuildGauge()
                        .Name("lumatic_parameter")
                        .Help("A parameter's last value read from the board, set-point or measured, in its unit "
                              "(temperatures in degC)")
                        .Labels({{"station", text(station)}})
                        .Register(*registry))
        , linkUp(prometheus::BuildGauge()
                     .Name("lumatic_link_up")
                     .Help("1 while the link to the board is up, else 0")
                     .Labels({{"station", text(station)}})
                     .Register(*registry))
        , exchanges(prometheus::BuildCounter()
                        .Name("lumatic_exchanges_total")
                        .Help("Requests the board answered")
                        .Labels({{"station", text(station)}})
                        .Register(*registry))
        , timeouts(prometheus::BuildCounter()
                       .Name("lumatic_timeouts_total")
                       .Help("Requests the board did not answer within the reply time-out")
                       .Labels({{"station", text(station)}})
                       .Register(*registry))
        , errorReplies(prometheus::BuildCounter()
                           .Name("lumatic_error_replies_total")
                           .Help("Replies of the board beginning with E")
                           .Labels({{"station", text(station)}})
                           .Register(*registry))
        , alarmActive(prometheus::BuildGauge()
                          .Name("lumatic_alarm_active")
                          .Help("1 while the alarm is active, else 0")
                          .Labels({{"station", text(station)}})
                          .Register(*registry))
    {
    }

    // Finds the board's entry or makes one with its counters at 0. The reference points into the
    // hash, where a later insertion or removal may invalidate it, so it is for use at once and not
    // for keeping.
    Board &board(const QString &name)
    {
        auto found = boards.find(name);
        if (found != boards.end())
            return *found;
        // Only the board is named here, because the station is already a constant label of each
        // family.
        const prometheus::Labels labels{{"board", text(name)}};
        Board series;
        series.linkUp = &linkUp.Add(labels);
        series.exchanges = &exchanges.Add(labels);
        series.timeouts = &timeouts.Add(labels);
        series.errorReplies = &errorReplies.Add(labels);
        return *boards.insert(name, series);
    }

    QString station;
    // Declared before the families, because members are initialized in this order and each family
    // is registered in it. The references below stay valid only while this registry lives.
    std::shared_ptr<prometheus::Registry> registry;
    prometheus::Family<prometheus::Gauge> &parameter;
    prometheus::Family<prometheus::Gauge> &linkUp;
    prometheus::Family<prometheus::Counter> &exchanges;
    prometheus::Family<prometheus::Counter> &timeouts;
    prometheus::Family<prometheus::Counter> &errorReplies;
    prometheus::Family<prometheus::Gauge> &alarmActive;
    QHash<QString, Board> boards;
};

FleetMetrics::FleetMetrics(const QString &station)
    : d(std::make_unique<Private>(station))
{
}

FleetMetrics::~FleetMetrics() = default;

QString FleetMetrics::station() const
{
    return d->station;
}

void FleetMetrics::setParameter(const QString &board, const QString &parameter, Kind kind, const QString &unit,
                                double value)
{
    Private::Board &series = d->board(board);
    // The set-point and the measured value of one parameter are two series, so the kind is part of
    // the key. Neither kind name holds a line feed, so two different pairs cannot give the same
    // key.
    const QString key = QLatin1String(kindName(kind)) + QLatin1Char('\n') + parameter;
    Private::Parameter &entry = series.parameters[key];
    // The unit is a label, and a series' labels are fixed once it is added, so a new unit needs a
    // new series. When a parameter goes from mA to A, the gauge labelled mA leaves the page and
    // one labelled A takes its place.
    if (entry.gauge && entry.unit != unit) {
        d->parameter.Remove(entry.gauge);
        entry.gauge = nullptr;
    }
    if (!entry.gauge) {
        entry.unit = unit;
        entry.gauge = &d->parameter.Add({{"board", text(board)},
                                         {"parameter", text(parameter)},
                                         {"kind", kindName(kind)},
                                         {"unit", text(unit)}});
    }
    entry.gauge->Set(value);
}

void FleetMetrics::setLinkUp(const QString &board, bool up)
{
    d->board(board).linkUp->Set(up ? 1.0 : 0.0);
}

void FleetMetrics::countExchange(const QString &board)
{
    d->board(board).exchanges->Increment();
}

void FleetMetrics::countTimeout(const QString &board)
{
    d->board(board).timeouts->Increment();
}

void FleetMetrics::countErrorReply(const QString &board)
{
    d->board(board).errorReplies->Increment();
}

void FleetMetrics::setAlarmActive(const QString &board, const QString &alarm, bool active)
{
    Private::Board &series = d->board(board);
    // A reference to the slot in the hash: a new alarm gets a null one, and the assignment below
    // keeps the gauge for later calls. An alarm first reported as inactive gets its series too, at
    // 0.
    prometheus::Gauge *&gauge = series.alarms[alarm];
    if (!gauge)
        gauge = &d->alarmActive.Add({{"board", text(board)}, {"alarm", text(alarm)}});
    gauge->Set(active ? 1.0 : 0.0);
}

void FleetMetrics::removeBoard(const QString &board)
{
    // Not looked up through board(), which would create the series of an unknown name.
    const auto found = d->boards.constFind(board);
    if (found == d->boards.constEnd())
        return;
    // Remove destroys the metric, so the entry's pointers are dead after these calls and the entry
    // itself goes last. If the board reports again, its counters start anew from 0.
    d->linkUp.Remove(found->linkUp);
    d->exchanges.Remove(found->exchanges);
    d->timeouts.Remove(found->timeouts);
    d->errorReplies.Remove(found->errorReplies);
    for (const Private::Parameter &entry : found->parameters)
        d->parameter.Remove(entry.gauge);
    for (prometheus::Gauge *gauge : found->alarms)
        d->alarmActive.Remove(gauge);
    d->boards.erase(found);
}

QStringList FleetMetrics::boards() const
{
    // QHash keeps no order of its own; sorting gives the same list for the same boards.
    QStringList names = d->boards.keys();
    names.sort();
    return names;
}

QByteArray FleetMetrics::page() const
{
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, d->registry->Collect());
    const std::string serialized = out.str();
    // Copies the bytes, so the page outlives the local string.
    return QByteArray(serialized.data(), static_cast<int>(serialized.size()));
}

std::weak_ptr<prometheus::Collectable> FleetMetrics::collectable() const
{
    // Only a weak pointer leaves, so the registry goes with this object; a reader that has locked
    // it keeps it alive until it is done.
    return d->registry;
}

QString FleetMetrics::unitLabel(const QString &descriptionUnit, bool isTemperature)
{
    // For a temperature the description's unit is ignored. Otherwise the spaces around it go,
    // since setParameter compares units exactly and would take "mA " and "mA" for two units.
    return isTemperature ? QStringLiteral("degC") : descriptionUnit.trimmed();
}
