#include "safety/permitwindow.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace {

qint64 windowMs(double seconds)
{
    return qint64(std::ceil(seconds * 1000.0));
}

} // namespace

PermitWindow::PermitWindow(const SafetyDescription::LaserPermit &permit, const QString &unit, int decimals)
    : permit(permit), unit(unit), decimals(std::max(0, decimals))
{
}

bool PermitWindow::withinTolerance(double measured, double setValue) const
{
    // Values are raw units over a divider: 24.6 - 25.1 is a hair more than
    // 0.5, which must still count as 0.5.
    const double noise = 1e-9 * std::max({1.0, std::abs(measured), std::abs(setValue)});
    return std::abs(measured - setValue) <= permit.tolerance + noise;
}

void PermitWindow::addReading(qint64 timeMs, double measured, double setValue)
{
    last = Reading{timeMs, measured, setValue};
    hasLast = true;
    if (!withinTolerance(measured, setValue)) {
        run.clear();
        return;
    }
    run.push_back(last);
    // Any later window starts at or after timeMs - window: a reading before
    // one that is already that old covers nothing more.
    const qint64 oldest = timeMs - windowMs(permit.seconds);
    while (run.size() >= 2 && run[1].time <= oldest)
        run.pop_front();
}

void PermitWindow::clear()
{
    hasLast = false;
    run.clear();
}

QString PermitWindow::valueText(double x) const
{
    return QString::number(x, 'f', decimals);
}

QString PermitWindow::secondsText(qint64 ms) const
{
    return QString::number(std::max<qint64>(0, ms) / 1000);
}

PermitWindow::Verdict PermitWindow::verdict(qint64 nowMs, qint64 passMs) const
{
    Verdict v;
    const QString &name = permit.param;
    if (!hasLast) {
        v.reason = QStringLiteral("%1: no reading yet").arg(name);
        return v;
    }
    // Without a timed pass nothing tells a fresh reading from an old one.
    if (passMs <= 0) {
        v.reason = QStringLiteral("%1: waiting for a first full polling pass").arg(name);
        return v;
    }
    const qint64 freshFor = 2 * passMs;
    if (nowMs - last.time > freshFor) {
        v.reason = QStringLiteral("%1: no reading for %2 s").arg(name, secondsText(nowMs - last.time));
        return v;
    }
    if (!withinTolerance(last.measured, last.setValue)) {
        const QString shownUnit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
        v.reason = QStringLiteral("%1 %2%3 is %4 from its set-point %5 (%6%7)")
                       .arg(name, valueText(last.measured), shownUnit,
                            valueText(std::abs(last.measured - last.setValue)), valueText(last.setValue),
                            QString(QChar(0x00B1)), valueText(permit.tolerance));
        return v;
    }

    // Back from the last reading through the run, as long as no two
    // readings are further apart than two passes: where that stretch begins
    // is as far back as the value is known to have stayed.
    const qint64 window = windowMs(permit.seconds);
    const qint64 windowStart = nowMs - window;
    qint64 stableSince = run.back().time;
    for (auto later = run.crbegin(), earlier = std::next(later);
         earlier != run.crend() && stableSince > windowStart; ++later, ++earlier) {
        if (later->time - earlier->time > freshFor)
            break;
        stableSince = earlier->time;
    }
    if (stableSince <= windowStart) {
        v.allowed = true;
        return v;
    }
    v.waitMs = stableSince - windowStart;
    v.reason = QStringLiteral("%1 stable for %2 s of %3 s")
                   .arg(name, secondsText(nowMs - stableSince), QString::number(permit.seconds));
    return v;
}
