/*
 * Checks the stored pause, baud rate and stop bits, keeping no state between calls. Each check
 * reads the stored value as text, settles on a number the link can use, and words a console report
 * when the stored one can't be used as it stands. A missing value gets a default without a report.
 */
#include "link/linksettings.h"

#include "protocol/protocol.h"

#include <QtGlobal>

namespace LinkSettings {

namespace {
QString quoted(const QVariant &stored)
{
    return QLatin1Char('"') + Protocol::shownText(stored.toString()) + QLatin1Char('"');
}
} // namespace

Checked commandsDelay(const QVariant &stored, uint minMs, uint maxMs)
{
    const uint low = qMin(minMs, maxMs);
    const uint high = qMax(minMs, maxMs);
    // The default is clamped too: with a range of 200 to 1000 ms, 150 becomes 200.
    if (!stored.isValid())
        return Checked{qBound(low, defaultCommandsDelayMs, high), QString()};

    bool ok = false;
    const uint read = stored.toString().toUInt(&ok);
    // Text that is no number counts as 0 and so lands on the low end: "abc" with 50 to 1000 gives
    // 50, not the default 150.
    const uint used = qBound(low, ok ? read : 0u, high);
    if (ok && used == read)
        return Checked{used, QString()};
    const QString text = ok ? QStringLiteral("Commands pause from the settings, %1 ms, is outside %2 to %3 ms: %4 ms is used.")
                            : QStringLiteral("Commands pause from the settings, %1, is not a number of milliseconds "
                                             "from %2 to %3: %4 ms is used.");
    // One arg() call fills all the places in a single pass, so a "%2" inside the stored text is
    // left alone.
    return Checked{used, text.arg(ok ? stored.toString() : quoted(stored), QString::number(low), QString::number(high),
                                  QString::number(used))};
}

Checked baudRate(const QVariant &stored)
{
    if (!stored.isValid())
        return Checked{defaultBaudRate, QString()};
    bool ok = false;
    const qlonglong read = stored.toString().toLongLong(&ok);
    if (ok && read >= minBaudRate && read <= maxBaudRate)
        return Checked{read, QString()};
    return Checked{defaultBaudRate,
                   QStringLiteral("Baud rate from the settings, %1, is not a rate from %2 to %3 bps: %4 bps is used.")
                       .arg(quoted(stored), QString::number(minBaudRate), QString::number(maxBaudRate),
                            QString::number(defaultBaudRate))};
}

Checked stopBits(const QVariant &stored)
{
    if (!stored.isValid())
        return Checked{1, QString()};
    bool ok = false;
    const int read = stored.toString().toInt(&ok);
    if (ok && (read == 1 || read == 2))
        return Checked{read, QString()};
    // Unlike a missing value, an unusable one gives two stop bits: 0, 3 and "abc" all end here.
    return Checked{2, QStringLiteral("Stop bits from the settings, %1, are neither 1 nor 2: two stop bits are used.")
                          .arg(quoted(stored))};
}

} // namespace LinkSettings
