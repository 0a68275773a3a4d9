#pragma once

#include <QtGlobal>

#include <chrono>

// Serial defaults shared by the settings, the link and the description
// reader.
namespace LinkDefaults {

// Baud rate until the operator picks one.
inline constexpr quint32 baudRate = 115200;
// Pause after a stop command when the model's description names none.
inline constexpr std::chrono::milliseconds stopCommandDelay{900};

} // namespace LinkDefaults
