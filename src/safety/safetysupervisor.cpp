/*
 * Holds a device to the safety rules of its description: it ramps set values, switches the laser
 * off on a trip and allows it on only under the permit. Loading a description builds the trip
 * monitor, permit window and silence watch its rules ask for; unloading drops them, while the
 * alarm list lives on. Readings enter through readingApplied(), which feeds the ramps, the laser
 * state, the permit window and the trips in that order, then tells a changed permit. Outgoing
 * requests enter through admit(), which passes, refuses or diverts them. Without safety rules,
 * readings and requests go by untouched.
 */
#include "safety/safetysupervisor.h"

#include "config/command.h"
#include "config/device.h"
#include "config/units.h"
#include "protocol/protocol.h"
#include "safety/permitwindow.h"
#include "safety/rampdriver.h"
#include "safety/silencewatch.h"
#include "session/devicesession.h"
#include "session/ledstrip.h"
#include "session/reading.h"
#include "settings/storedlinesettings.h"

#include <QDateTime>

#include <cmath>

namespace {

// How often a waiting permit is told again: its reason counts the seconds.
constexpr int permitTickMs = 1000;

// A write request as the board takes it: "P", four hex digits, a blank,
// four hex digits. Anything else the board refuses, so nothing else writes.
bool parseWrite(const QString &request, QString *code, quint16 *value)
{
    // The size is tested first, so the fixed positions below exist. "P0010 00FF" gives the code
    // "0010" and the value 255; the outputs are left alone when the form is wrong.
    if (request.size() != 10 || request.at(0) != QLatin1Char(Protocol::writeKind) || request.at(5) != QLatin1Char(' '))
        return false;
    const QString codeText = request.mid(1, 4);
    const QString valueText = request.mid(6, 4);
    if (!Protocol::isHexWord(codeText) || !Protocol::isHexWord(valueText))
        return false;
    *code = codeText;
    *value = quint16(valueText.toUInt(nullptr, 16));
    return true;
}

// The result points into the device's own list, so it must not be kept beyond the description.
// Null when no parameter has exactly this name.
const parameter_t *findParameter(const device_t &device, const QString &name)
{
    for (const parameter_t &parameter : device.parameters) {
        if (parameter.name == name)
            return &parameter;
    }
    return nullptr;
}

// The decimals that a register's divider can resolve: 100 gives log10 = 2, so two decimals; 1 or
// less gives none, as does a missing command. The inner max keeps the logarithm off zero and
// negative dividers.
int decimalsOf(const Command *command)
{
    return command ? std::max(0, int(std::lround(std::log10(std::max(1.0, command->getDivider()))))) : 0;
}

} // namespace

SafetySupervisor::SafetySupervisor(DeviceSession *session, AppSettings *settings, QObject *parent)
    : QObject(parent), session(session), settings(settings)
{
    clock.start();
    // The pause is handed over as a function, not a number, so that the driver can ask for the
    // current setting after a change of device or settings.
    ramps = new RampDriver(session, [this] { return commandsPauseMs(); }, this);
    connect(ramps, &RampDriver::rampStarted, this, &SafetySupervisor::rampStarted);
    connect(ramps, &RampDriver::rampStepWritten, this, &SafetySupervisor::rampStepWritten);
    connect(ramps, &RampDriver::rampEnded, this, &SafetySupervisor::rampEnded);
    connect(ramps, &RampDriver::rampsDone, this, &SafetySupervisor::rampsDone);
    connect(&alarmList, &AlarmList::alarmChanged, this, &SafetySupervisor::alarmChanged);

    connect(session, &DeviceSession::descriptionLoaded, this, &SafetySupervisor::descriptionLoaded);
    connect(session, &DeviceSession::descriptionAboutToBeCleared, this, &SafetySupervisor::descriptionGoing);
    connect(session, &DeviceSession::portStateChanged, this, &SafetySupervisor::portStateChanged);
    connect(session, &DeviceSession::reading, this, &SafetySupervisor::readingApplied);
    connect(session, &DeviceSession::pollPassCompleted, this, &SafetySupervisor::pollPassCompleted);
    // An active link counts as a reply. The watch exists only while a description with a silence
    // rule is loaded, hence the test.
    connect(session->leds(), &LedStrip::linkStateReported, this, [this](bool active) {
        if (active && silence)
            silence->replyReceived();
    });

    permitTicker.setInterval(permitTickMs);
    connect(&permitTicker, &QTimer::timeout, this, &SafetySupervisor::updatePermit);
    session->setRequestGate(this);
}

