/*
 * Reads the stored port, baud rate, stop bits and command pause, and has LineSettings::fromStored
 * turn them, with the given pause limits, into the line's settings.
 */
#include "settings/storedlinesettings.h"

#include "settings/appsettings.h"

LineSettings storedLineSettings(AppSettings &settings, uint minMs, uint maxMs)
{
    const QSettings &store = settings.store();
    return LineSettings::fromStored(settings.getComPort(), store.value(QLatin1String(SettingsKeys::comBaudRate)),
                                    store.value(QLatin1String(SettingsKeys::comStopBits)),
                                    store.value(QLatin1String(SettingsKeys::comCommandsDelay)), minMs, maxMs);
}
