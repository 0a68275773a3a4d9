/*
 * Fills a TrendHistory from the passes and outages a PassMonitor reports. tracesOf() derives the
 * traces from the description, and passCompleted() then looks up the last reading of each trace
 * and appends them as one sample in the same order. The traces also decide what a newly loaded
 * description means: equal ones keep samples and markers, different ones discard both.
 */
#include "recording/trendfeed.h"

#include "config/command.h"
#include "recording/csvformat.h"
#include "recording/passmonitor.h"
#include "session/devicesession.h"

#include <cmath>
#include <limits>

TrendFeed::TrendFeed(DeviceSession *session, QObject *parent)
    : QObject(parent)
    , session(session)
    , monitor(new PassMonitor(session, this))
{
    connect(monitor, &PassMonitor::passCompleted, this, &TrendFeed::passCompleted);
    connect(monitor, &PassMonitor::outage, this, &TrendFeed::outage);
    connect(session, &DeviceSession::descriptionLoaded, this, &TrendFeed::descriptionLoaded);
    // A description loaded before the feed was made sends no signal to it, so its traces are taken
    // here.
    if (session->isConfigLoaded())
        samples.reset(tracesOf(session->description()));
}

const TrendHistory &TrendFeed::history() const
{
    return samples;
}

// Changes made through this reference emit none of the feed's signals.
TrendHistory &TrendFeed::history()
{
    return samples;
}

QVector<TrendHistory::Trace> TrendFeed::tracesOf(const device_t &device)
{
    QVector<TrendHistory::Trace> traces;
    const auto add = [&](const Command *command) {
        if (!command)
            return;
        const QString code = command->getCode();
        // A register used by several parameters gets one trace, at its first place.
        for (const TrendHistory::Trace &trace : qAsConst(traces)) {
            if (trace.code == code)
                return;
        }
        // Temperatures are kept in °C; the view adds the symbol it shows.
        const QString unit = command->descriptionUnit();
        // One decimal per power of ten of the divider, as the panel.
        const double digits = std::log10(command->getDivider());
        // A divider of 100 gives log10 = 2 and two decimals, and 1 gives none. A divider of 0
        // gives minus infinity, which is not finite and falls back to none; one below 1 has a
        // negative logarithm, raised to 0.
        const int decimals = std::isfinite(digits) ? qMax(0, roundHalfUp(digits)) : 0;
        traces.append(TrendHistory::Trace{code, CsvFormat::registerTitle(device, code), unit, command->isTemperature(),
                                          decimals});
    };
    for (const parameter_t &parameter : device.parameters) {
        add(parameter.value);
        add(parameter.real);
    }
    return traces;
}

void TrendFeed::descriptionLoaded()
{
    const QVector<TrendHistory::Trace> traces = tracesOf(session->description());
    if (traces == samples.traces())
        return;
    samples.reset(traces);
    emit tracesChanged();
    if (!markerList.isEmpty()) {
        markerList.clear();
        emit markersChanged();
    }
}

void TrendFeed::addMarker(qint64 timeMs, const QString &text)
{
    markerList.append(Marker{timeMs, text});
    // Markers are appended as they come, so the front holds those added first: the 1001st pushes
    // out one.
    if (markerList.size() > maxMarkers)
        markerList.remove(0, markerList.size() - maxMarkers);
    emit markersChanged();
}

void TrendFeed::passCompleted(const QDateTime &time)
{
    if (!session || samples.traceCount() == 0)
        return;
    QVector<float> values;
    values.reserve(samples.traceCount());
    for (const TrendHistory::Trace &trace : samples.traces()) {
        const Reading *reading = monitor->last(trace.code);
        // NaN keeps the place of a register without a reading, since values are matched to traces
        // by position.
        values << float(reading ? reading->value : std::numeric_limits<double>::quiet_NaN());
    }
    samples.append(time.toMSecsSinceEpoch(), values);
    emit samplesAdded();
}

void TrendFeed::outage(const QDateTime &time)
{
    // Outages repeat while the link is down, but one gap is enough to break the lines, and before
    // the first sample there is nothing to break.
    if (samples.isEmpty() || samples.endsWithGap())
        return;
    samples.appendGap(time.toMSecsSinceEpoch());
    emit samplesAdded();
}