SafetySupervisor::~SafetySupervisor()
{
    // The session would otherwise keep calling a gate that no longer exists.
    if (session)
        session->setRequestGate(nullptr);
}

bool SafetySupervisor::isActive() const
{
    return safety.present;
}

// Stamps the alarms. Readings and the permit window are timed with now() instead; the two must not
// be mixed.
qint64 SafetySupervisor::wallTime()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int SafetySupervisor::commandsPauseMs() const
{
    // Read from the settings at each call, with the limits of the device now loaded; nothing is
    // cached here.
    if (!settings || !session)
        return 0;
    const device_t &device = session->description();
    return int(storedLineSettings(*settings, device.minCommandDelayMs, device.maxCommandDelayMs).commandsDelay.count());
}

// ---- The description ----------------------------------------------------------

void SafetySupervisor::descriptionLoaded()
{
    const device_t &device = session->description();
    // A copy, so the handlers below work on these rules until descriptionGoing() empties them.
    safety = device.safety;
    if (!safety.present) {
        emit activeChanged(false);
        return;
    }
    ramps->load(device);

    const auto laser = device.buttons.constFind(QStringLiteral("laser"));
    hasLaser = laser != device.buttons.cend();
    if (hasLaser) {
        laserCode = laser->code;
        laserOnValue = quint16(laser->onCommand.toUInt(nullptr, 16));
    }
    // The description's state stands in until the first reading of the laser's state register
    // replaces it.
    laserRunning = device.laserOn;
    laserOnSent = false;

    if (safety.laserPermit) {
        const parameter_t *parameter = findParameter(device, safety.laserPermit->param);
        // The reader has checked that it has both registers.
        permitSetCode = parameter->value->getCode();
        permitMeasuredCode = parameter->real->getCode();
        // Measured values are not judged until the set value has been read from this device; an
        // old one would compare against the wrong target.
        permitSetKnown = false;
        const QString unit = Units::shownUnit(parameter->real->descriptionUnit(), parameter->real->isTemperature(),
                                              Units::symbolOf(TemperatureScale::Celsius));
        permitWindow = std::make_unique<PermitWindow>(*safety.laserPermit, unit,
                                                      decimalsOf(parameter->real));
    }
    trips = std::make_unique<TripMonitor>(safety.trips);
    // Readings carry a register code, not a name, so this maps the measured register back to the
    // parameter. Two trips on one parameter, say one above and one below, insert the same pair.
    for (const SafetyDescription::Trip &trip : safety.trips) {
        if (trip.kind == SafetyDescription::Trip::Kind::Param)
            tripParamByCode.insert(findParameter(device, trip.param)->real->getCode(), trip.param);
    }
    if (safety.silence) {
        silence = std::make_unique<SilenceWatch>(safety.silence->seconds);
        connect(silence.get(), &SilenceWatch::silenceBegan, this, &SafetySupervisor::silenceBegan);
        connect(silence.get(), &SilenceWatch::silenceEnded, this, &SafetySupervisor::silenceEnded);
        // The port may already be open when the description loads, and then no state change would
        // tell the watch.
        silence->setConnected(session->isPortOpen());
    }
    // The first pass is timed from here: the walk starts with the load.
    passTimer.start();
    // 0 means that no full pass has been timed yet.
    passMs = 0;
    permitTicker.start();
    emit activeChanged(true);
    updatePermit();
}

void SafetySupervisor::descriptionGoing()
{
    if (!safety.present)
        return;
    ramps->clear();
    // The conditions are no longer watched; their alarms stay until seen.
    const qint64 time = wallTime();
    // Only ends the alarms. Unacknowledged ones still count, so laserPermit() goes on refusing
    // after the next load until someone acknowledges them.
    for (const int id : qAsConst(tripAlarm))
        alarmList.clear(id, time);
    // Ended and acknowledged at once, and before the id is set to 0: laserPermit() skips this
    // alarm by its id, so a leftover would later block the laser like a trip's alarm.
    if (silenceAlarm != 0) {
        alarmList.clear(silenceAlarm, time);
        alarmList.acknowledge(silenceAlarm, time);
    }
    tripAlarm.clear();
    offSent.clear();
    silenceAlarm = 0;
    silence.reset();
    trips.reset();
    permitWindow.reset();
    tripParamByCode.clear();
    ledLit.clear();
    permitSetCode.clear();
    permitMeasuredCode.clear();
    hasLaser = false;
    laserCode.clear();
    permitTicker.stop();
    // From here isActive() is false and laserPermit() gives its default, which updatePermit() then
    // tells.
    safety = SafetyDescription();
    emit activeChanged(false);
    updatePermit();
}

