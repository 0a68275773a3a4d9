/*
 * Turns the stored values of the serial line into one LineSettings, passing each through its
 * LinkSettings check and keeping the report beside the value in force.
 */
#include "link/linesettings.h"

LineSettings LineSettings::fromStored(const QString &portName, const QVariant &baudRate, const QVariant &stopBits,
                                      const QVariant &commandsDelay, uint minMs, uint maxMs)
{
    const LinkSettings::Checked rate = LinkSettings::baudRate(baudRate);
    const LinkSettings::Checked bits = LinkSettings::stopBits(stopBits);
    const LinkSettings::Checked pause = LinkSettings::commandsDelay(commandsDelay, minMs, maxMs);
    LineSettings line;
    line.portName = portName;
    // The check lets through nothing above maxBaudRate, 4000000, so narrowing from qint64 loses
    // nothing.
    line.baudRate = static_cast<qint32>(rate.value);
    line.baudRateReport = rate.report;
    line.stopBits = static_cast<int>(bits.value);
    line.stopBitsReport = bits.report;
    line.commandsDelay = std::chrono::milliseconds(pause.value);
    line.commandsDelayReport = pause.report;
    line.minCommandsDelayMs = minMs;
    line.maxCommandsDelayMs = maxMs;
    return line;
}
