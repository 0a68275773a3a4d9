#pragma once

#include "link/linesettings.h"

class AppSettings;

// The link's line as the operator stored it: the port (getComPort), the rate,
// the stop bits and the pause, each checked as LinkSettings checks it, the
// pause kept in the model's range minMs..maxMs.
LineSettings storedLineSettings(AppSettings &settings, uint minMs = LinkSettings::defaultMinCommandsDelayMs,
                                uint maxMs = LinkSettings::defaultMaxCommandsDelayMs);
