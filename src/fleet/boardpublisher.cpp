/*
 * Gathers a session's readings into one slot per parameter and hands the filled slots to the MQTT
 * client when the polling pass completes. Status and alarm changes skip the slots and go to the
 * client directly. The register table and the slot vector share their indices, so both are loaded
 * and cleared together. The client's own signals come back here as console lines, with a flag and
 * a count that keep repeated failures and already reported drops from being told again.
 */
#include "fleet/boardpublisher.h"

#include "automation/scpiinstrument.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <algorithm>

namespace {
// The four fields that decide whether a new status is worth sending; the time in the payload is
// added by the client and plays no part.
bool sameStatus(const MqttBoardStatus &a, const MqttBoardStatus &b)
{
    return a.state == b.state && a.model == b.model && a.id == b.id && a.port == b.port;
}
} // namespace

BoardPublisher::BoardPublisher(Station *station, const MqttOptions &options, const QString &board, QObject *parent)
    : QObject(parent ? parent : station)
    , station(station)
    , mqtt(new MqttBoardClient(options, board, this))
{
    DeviceSession *session = station->session();
    connect(session, &DeviceSession::stateChanged, this, &BoardPublisher::updateStatus);
    connect(session, &DeviceSession::portStateChanged, this, &BoardPublisher::updateStatus);
    connect(session, &DeviceSession::descriptionLoaded, this, [this] {
        registers.load(this->station->session()->description());
        // One empty slot per parameter name. take() indexes this vector without a check, so its
        // size must follow the registers just loaded.
        pass.assign(static_cast<size_t>(registers.names().size()), PassValue());
    });
    connect(session, &DeviceSession::descriptionAboutToBeCleared, this, [this] {
        registers.clear();
        pass.clear();
    });
    connect(session, &DeviceSession::reading, this,
            [this](const Reading &reading) { take(reading.code, reading.value, reading.time); });
    connect(session, &DeviceSession::pollPassCompleted, this, &BoardPublisher::publishPass);
    // A pass an outage cut in two is not one: its values go unpublished.
    connect(session, &DeviceSession::portStateChanged, this, [this] { forgetPass(); });
    // The connection above this one goes through a lambda because forgetPass() needs none of the
    // signal's arguments; here the slot is connected directly.
    connect(session, &DeviceSession::linkTimedOut, this, &BoardPublisher::forgetPass);
    // A description loaded before this object was made gets the same treatment as one announced by
    // the signal.
    if (session->isConfigLoaded()) {
        registers.load(session->description());
        pass.assign(static_cast<size_t>(registers.names().size()), PassValue());
    }

    // The supervisor's alarms, each change once, as it happened.
    connect(station->supervisor(), &SafetySupervisor::alarmChanged, this,
            [this](const AlarmList::Alarm &alarm, AlarmList::Change change) {
                // An alarm carries a time for each of its changes; the raising is the default, and
                // the other two replace both time and word.
                qint64 when = alarm.time;
                QString state = QStringLiteral("raised");
                if (change == AlarmList::Change::Cleared) {
                    when = alarm.clearedTime;
                    state = QStringLiteral("cleared");
                } else if (change == AlarmList::Change::Acknowledged) {
                    when = alarm.acknowledgedTime;
                    state = QStringLiteral("acknowledged");
                }
                publishAlarm(alarm.text, state, QDateTime::fromMSecsSinceEpoch(when, Qt::UTC));
            });

    connect(mqtt, &MqttBoardClient::connected, this, [this] {
        failureSaid = false;
        QString text = QStringLiteral("MQTT: connected to %1 as %2").arg(mqtt->broker(), mqtt->clientId());
        // The client's count runs on over all connections, so the part already told is taken off:
        // 12 dropped in all with 5 already said gives 7.
        const quint64 dropped = mqtt->droppedValues() - droppedSaid;
        if (dropped > 0)
            text += QStringLiteral("; %1 values were dropped meanwhile").arg(dropped);
        droppedSaid = mqtt->droppedValues();
        say(text);
    });
    connect(mqtt, &MqttBoardClient::connectionLost, this, [this](const QString &reason) {
        // The loss itself was told, so the failed attempts that follow it stay silent until a
        // connection is made.
        failureSaid = true;
        sayError(QStringLiteral("MQTT: the connection to %1 was lost (%2); connecting again").arg(mqtt->broker(), reason));
    });
    connect(mqtt, &MqttBoardClient::connectionFailed, this, [this](const QString &reason) {
        // Once per outage: the client goes on trying, up to every 30 s.
        if (failureSaid)
            return;
        failureSaid = true;
        sayError(QStringLiteral("MQTT: cannot connect to %1 (%2); trying again").arg(mqtt->broker(), reason));
    });
    connect(mqtt, &MqttBoardClient::closed, this, &BoardPublisher::closed);
    // Gives the client a status before start(), so that the first connection already has one to
    // send and to build its will from.
    updateStatus();
}

