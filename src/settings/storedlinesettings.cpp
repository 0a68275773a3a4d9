#include "settings/storedlinesettings.h"

#include "settings/appsettings.h"

LineSettings storedLineSettings(AppSettings &settings, uint minMs, uint maxMs)
{
    // Through the settings, not their store: a board of several has its own.
    return LineSettings::fromStored(settings.getComPort(), settings.value(QLatin1String(SettingsKeys::comBaudRate)),
                                    settings.value(QLatin1String(SettingsKeys::comStopBits)),
                                    settings.value(QLatin1String(SettingsKeys::comCommandsDelay)), minMs, maxMs);
}