void SafetySupervisor::portStateChanged(bool open)
{
    if (!safety.present)
        return;
    // Told of opening and closing alike, as silence counts only while connected.
    if (silence)
        silence->setConnected(open);
    if (!open) {
        // What the board said no longer holds; the trips' alarms stay until seen.
        if (permitWindow)
            permitWindow->clear();
        // A trip must be met afresh by readings of the new connection; a condition timed before
        // the break does not carry over.
        if (trips)
            trips->reset();
        const qint64 time = wallTime();
        for (const int id : qAsConst(tripAlarm))
            alarmList.clear(id, time);
        offSent.clear();
        ledLit.clear();
        // Keeps the time offline out of the pass time: after a reconnect the first completed pass
        // only starts the timer, and the second gives the first duration.
        passTimer.invalidate();
        passMs = 0;
        laserRunning = false;
        laserOnSent = false;
    }
    updatePermit();
}

void SafetySupervisor::pollPassCompleted()
{
    // The time from one completed pass to the next: passes ending at 400 ms and 900 ms give 500.
    // restart() returns the elapsed time and begins the next measurement in one go.
    if (passTimer.isValid())
        passMs = passTimer.restart();
    else
        passTimer.start();
}

// ---- Readings -----------------------------------------------------------------

void SafetySupervisor::readingApplied(const Reading &reading)
{
    if (!safety.present)
        return;
    // One time for the whole reading, so the permit window and the trips agree on when it came.
    const qint64 time = now();
    ramps->readingApplied(reading);

    if (hasLaser && reading.code == laserStateCode) {
        laserRunning = (reading.raw & Protocol::runningBit) != 0;
        // The board's own word replaces the assumption made when admit() let an on command
        // through.
        laserOnSent = false;
        // Switched on some other way while a trip holds: off once for it.
        if (laserRunning && trips) {
            // An index missing from offSent reads as false. A trip that began with the laser off,
            // or whose switch-off was not taken, therefore gets its off command here; one that
            // already sent it does not repeat it.
            for (int i = 0; i < trips->count(); ++i) {
                if (trips->isActive(i) && !offSent.value(i))
                    switchLaserOffFor(i);
            }
        }
    }

    if (permitWindow) {
        // A value that is not finite would spoil every later comparison, so the last good set
        // value stays.
        if (reading.code == permitSetCode && std::isfinite(reading.value)) {
            permitSetValue = reading.value;
            permitSetKnown = true;
        }
        // Each measured value is judged against the set value read last, not the one last
        // requested, so a write counts only once the board reports it.
        if (reading.code == permitMeasuredCode && permitSetKnown && std::isfinite(reading.value))
            permitWindow->addReading(time, reading.value, permitSetValue);
    }

    if (trips) {
        const auto param = tripParamByCode.constFind(reading.code);
        if (param != tripParamByCode.cend() && std::isfinite(reading.value))
            handleTripEvents(trips->addReading(param.value(), time, reading.value));

        // An LED may depend on several registers, but a reading brings only one. ledLit keeps the
        // last answer of each register, and the LED is lit while any of them says so: with
        // register A lit and B now read as dark, it stays lit until A reads dark too.
        QHash<QString, bool> lit;
        for (const SafetyDescription::Trip &trip : safety.trips) {
            if (trip.kind != SafetyDescription::Trip::Kind::Led)
                continue;
            for (const leds_t &led : session->description().leds) {
                if (led.label != trip.led)
                    continue;
                bool watched = false;
                bool on = false;
                for (const ledMask_t &rule : led.masks) {
                    if (rule.code != reading.code)
                        continue;
                    watched = true;
                    // Within one register any matching mask is enough.
                    on = on || (reading.raw & rule.mask) != 0;
                }
                // This reading says nothing about the LED, so it is left out of the update rather
                // than reported dark.
                if (!watched)
                    continue;
                QHash<QString, bool> &codes = ledLit[led.label];
                codes.insert(reading.code, on);
                bool any = false;
                for (const bool codeLit : qAsConst(codes))
                    any = any || codeLit;
                lit.insert(led.label, any);
            }
        }
        if (!lit.isEmpty())
            handleTripEvents(trips->updateLeds(lit));
    }
    // Comes last, since the window, the trips and their alarms may all have changed above.
    updatePermit();
}

