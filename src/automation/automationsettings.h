#pragma once

#include <QHostAddress>
#include <QString>

#include <chrono>

class AppSettings;
struct AutomationOptions;

// The instrument interface's choices in the settings store, beside the
// panel's own keys:
//   "automation/commandServer"  bool, default false: the server runs with the window
//   "automation/address"        string, default empty: 127.0.0.1
//   "automation/port"           unsigned int, default 5025
//   "automation/model"          string, default empty: the model of a board that
//                               does not tell it, for lumatic --headless
//   "automation/idleTimeout"    unsigned int, seconds, default 60: a client that
//                               sends no complete line for this long is dropped
//   "automation/modelWaitSeconds" unsigned int, default 60: lumatic --headless
//                               ends with status 1 when the board has been
//                               waiting this long for a model (one to choose,
//                               or one DDBconfig.xml does not describe); 0 waits
//                               for ever
namespace AutomationSettings {

inline constexpr const char commandServerKey[] = "automation/commandServer";
inline constexpr const char addressKey[] = "automation/address";
inline constexpr const char portKey[] = "automation/port";
inline constexpr const char modelKey[] = "automation/model";
inline constexpr const char idleTimeoutKey[] = "automation/idleTimeout";
inline constexpr const char modelWaitKey[] = "automation/modelWaitSeconds";
inline constexpr unsigned defaultModelWaitSeconds = 60;

bool commandServerEnabled(AppSettings *settings);
void setCommandServerEnabled(AppSettings *settings, bool enabled);
QString model(AppSettings *settings);
unsigned modelWaitSeconds(AppSettings *settings);

struct IdleTimeout
{
    std::chrono::seconds timeout;
    QString error; // a value that does not read; the default is used then
};
// The idle time-out of the command server's clients: whole seconds from 1
// to 86400.
IdleTimeout idleTimeout(AppSettings *settings);

struct Endpoint
{
    QHostAddress address;
    quint16 port = 0;
    QString error; // an address or port that does not read; nothing listens then
};

// Where the server listens: the command line's address and port, else the
// settings', else 127.0.0.1:5025. Another address only when one is given.
Endpoint endpoint(AppSettings *settings, const AutomationOptions &options);

} // namespace AutomationSettings
