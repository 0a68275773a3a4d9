#pragma once

#include "link/linksettings.h"

#include <QString>
#include <QVariant>

#include <chrono>

// How the link runs the line: the port, its rate and stop bits, and the pause
// between requests. A plain value: the link's owner builds it from the
// operator's settings and hands it over again whenever they change.
struct LineSettings
{
    QString portName;
    qint32 baudRate = LinkSettings::defaultBaudRate;
    // 1 or 2.
    int stopBits = 1;
    // The pause between requests, kept in the range below.
    std::chrono::milliseconds commandsDelay{LinkSettings::defaultCommandsDelayMs};
    // The loaded model's range for the pause; until a model sets its own, the
    // range of a description without one.
    uint minCommandsDelayMs = LinkSettings::defaultMinCommandsDelayMs;
    uint maxCommandsDelayMs = LinkSettings::defaultMaxCommandsDelayMs;
    // Console texts for stored values not used as they stand (empty when a
    // value is): the link reports each once, where it uses the value.
    QString baudRateReport;
    QString stopBitsReport;
    QString commandsDelayReport;

    // The line from stored values (an invalid QVariant where nothing is
    // stored), each checked as LinkSettings checks it, the pause kept in
    // minMs..maxMs.
    static LineSettings fromStored(const QString &portName, const QVariant &baudRate, const QVariant &stopBits,
                                   const QVariant &commandsDelay, uint minMs = LinkSettings::defaultMinCommandsDelayMs,
                                   uint maxMs = LinkSettings::defaultMaxCommandsDelayMs);
};