// ---- Trips --------------------------------------------------------------------

void SafetySupervisor::handleTripEvents(const QList<TripMonitor::Event> &events)
{
    for (const TripMonitor::Event &event : events) {
        if (event.kind == TripMonitor::Event::Kind::Begins)
            tripBegins(event.trip, event.text);
        else
            tripEnds(event.trip, event.text);
    }
}

// Also switches off when an on command was admitted but the board has not yet reported the laser
// running; laserRunning alone would miss that gap.
void SafetySupervisor::tripBegins(int index, const QString &text)
{
    // Off first: the next request on the wire.
    const bool switchedOff = hasLaser && (laserRunning || laserOnSent) && session->switchOff(DeviceSession::Output::Laser);
    // False is stored as well: readingApplied() then switches off if the laser is later found
    // running while the trip holds.
    offSent.insert(index, switchedOff);
    tripAlarm.insert(index, alarmList.raise(wallTime(), text));
    if (switchedOff)
        session->writeToConsoleError(tr("Trip: %1. The laser is switched off.").arg(text));
    else
        session->writeToConsoleError(tr("Trip: %1.").arg(text));
    emit tripBegan(text);
}

// When the session does not take the command, offSent stays false, so the next reading that shows
// the laser running tries again.
void SafetySupervisor::switchLaserOffFor(int index)
{
    if (!session->switchOff(DeviceSession::Output::Laser))
        return;
    offSent.insert(index, true);
    session->writeToConsoleError(
        tr("Trip: %1 still holds while the laser runs. The laser is switched off.").arg(trips->beginText(index)));
}

void SafetySupervisor::tripEnds(int index, const QString &text)
{
    // Forgotten so that the trip, should it begin again, may send its off command anew.
    offSent.remove(index);
    const auto alarm = tripAlarm.constFind(index);
    // Ends the condition without acknowledging it, so the laser stays refused after the trip is
    // over until acknowledgeAll().
    if (alarm != tripAlarm.cend())
        alarmList.clear(alarm.value(), wallTime());
    session->writeToConsole(tr("Trip over: %1.").arg(text));
    emit tripEnded(text);
}

bool SafetySupervisor::isTripped() const
{
    return trips && trips->anyActive();
}

// ---- Silence ------------------------------------------------------------------

void SafetySupervisor::silenceBegan()
{
    // The id is kept both to end the alarm later and to let laserPermit() leave it out.
    silenceAlarm = alarmList.raise(wallTime(), SilenceWatch::alarmText());
    session->writeToConsoleError(tr("Alarm: %1 (no reply for %2 s).")
                                     .arg(SilenceWatch::alarmText(), QString::number(safety.silence->seconds)));
}

void SafetySupervisor::silenceEnded()
{
    // 0 means no silence alarm is open, for instance after the description went.
    if (silenceAlarm == 0)
        return;
    // It clears itself: seen or not, it no longer counts once replies are back.
    const qint64 time = wallTime();
    alarmList.clear(silenceAlarm, time);
    alarmList.acknowledge(silenceAlarm, time);
    silenceAlarm = 0;
    session->writeToConsole(tr("The board replies again: %1 is over.").arg(SilenceWatch::alarmText()));
}

// ---- Alarms -------------------------------------------------------------------

int SafetySupervisor::acknowledgeAll()
{
    const int count = alarmList.acknowledgeAll(wallTime());
    if (count > 0 && session)
        session->writeToConsole(tr("Alarms acknowledged: %1.").arg(count));
    // The last unacknowledged alarm may have been all that held the permit back.
    updatePermit();
    return count;
}

// ---- The laser permit -----------------------------------------------------------

