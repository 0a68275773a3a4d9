#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>

class QSettings;

// How the boards of one process reach the broker. The password is handed to
// the MQTT library and nowhere else: no message, log line or debug output
// carries it.
struct MqttOptions
{
    static constexpr quint16 defaultPort = 1883;
    static constexpr quint16 defaultTlsPort = 8883;

    QString host;
    quint16 port = 0; // 0: defaultPort, or defaultTlsPort with TLS
    QString user;     // empty: no user name and no password are sent
    QString password;
    bool tls = false;
    // The certificate authorities the broker's certificate must come from;
    // empty: the system's. The broker's name must match its certificate.
    QString caFile;
    QString prefix = QStringLiteral("lumatic");
    QString station;
    // The broker gives a client up (and publishes its will) after 1.5 times
    // this without a word from it; the client pings it this often.
    std::chrono::seconds keepAlive{30};

    quint16 brokerPort() const { return port != 0 ? port : (tls ? defaultTlsPort : defaultPort); }
};

// The broker's settings in the settings store:
//   "mqtt/host"      string: off while empty
//   "mqtt/port"      unsigned int, default 1883 (8883 with TLS)
//   "mqtt/user"      string
//   "mqtt/password"  string
//   "mqtt/tls"       bool, default false
//   "mqtt/caFile"    string: the CA file of "mqtt/tls"; empty: the system's
//   "mqtt/prefix"    string: the topics' first level; empty: "lumatic"
//   "mqtt/station"   string: this computer's level; empty: its host name
//   "mqtt/window"    bool, default false: the window publishes its board
//                    (a headless run publishes whenever a host is set)
namespace MqttSettings {

inline constexpr const char hostKey[] = "mqtt/host";
inline constexpr const char portKey[] = "mqtt/port";
inline constexpr const char userKey[] = "mqtt/user";
inline constexpr const char passwordKey[] = "mqtt/password";
inline constexpr const char tlsKey[] = "mqtt/tls";
inline constexpr const char caFileKey[] = "mqtt/caFile";
inline constexpr const char prefixKey[] = "mqtt/prefix";
inline constexpr const char stationKey[] = "mqtt/station";
inline constexpr const char windowKey[] = "mqtt/window";

struct Read
{
    MqttOptions options;
    QString error; // a setting that does not read; nothing connects then
};

// The options in the store; a station not stored stays empty (the caller
// names the host then: defaultStation()).
Read read(const QSettings &store);
// Writes the broker's settings, prefix and station. With a password, the
// store's file is made readable by its owner only.
void write(QSettings &store, const MqttOptions &options);
// This computer's host name ("lumatic" when it has none).
QString defaultStation();

// "HOST" or "HOST:PORT" (IPv6: "[ADDRESS]" or "[ADDRESS]:PORT"), as --mqtt
// takes it: false with an error for anything else. *port is left alone when
// the text has none.
bool parseBroker(const QString &text, QString *host, quint16 *port, QString *error);

// What is wrong with options before anything connects: no host, a prefix
// that cannot start a topic, a CA file without TLS. Empty when sound.
QString problem(const MqttOptions &options);

// What the operator should hear about options that work but expose the
// password: one sent without TLS to a broker on another host, one kept in a
// settings file that other users can read (storeFile: the store's file,
// empty when it has none).
QStringList warnings(const MqttOptions &options, const QString &storeFile);

} // namespace MqttSettings
