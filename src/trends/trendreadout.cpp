/*
 * Keeps the pointer's time and turns it into text on request. The viewport finds the sample for a
 * time, and the history supplies that sample's time and values, converted to the temperature unit
 * shown. Because only the time is stored, the same pointer can read a different sample after the
 * view has moved or new data has come.
 */
#include "trends/trendreadout.h"

#include "config/units.h"
#include "controls/theme.h"
#include "recording/trendhistory.h"
#include "recording/trendviewport.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>

void TrendReadout::pointerAt(qint64 time)
{
    inside = true;
    at = time;
}

void TrendReadout::pointerLeft()
{
    // The last time stays in at, so pointerTime() means something only while hasPointer() is true.
    inside = false;
}

qint64 TrendReadout::sample(const TrendHistory &history, const TrendViewport &viewport) const
{
    return inside ? viewport.sampleAt(history, at) : -1;
}

QString TrendReadout::label(const TrendHistory &history, const TrendViewport &viewport) const
{
    const qint64 under = sample(history, viewport);
    // The sample's own time is shown, not the pointer's, so that it belongs to the values in the
    // table.
    if (under >= 0)
        return labelText(timeText(history.times()[under]));
    return inside ? labelText(timeText(at)) : QString();
}

QString TrendReadout::labelText(const QString &time)
{
    return tr("At the pointer: %1").arg(time);
}

QString TrendReadout::textAt(const TrendHistory &history, const TrendViewport &viewport, qint64 time,
                             const QVector<bool> &shown, const QString &temperatureSymbol)
{
    const qint64 sample = viewport.sampleAt(history, time);
    if (sample < 0)
        return timeText(time);
    QStringList parts{timeText(history.times()[sample])};
    // Stops at the shorter of the two, should the flags and the history differ in length.
    for (int trace = 0; trace < shown.size() && trace < history.traceCount(); ++trace) {
        if (!shown.at(trace))
            continue;
        const TrendHistory::Trace &t = history.traces().at(trace);
        parts << t.name + QStringLiteral(": ") + valueText(history, trace, sample, temperatureSymbol) + QLatin1Char(' ')
                     + Units::shownUnit(t.unit, t.temperature, temperatureSymbol);
    }
    return parts.join(QStringLiteral("   "));
}

QString TrendReadout::valueText(const TrendHistory &history, int trace, qint64 sample, const QString &temperatureSymbol)
{
    // The sample is used unchecked as an index: callers must first rule out -1. NaN marks a break.
    const double value = history.values(trace)[sample];
    if (std::isnan(value))
        return QStringLiteral("–");
    const TrendHistory::Trace &t = history.traces().at(trace);
    const TemperatureScale scale = Units::scaleOf(temperatureSymbol);
    // Value and decimals are converted with the same scale, so the precision suits the unit shown.
    return systemLocale.toString(Units::shown(value, t.temperature, scale), 'f',
                                 Units::shownDecimals(t.decimals, t.temperature, scale));
}

QString TrendReadout::timeText(qint64 ms)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("HH:mm:ss.zzz"));
}
