/*
 * Turns one session's signals into calls on the shared metrics object, all under the board's name.
 * The constructor does the wiring, and from then on signals drive everything. A reading's code is
 * looked up in the register table, which is filled from the session's description and emptied
 * before that description goes; each entry found becomes one parameter value.
 */
#include "fleet/boardmetrics.h"

#include "fleet/fleetmetrics.h"
#include "protocol/protocol.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/ledstrip.h"
#include "station/station.h"

BoardMetrics::BoardMetrics(Station *station, FleetMetrics *metrics, const QString &board, QObject *parent)
    : QObject(parent ? parent : station)
    , station(station)
    , metrics(metrics)
    , boardName(board)
{
    DeviceSession *session = station->session();
    connect(session, &DeviceSession::descriptionLoaded, this,
            [this] { registers.load(this->station->session()->description()); });
    connect(session, &DeviceSession::descriptionAboutToBeCleared, this, [this] { registers.clear(); });
    // The description may have been loaded before this object was made; without this, its readings
    // would find no entries.
    if (session->isConfigLoaded())
        registers.load(session->description());
    connect(session, &DeviceSession::reading, this, [this](const Reading &reading) {
        for (const ParameterRegisters::Entry &entry : registers.entries(reading.code))
            this->metrics->setParameter(boardName, registers.names().at(entry.parameter),
                                        entry.kind == ParameterRegisters::Kind::Set ? FleetMetrics::Kind::Set
                                                                                    : FleetMetrics::Kind::Measured,
                                        registers.unit(entry.parameter), reading.value);
    });
    // Every reply sets the link up: one reply, one exchange answered.
    connect(session->leds(), &LedStrip::linkStateReported, this, [this](bool active) {
        this->metrics->setLinkUp(boardName, active);
        if (active)
            this->metrics->countExchange(boardName);
    });
    connect(session, &DeviceSession::linkTimedOut, this, [this] { this->metrics->countTimeout(boardName); });
    // The session shows an error reply as the red line of the reply itself.
    const QString errorReply = Protocol::receivedLine(QStringLiteral("E"));
    // The prefix is captured by value, since the lambda outlives the constructor.
    connect(session, &DeviceSession::errorLine, this, [this, errorReply](const QString &text) {
        if (text.startsWith(errorReply))
            this->metrics->countErrorReply(boardName);
    });
    // An alarm's series is 1 while any alarm of its text holds.
    const SafetySupervisor *supervisor = station->supervisor();
    connect(supervisor, &SafetySupervisor::alarmChanged, this,
            [this, supervisor](const AlarmList::Alarm &changed, AlarmList::Change) {
                // Two alarms can share a text. If one clears while the other still holds, the
                // search finds the other and the series stays 1, which the changed alarm alone
                // would not tell.
                bool active = false;
                for (const AlarmList::Alarm &alarm : supervisor->alarms().alarms())
                    active = active || (alarm.text == changed.text && alarm.active);
                setAlarmActive(changed.text, active);
            });
    // Gives the link its present value now, without waiting for the next reply or time-out.
    metrics->setLinkUp(boardName, session->isLinkActive());
}

void BoardMetrics::setAlarmActive(const QString &alarm, bool active)
{
    metrics->setAlarmActive(boardName, alarm, active);
}