SafetySupervisor::Permit SafetySupervisor::laserPermit() const
{
    // The first obstacle found gives the reason: a trip that holds, then an alarm that still
    // counts, then a closed port, then the permit window. Acknowledging a trip's alarm therefore
    // does not help while its condition lasts.
    Permit permit;
    if (!safety.present)
        return permit;
    if (trips) {
        for (int i = 0; i < trips->count(); ++i) {
            if (trips->isActive(i)) {
                permit.allowed = false;
                permit.reason = tr("the trip \"%1\" still holds").arg(trips->beginText(i));
                return permit;
            }
        }
    }
    // A trip's alarm, also one from before the description was loaded again;
    // the silence of the board shows in the readings' age instead.
    for (const AlarmList::Alarm &alarm : alarmList.alarms()) {
        if (alarm.counts() && alarm.id != silenceAlarm) {
            permit.allowed = false;
            permit.reason = tr("the alarm \"%1\" is not acknowledged").arg(alarm.text);
            return permit;
        }
    }
    if (permitWindow) {
        // Only a device with a permit rule needs the connection here; without one the permit does
        // not depend on the port.
        if (!session || !session->isPortOpen()) {
            permit.allowed = false;
            permit.reason = tr("%1: not connected").arg(safety.laserPermit->param);
            return permit;
        }
        // The verdict depends on the present time, so it can change with no new reading;
        // permitTicker asks again for that reason.
        const PermitWindow::Verdict verdict = permitWindow->verdict(now(), passMs);
        permit.allowed = verdict.allowed;
        permit.reason = verdict.reason;
        permit.waitMs = verdict.waitMs;
    }
    return permit;
}

bool SafetySupervisor::isLaserOnCommand(const QString &code, quint16 value) const
{
    // The description and a request may write the hex letters of a code in different case; the
    // value is compared as a number.
    return hasLaser && code.compare(laserCode, Qt::CaseInsensitive) == 0 && value == laserOnValue;
}

// Only asks, without telling anyone; refuse() is the variant that reports. Empty means no
// objection, which covers anything that is not the laser's on command. The request is raised to
// upper case first, so "p0010 00ff" is judged as "P0010 00FF".
QString SafetySupervisor::refusal(const QString &request) const
{
    QString code;
    quint16 value = 0;
    if (!safety.present || !parseWrite(request.toUpper(), &code, &value) || !isLaserOnCommand(code, value))
        return QString();
    const Permit permit = laserPermit();
    return permit.allowed ? QString() : permit.reason;
}

QString SafetySupervisor::refuse(const QString &request)
{
    const QString reason = refusal(request);
    if (!reason.isEmpty())
        tellRefusal(reason);
    return reason;
}

void SafetySupervisor::tellRefusal(const QString &reason)
{
    session->writeToConsoleError(tr("Laser on refused: %1.").arg(reason));
    emit laserRefused(reason);
}

void SafetySupervisor::updatePermit()
{
    const Permit permit = laserPermit();
    if (permit.allowed == permitAllowed && permit.reason == permitReason)
        return;
    // Stored before the signal, so a slot that leads back here finds nothing changed and does not
    // set off a second signal.
    permitAllowed = permit.allowed;
    permitReason = permit.reason;
    emit permitChanged(permit.allowed, permit.reason);
}

// ---- The gate -----------------------------------------------------------------

RequestGate::Verdict SafetySupervisor::admit(const QString &request, const QString &origin)
{
    // The driver's own steps come through this gate as well. They pass while it is sending;
    // otherwise each step would be taken as a new target and diverted again.
    Q_UNUSED(origin)
    if (!safety.present || ramps->isSending())
        return Verdict::Pass;
    QString code;
    quint16 value = 0;
    if (!parseWrite(request, &code, &value))
        return Verdict::Pass;
    if (isLaserOnCommand(code, value)) {
        const Permit permit = laserPermit();
        if (!permit.allowed) {
            tellRefusal(permit.reason);
            return Verdict::Refuse;
        }
        // Remembered until the board reports its laser state, so that a trip beginning in between
        // still switches off.
        laserOnSent = true;
        return Verdict::Pass;
    }
    // A register without a ramp, or one already at the target, is written as requested. Once the
    // driver has taken the value, the request itself must not go out, or the board would jump
    // straight to the target.
    switch (ramps->take(code, value)) {
    case RampDriver::Take::NotRamped:
    case RampDriver::Take::AtTarget:
        return Verdict::Pass;
    case RampDriver::Take::Taken:
        break;
    }
    return Verdict::Divert;
}

// ---- Ramps ----------------------------------------------------------------------

bool SafetySupervisor::isRamping(const QString &param) const
{
    // Ramp state lives only in the driver; these calls pass the question on, so there is no second
    // copy to keep in step.
    return ramps->isRamping(param);
}

bool SafetySupervisor::isAnyRamping() const
{
    return ramps->isAnyRamping();
}

double SafetySupervisor::rampTarget(const QString &param) const
{
    return ramps->target(param);
}

QString SafetySupervisor::rampValueText(const QString &param, double value) const
{
    return ramps->valueText(param, value);
}
