#pragma once

#include "fleet/mqttboardclient.h"
#include "fleet/parameterregisters.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class Station;

// One station's board on the MQTT broker, through a connection of its own
// (MqttBoardClient): its status whenever its state, model or port changes
// (and again on every reconnection; the model and id are the ones last
// identified on the port, also while it is closed or identifying), the values of each parameter read in a
// polling pass once the pass is complete (one an outage cut in two is left
// out; set-point and measured value, from
// the session's readings, in the description's unit: degC for
// temperatures), and the alarms of the station's safety supervisor as it
// raises, acknowledges and clears them (QoS 1, each kept until the broker
// has it). Nothing here waits for the broker: a value produced while
// it is away is dropped and counted.
//
// The console hears of the connection: made (once per connection, with the
// values dropped since the one before), lost, and the first failure of a
// series of attempts; and, when it closes, of the values dropped in all.
class BoardPublisher : public QObject
{
    Q_OBJECT
public:
    // options must pass MqttSettings::problem(); board names the board in
    // the topics. Parented to the station by default: the station outlives
    // what is made of it.
    BoardPublisher(Station *station, const MqttOptions &options, const QString &board, QObject *parent = nullptr);

    MqttBoardClient *client() const { return mqtt; }
    QString board() const { return mqtt->board(); }
    // Starts connecting; false (the console says why) when it cannot.
    bool start();
    // The OFFLINE status, then goodbye; closed() follows.
    void close();
    // An alarm raised, acknowledged or cleared ("raised", "acknowledged",
    // "cleared").
    void publishAlarm(const QString &alarm, const QString &state, const QDateTime &time);

signals:
    void closed();

private:
    struct PassValue
    {
        std::optional<double> set;
        std::optional<double> measured;
        QDateTime time;
    };

    void updateStatus();
    void take(const QString &code, double value, const QDateTime &time);
    void publishPass();
    void forgetPass();
    void say(const QString &text);
    void sayError(const QString &text);

    QPointer<Station> station;
    MqttBoardClient *mqtt = nullptr;
    ParameterRegisters registers;
    // This pass's values, by parameter (index into registers.names()).
    std::vector<PassValue> pass;
    MqttBoardStatus published;
    bool statusKnown = false;
    bool failureSaid = false;
    quint64 droppedSaid = 0;
};