void BoardPublisher::say(const QString &text)
{
    if (station)
        station->session()->writeToConsole(text);
}

// The station pointer turns null when the station is destroyed, and the client can still report
// after that.
void BoardPublisher::sayError(const QString &text)
{
    if (station)
        station->session()->writeToConsoleError(text);
}

bool BoardPublisher::start()
{
    if (mqtt->start())
        return true;
    sayError(QStringLiteral("MQTT: %1").arg(mqtt->lastError()));
    return false;
}

void BoardPublisher::close()
{
    // Told before the client closes. The total is dropped plus published: 3 dropped and 97
    // published reads "3 of 100".
    if (mqtt->droppedValues() > 0)
        say(QStringLiteral("MQTT: %1 of %2 values were dropped (no connection, or the broker did not take them)")
                .arg(mqtt->droppedValues())
                .arg(mqtt->droppedValues() + mqtt->publishedValues()));
    mqtt->close();
}

void BoardPublisher::updateStatus()
{
    if (!station)
        return;
    const DeviceSession *session = station->session();
    MqttBoardStatus status;
    status.state = ScpiInstrument::connectionStateName(session->state());
    // The model last identified on the port, until another one is: a
    // dashboard still knows which module went offline.
    if (session->isConfigLoaded()) {
        status.model = session->modelName();
        // Four upper-case hex digits with leading zeros: 418 becomes "01A2".
        status.id = QStringLiteral("%1").arg(session->modelId(), 4, 16, QLatin1Char('0')).toUpper();
    } else {
        status.model = published.model;
        status.id = published.id;
    }
    status.port = station->settings()->getComPort();
    if (status.port != published.port) {
        status.model.clear();
        status.id.clear();
    }
    // statusKnown lets the first status through even if it equals the empty one that published
    // starts with.
    if (statusKnown && sameStatus(status, published))
        return;
    statusKnown = true;
    published = status;
    mqtt->setStatus(status);
}

// Notes one reading in the slot of each parameter its code stands for. A second reading of the
// same kind within a pass replaces the first, and the slot keeps the latest time of its readings.
void BoardPublisher::take(const QString &code, double value, const QDateTime &time)
{
    for (const ParameterRegisters::Entry &entry : registers.entries(code)) {
        PassValue &slot = pass[static_cast<size_t>(entry.parameter)];
        if (entry.kind == ParameterRegisters::Kind::Set)
            slot.set = value;
        else
            slot.measured = value;
        if (!slot.time.isValid() || slot.time < time)
            slot.time = time;
    }
}

void BoardPublisher::forgetPass()
{
    std::fill(pass.begin(), pass.end(), PassValue());
}

void BoardPublisher::publishPass()
{
    for (size_t i = 0; i < pass.size(); ++i) {
        PassValue &slot = pass[i];
        // Neither value was read in this pass, so nothing is sent for the parameter. With one of
        // the two, the other goes out as an empty optional.
        if (!slot.set && !slot.measured)
            continue;
        const int index = static_cast<int>(i);
        mqtt->publishValue(registers.names().at(index), slot.set, slot.measured, registers.unit(index), slot.time);
        // Emptied once handed over, so that the next pass cannot send this value again as its own.
        slot = PassValue();
    }
}

void BoardPublisher::publishAlarm(const QString &alarm, const QString &state, const QDateTime &time)
{
    mqtt->publishAlarm(alarm, state, time);
}
