#pragma once

#include "fleet/mqttpayloads.h"
#include "fleet/mqttsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

struct mosquitto;
class QHostInfo;
class QSocketNotifier;

// One board's connection to the MQTT broker. libmosquitto speaks MQTT; its
// socket is watched by the event loop (read and write notifiers, a timer for
// pings), so there is no thread of its own and nothing here ever waits for
// the broker: connecting, a host name's lookup, TLS and reconnecting all
// happen between other events.
//
// It connects as "lumatic-<station>-<board>" with a last will that sets the
// board's status to OFFLINE, retained, so a killed process or a lost network
// marks the board offline. The status is retained with QoS 1 and published
// again on every (re)connection; values go with QoS 0 and are dropped (and
// counted) while there is no connection; alarms go with QoS 1 and wait, a
// bounded number, until the broker has them, across reconnections.
//
// A broker that cannot be reached, refuses the client, does not answer or
// goes away is tried again after 1 s, then after twice as long each time up
// to 30 s; a connection that succeeds starts the next outage at 1 s again.
class MqttBoardClient : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Idle,       // not started
        Resolving,  // looking the broker's host name up
        Connecting, // the socket connects, or waits for the broker's answer
        Connected,
        Waiting,    // for the next attempt
        Closing,    // the OFFLINE status is on its way, then goodbye
        Closed,
    };
    Q_ENUM(State)

    // How often the library looks after pings and time-outs.
    static constexpr std::chrono::milliseconds housekeepingInterval{1000};
    static constexpr std::chrono::milliseconds firstRetryDelay{1000};
    static constexpr std::chrono::milliseconds longestRetryDelay{30000};
    // An attempt that has no answer from the broker by then is given up.
    static constexpr std::chrono::milliseconds connectTimeout{10000};
    // close() waits this long for the broker to take the OFFLINE status.
    static constexpr std::chrono::milliseconds closeTimeout{5000};
    // Values the socket has not taken yet (a broker that stalls): more are
    // dropped rather than piled up in memory.
    static constexpr int maxUnsentValues = 1000;
    // Alarms the broker has not acknowledged; beyond this the oldest goes.
    static constexpr int maxPendingAlarms = 256;

    // options must pass MqttSettings::problem(); board names the board in
    // its topics and client id.
    MqttBoardClient(const MqttOptions &options, const QString &board, QObject *parent = nullptr);
    // Without close() first, the connection simply ends: the broker
    // publishes the will (OFFLINE).
    ~MqttBoardClient() override;

    QString board() const { return boardName; }
    QString clientId() const;
    QString statusTopic() const;
    // "host:port" ("[address]:port" for IPv6), for the console.
    QString broker() const;
    State state() const { return currentState; }
    bool isConnected() const { return currentState == State::Connected; }
    // Why the last attempt failed or the connection ended; empty before.
    QString lastError() const { return lastProblem; }

    // Starts connecting from the event loop; from now on it reconnects by
    // itself until close(). False (lastError() says why) for options that
    // cannot work.
    bool start();
    // Publishes the OFFLINE status (with its time) and says goodbye once the
    // broker has it, or ends the connection after closeTimeout (the will
    // says OFFLINE then). closed() follows, also when it was not connected.
    void close();

    // The board's status: published now when connected, and again on every
    // reconnection (with the time of publishing). The will takes the model,
    // id and port known at each connection.
    void setStatus(const MqttBoardStatus &status);
    MqttBoardStatus status() const { return boardStatus; }
    // One value read in a polling pass, to <prefix>/<station>/<board>/value/
    // <parameter>. False when it was dropped (no connection, a stalled one).
    bool publishValue(const QString &parameter, std::optional<double> set, std::optional<double> measured,
                      const QString &unit, const QDateTime &time);
    // An alarm raised, acknowledged or cleared (alarmState "raised",
    // "acknowledged", "cleared").
    void publishAlarm(const QString &alarm, const QString &alarmState, const QDateTime &time);

    quint64 publishedValues() const { return valuesPublished; }
    quint64 droppedValues() const { return valuesDropped; }
    quint64 droppedAlarms() const { return alarmsDropped; }
    int pendingAlarms() const { return static_cast<int>(alarms.size()); }
    // The wait before the next attempt after a failure.
    std::chrono::milliseconds nextRetryDelay() const { return retryDelay; }

signals:
    void connected();
    // A connection that was up ended; it reconnects by itself.
    void connectionLost(const QString &reason);
    // An attempt failed; the next one follows after nextRetryDelay().
    void connectionFailed(const QString &reason);
    void closed();

private:
    struct PendingAlarm
    {
        QByteArray payload;
        int mid = -1; // the message id of its last sending; -1: not sent on this connection
    };

    static void onConnect(mosquitto *client, void *self, int code);
    static void onDisconnect(mosquitto *client, void *self, int code);
    static void onPublish(mosquitto *client, void *self, int mid);
    static void onLog(mosquitto *client, void *self, int level, const char *text);

    void attempt();
    void hostLookedUp(const QHostInfo &info);
    void connectTo(const QString &target);
    bool createClient(QString *error);
    void discardClient();
    void watchSocket();
    void unwatchSocket();
    void readable();
    void writable();
    void housekeeping();
    void settle(int code, int error);
    int becomeConnected();
    void fail(const QString &reason);
    void finishClose();
    int send(const QByteArray &topic, const QByteArray &payload, int qos, bool retain, int *mid);
    void afterSend(int code, int error);
    QString describe(int code, int error) const;
    QByteArray valueTopic(const QString &parameter);

    MqttOptions options;
    QString boardName;
    QByteArray statusTopicName;
    QByteArray alarmTopicName;
    QHash<QString, QByteArray> valueTopics;

    mosquitto *client = nullptr;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    int watchedSocket = -1;
    QTimer housekeepingTimer;
    QTimer retryTimer;
    QTimer connectTimer;
    QTimer closeTimer;
    int lookupId = -1;

    State currentState = State::Idle;
    QString lastProblem;
    std::chrono::milliseconds retryDelay = firstRetryDelay;

    MqttBoardStatus boardStatus;
    bool statusSet = false;
    QList<PendingAlarm> alarms;
    int offlineMid = -1;
    bool offlineTaken = false;
    bool goodbyeSent = false;

    quint64 valuesPublished = 0;
    quint64 valuesDropped = 0;
    quint64 alarmsDropped = 0;
    int unsentValues = 0;

    // What the library's callbacks saw during one call into it; looked at
    // once the call has returned (settle()), never inside the callback.
    bool connackSeen = false;
    int connackCode = 0;
    bool disconnectSeen = false;
    int disconnectCode = 0;
    QList<int> acknowledgedMids;
    QStringList libraryErrors;
};
