/*
 * Runs one recipe at a time against a device session, step by step from the event loop. start()
 * has the recipe checked, holds other writes and calls advance(), which queues runStep(); each
 * step then ends through a command result, the timer or a reading, and leads back to advance().
 * The phase says what the current step is waiting for, and the handlers use it to ignore events
 * that came too late. Pausing freezes the phase with its remaining time, and resumeFrozen() takes
 * it up again. Trouble goes through fail() to endSafe(), which switches the laser off where it can
 * and keeps writes held until finishEnd().
 */
#include "recipes/reciperunner.h"

#include "config/command.h"
#include "protocol/protocol.h"
#include "recipes/recipetarget.h"
#include "recording/csvrecorder.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "session/outputswitches.h"
#include "session/reading.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>

#include <cmath>

namespace {

constexpr double nsPerSecond = 1e9;
// The longest single timer; a longer wait is armed again when it fires.
constexpr qint64 maxTimerMs = 24LL * 3600 * 1000;

// Rounds to the nearest nanosecond: 0.25 s gives 250000000. The reader's longest wait, 1e9 s,
// gives 1e18, which still fits a qint64 (about 9.2e18).
qint64 toNs(double seconds)
{
    return qint64(std::llround(seconds * nsPerSecond));
}

// Takes the enumerator's own name in capitals, so State::Running reads "RUNNING" in messages;
// renaming an enumerator changes the text.
QString stateName(DeviceSession::State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<DeviceSession::State>().valueToKey(static_cast<int>(state)))
        .toUpper();
}

// A parameter without a unit gets the bare number, with no trailing space.
QString withUnit(double value, const QString &unit)
{
    return unit.isEmpty() ? Scpi::number(value) : Scpi::number(value) + QLatin1Char(' ') + unit;
}

} // namespace

// deviceSession must not be null: its requests() is called here to make a connection. All
// connections have this object as receiver or context, so they end with it.
RecipeRunner::RecipeRunner(DeviceSession *deviceSession, ScpiInstrument *scpiInstrument, QObject *parent)
    : QObject(parent)
    , session(deviceSession)
    , instrument(scpiInstrument)
{
    // Registered so that signals carrying these types can also be delivered through queued
    // connections.
    qRegisterMetaType<QList<double>>();
    qRegisterMetaType<RecipeRunner::State>();
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &RecipeRunner::timerFired);
    offTimer.setSingleShot(true);
    connect(&offTimer, &QTimer::timeout, this, [this] {
        // The last resort of an ending: if no report of the off command comes, the run is closed
        // anyway, so that held writes are not held for good.
        if (session)
            session->writeToConsoleError(
                tr("Recipe %1: the laser's off command did not go out within %2 s").arg(current.fileName).arg(offTimeoutMs / 1000));
        finishEnd();
    });

    connect(scpiInstrument, &ScpiInstrument::finished, this,
            [this](const QString &from, const ScpiInstrument::Result &result) {
                // Only a result that run() left pending is taken here, and only under the origin
                // it was sent with; results of other clients' commands pass by.
                if (!commandOut || from != commandOrigin)
                    return;
                // Cleared first, because finishEndWhenDone() and the next start() both ask whether
                // a command is still out.
                commandOut = false;
                if (ending) {
                    // It went out after the off command: the off once more.
                    if (offAfterCommand) {
                        offAfterCommand = false;
                        sendOff();
                    }
                    finishEndWhenDone();
                    return;
                }
                // Neither state holds when the off time-out has already closed the run; the late
                // result then only clears commandOut.
                if (currentState == State::Running || currentState == State::Paused)
                    commandFinished(result);
            });
    connect(deviceSession, &DeviceSession::reading, this, &RecipeRunner::stableReading);
    // Reported from inside the session's handling: taken up afterwards.
    connect(
        deviceSession->requests(), &FollowedRequests::requestFinished, this,
        [this](const QString &request, const QString &from, DeviceSession::RequestOutcome outcome, const QString &) {
            // Delivery is queued, so the ending may be over by now. The origin and the text
            // together pick out this recipe's off command among all finished requests.
            if (!ending || from != endOrigin() || request.compare(offRequest, Qt::CaseInsensitive) != 0)
                return;
            // Each report settles one off command counted by sendOff(); a dropped one is sent
            // again below and counted anew.
            --offsOut;
            if (outcome == DeviceSession::RequestOutcome::Dropped && session && session->isPortOpen()) {
                // The link emptied its queue (a time-out): once more, ahead
                // of whatever comes next.
                sendOff();
                return;
            }
            finishEndWhenDone();
        },
        Qt::QueuedConnection);
    connect(deviceSession, &DeviceSession::portStateChanged, this, [this](bool open) {
        if (!open && isActive())
            fail(tr("the port closed"));
        // Reached with ending set when the port closes during an ending already under way. A run
        // that fails just above has nothing to send and is finished by endSafe() itself.
        if (!open && ending)
            finishEnd(); // nothing more goes out
    });
    connect(deviceSession, &DeviceSession::stateChanged, this, [this](DeviceSession::State state) {
        // A recipe needs the board in Running throughout; leaving that state for any other ends
        // it.
        if (!isActive() || state == DeviceSession::State::Running)
            return;
        if (state == DeviceSession::State::Disconnected) {
            fail(tr("the port closed"));
            return;
        }
        // An error reply sends the board to be identified again: its red
        // line says why.
        const QString error = session->lastError();
        // The session's last error is added only if it differs from the one noted at the start, so
        // that an old error is not given as the cause.
        fail(tr("the board is no longer running (%1)").arg(stateName(state))
             + (error != errorAtStart && !error.isEmpty() ? QStringLiteral(": ") + error : QString()));
    });
    connect(deviceSession, &DeviceSession::linkTimedOut, this, [this] {
        if (isActive())
            fail(tr("the board did not answer in time"));
    });
}

RecipeRunner::~RecipeRunner() = default;

QString RecipeRunner::origin() const
{
    // Marks the recipe's commands and console lines, and is what the result handler compares, so
    // it must stay the same during a run.
    return QStringLiteral("recipe ") + current.fileName;
}

// 0 stands for no step, before the first one or with an empty recipe.
int RecipeRunner::line() const
{
    const RecipeStep *now = step();
    return now ? now->line : 0;
}

// Past the end it stays on the last step: with 5 steps and index 5 it gives step 4, so a message
// after the last step still has a line. The pointer leads into current.steps and holds only until
// current is replaced.
const RecipeStep *RecipeRunner::step() const
{
    if (current.steps.isEmpty() || index < 0)
        return nullptr;
    return &current.steps.at(std::min(index, int(current.steps.size()) - 1));
}

QString RecipeRunner::stateReply() const
{
    switch (currentState) {
    case State::Idle:
        return QStringLiteral("IDLE");
    case State::Running:
        return QStringLiteral("RUNNING,%1,%2").arg(line()).arg(current.lineCount());
    case State::Paused:
        return QStringLiteral("PAUSED,%1,%2").arg(line()).arg(current.lineCount());
    case State::Done:
        return QStringLiteral("DONE");
    case State::Aborted:
        break;
    }
    return QStringLiteral("ABORTED,") + Scpi::quoted(reasonText);
}

void RecipeRunner::setRecorder(CsvRecorder *csvRecorder)
{
    recorder = csvRecorder;
}

void RecipeRunner::setSupervisor(SafetySupervisor *supervisor)
{
    // Where safety is null the ramp checks are passed over, and a sweep's dwell starts as soon as
    // its set command has succeeded.
    safety = supervisor;
    connect(supervisor, &SafetySupervisor::tripBegan, this, [this](const QString &text) {
        if (isActive())
            fail(tr("a trip: %1").arg(text));
    });
    // Refused while one of the recipe's commands runs: that command's.
    connect(supervisor, &SafetySupervisor::laserRefused, this, [this](const QString &reason) {
        // inRun is set only while instrument->run() is on the stack, so a refusal caused by
        // someone else at another time does not end the recipe.
        if (inRun && isActive())
            fail(tr("the laser's on command was refused: %1").arg(reason));
    });
    connect(supervisor, &SafetySupervisor::rampEnded, this, [this](const QString &param) {
        const RecipeStep *now = step();
        // The ramp must be that of the swept parameter, and it is asked for once more, so that the
        // dwell does not begin while the parameter is still ramping.
        if (phase == Phase::SweepRamp && now && now->parameter.compare(param, Qt::CaseInsensitive) == 0
            && !safety->isRamping(param))
            startDwell();
    });
    connect(supervisor, &SafetySupervisor::rampsDone, this, [this] {
        // Completes the hold that hold() put off. resume() and end() clear the flag, so a pause
        // taken back or a finished run does not hold here.
        if (holdAfterRamps && currentState == State::Running) {
            holdAfterRamps = false;
            hold();
        }
    });
}

// Refuses without touching the previous run's data: current is replaced only once the new recipe
// has passed every check. The first step is queued, so on success this returns before anything of
// the recipe is sent.
RecipeReader::Result RecipeRunner::start(const QString &name)
{
    RecipeReader::Result result;
    const auto refuse = [&](int error, const QString &reason) {
        result.error = error;
        result.reason = reason;
        return result;
    };
    if (!session || !instrument)
        return refuse(Scpi::Error::execution, tr("no device session"));
    // While an ending is under way, current still supplies the origin by which the off command's
    // report is recognised.
    if (isActive() || ending)
        return refuse(Scpi::Error::settingsConflict, tr("recipe %1 is running").arg(current.fileName));
    // A command can outlive its run. Started again, the same recipe would have the same origin,
    // and the old result would be taken for one of the new run's.
    if (commandOut)
        return refuse(Scpi::Error::settingsConflict,
                      tr("the last command of recipe %1 is still waiting for the link").arg(current.fileName));
    if (!session->isPortOpen())
        return refuse(Scpi::Error::hardwareMissing, tr("the port is closed"));
    if (session->state() != DeviceSession::State::Running)
        return refuse(Scpi::Error::settingsConflict,
                      tr("the board is not running (%1)").arg(stateName(session->state())));

    // The target is taken from the live session, hence only after the port and the board's state
    // have been checked.
    result = RecipeReader::load(name, RecipeTarget::of(*session));
    if (!result.ok()) {
        session->writeToConsoleError(tr("Recipe refused: %1; nothing was sent").arg(result.refusal()));
        return result;
    }
    current = result.recipe;
    // advance() counts up first, so the first step becomes 0.
    index = -1;
    phase = Phase::None;
    pauseAsked = false;
    reasonText.clear();
    totalKnown = current.knownSecondsFrom(0);
    chainedFromNs = -1;
    sweeps.clear();
    nextSweepNumber = 1;
    startedRecording.clear();
    errors.clear();
    errorAtStart = session->lastError();
    clock.start();
    // Undone by releaseWrites() in end() on completion, or in finishEnd() after an abort; a new
    // way out of a run must release them too.
    instrument->holdWrites(origin(), tr("recipe %1 is running").arg(current.fileName));
    session->writeToConsole(
        tr("Recipe %1 started: %2 steps on %3 lines").arg(current.fileName).arg(current.steps.size()).arg(current.lineCount()));
    setState(State::Running);
    advance();
    return result;
}

void RecipeRunner::setState(State state)
{
    // Set before the signal, since receivers may call back at once and must meet the new state.
    currentState = state;
    emit stateChanged(state);
}

// The one way from a finished step to the next. Phase::None tells runStep() that nothing is
// outstanding.
void RecipeRunner::advance()
{
    ++index;
    phase = Phase::None;
    // From the event loop: a long recipe of quick commands does not nest.
    QMetaObject::invokeMethod(this, &RecipeRunner::runStep, Qt::QueuedConnection);
}

void RecipeRunner::runStep()
{
    // A queued call may come after an abort or a pause, or as a second call once the step has
    // begun; in each case it must not start anything.
    if (currentState != State::Running || phase != Phase::None)
        return;
    // Asked before the end is looked at: a pause requested during the last step still holds, and
    // the recipe completes only after resume().
    if (pauseAsked) {
        hold();
        return;
    }
    // advance() has gone past the last step; a recipe without steps also completes here.
    if (index >= current.steps.size()) {
        end(true, QString());
        return;
    }
    const RecipeStep &now = current.steps.at(index);
    emit stepStarted(index, now.line);
    // A receiver may have paused or aborted it.
    if (currentState != State::Running)
        return;
    switch (now.kind) {
    case RecipeStep::Kind::Interface:
        chainedFromNs = -1;
        phase = Phase::Command;
        runCommand(now.command);
        break;
    case RecipeStep::Kind::Wait:
        startWait(now.seconds);
        break;
    case RecipeStep::Kind::WaitStable:
        chainedFromNs = -1;
        startStable();
        break;
    case RecipeStep::Kind::Sweep:
        chainedFromNs = -1;
        startSweep();
        break;
    }
}

void RecipeRunner::hold()
{
    // Never in the middle of a ramp: the board's set values stand still
    // while the recipe holds.
    if (safety && safety->isAnyRamping()) {
        // The state stays Running until rampsDone; the signal is repeated so that receivers can
        // look again. The phase is kept either way for resumeFrozen().
        holdAfterRamps = true;
        emit stateChanged(currentState);
        return;
    }
    // Between steps: a wait after the pause starts afresh.
    chainedFromNs = -1;
    session->writeToConsole(tr("Recipe %1 paused at line %2").arg(current.fileName).arg(line()));
    setState(State::Paused);
}

// Freezes at once what only waits, and leaves work on its way to the board to reach its next
// boundary.
void RecipeRunner::pause()
{
    if (currentState != State::Running || pauseAsked)
        return;
    pauseAsked = true;
    switch (phase) {
    case Phase::Wait:
    case Phase::SweepDwell:
        // Keeps the rest rather than the deadline, which goes stale during the pause: due at 10 s
        // and paused at 7.5 s leaves 2.5 s, however long the pause lasts.
        heldLeftNs = std::max<qint64>(0, deadlineNs - nowNs());
        timer.stop();
        hold();
        break;
    case Phase::Stable:
        // A negative value means the step has no time-out, and must stay negative.
        if (timeoutLeftNs >= 0)
            timeoutLeftNs = std::max<qint64>(0, timeoutDeadlineNs - nowNs());
        timer.stop();
        hold();
        break;
    case Phase::SweepNext:
        hold();
        break;
    case Phase::None:
    case Phase::Command:
    case Phase::SweepSet:
    case Phase::SweepRamp:
    case Phase::SweepRead:
        // At the boundary after it; the window shows it is pausing.
        emit stateChanged(currentState);
        break;
    }
}

void RecipeRunner::resume()
{
    // The pause has not taken effect yet. Unless a hold was waiting for ramps, nothing has been
    // stopped, and taking the request back is enough.
    if (currentState == State::Running && pauseAsked) {
        pauseAsked = false;
        if (holdAfterRamps) {
            // Frozen for the pause that never came: on again.
            holdAfterRamps = false;
            resumeFrozen();
        }
        emit stateChanged(currentState);
        return;
    }
    if (currentState != State::Paused)
        return;
    pauseAsked = false;
    session->writeToConsole(tr("Recipe %1 resumed at line %2").arg(current.fileName).arg(line()));
    // The state must be Running before the phase goes on, because runStep() and timerFired() do
    // nothing in any other.
    setState(State::Running);
    resumeFrozen();
}

// Goes on from the kept phase. Phases that wait for the board have nothing frozen; their own
// events carry them on.
void RecipeRunner::resumeFrozen()
{
    switch (phase) {
    case Phase::Wait:
    case Phase::SweepDwell:
        deadlineNs = nowNs() + heldLeftNs;
        armTimer();
        break;
    case Phase::Stable:
        // The value is watched for its whole time again.
        insideSinceNs = -1;
        setPointRead = false;
        if (timeoutLeftNs >= 0) {
            timeoutDeadlineNs = nowNs() + timeoutLeftNs;
            deadlineNs = timeoutDeadlineNs;
            armTimer();
        }
        break;
    case Phase::SweepNext:
        sweepSet();
        break;
    case Phase::None:
        // Paused between steps: the step at index has not begun, so it is started now without
        // counting up.
        QMetaObject::invokeMethod(this, &RecipeRunner::runStep, Qt::QueuedConnection);
        break;
    case Phase::Command:
    case Phase::SweepSet:
    case Phase::SweepRamp:
    case Phase::SweepRead:
        break;
    }
}

// Takes the same way as a fault, so the laser's off command is sent here too; it also works on a
// paused recipe.
void RecipeRunner::abort(const QString &reason)
{
    if (!isActive())
        return;
    fail(reason);
}

// ---- Interface commands ---------------------------------------------------------

void RecipeRunner::runCommand(const Scpi::Command &command)
{
    // Set before run(), because a refusal signalled from inside it can end the recipe, and
    // endSafe() must then know that a command may still go out.
    commandOut = true;
    commandOrigin = origin();
    inRun = true;
    const ScpiInstrument::Result result = instrument->run(command, commandOrigin, &errors);
    inRun = false;
    if (result.pending)
        return; // the instrument's finished() goes on
    // An immediate result is handled like a late one. If the run was ended inside run(), the phase
    // is None and commandFinished() does nothing with it.
    commandOut = false;
    commandFinished(result);
}

// Takes both immediate and late results; the phase decides whether it was a sweep's set value or a
// command of the recipe itself.
void RecipeRunner::commandFinished(const ScpiInstrument::Result &result)
{
    const RecipeStep *now = step();
    if (!now)
        return;
    if (phase == Phase::SweepSet) {
        if (result.error != Scpi::Error::none) {
            fail(tr("the sweep's set value was refused: %1").arg(Scpi::errorReply(result.error, result.detail)));
            return;
        }
        // The dwell starts once the value stands: after its ramp.
        if (safety && safety->isRamping(now->parameter)) {
            phase = Phase::SweepRamp;
            return;
        }
        startDwell();
        return;
    }
    if (phase != Phase::Command)
        return;
    if (result.error != Scpi::Error::none) {
        fail(tr("the command failed: %1").arg(Scpi::errorReply(result.error, result.detail)));
        return;
    }
    if (result.hasReply)
        session->writeToConsole(QStringLiteral("[%1] line %2: %3 = %4").arg(origin()).arg(now->line).arg(now->text(), result.reply));
    // Remembers the first file of the recording this recipe started, so that endSafe() stops that
    // one and leaves others running.
    if (Scpi::headerMatches(QStringLiteral("RECord:STARt"), now->command.header) && instrument->recorder())
        startedRecording = instrument->recorder()->files().value(0);
    advance(); // a pause asked meanwhile holds there

}

// ---- Waits ------------------------------------------------------------------------

void RecipeRunner::startWait(double seconds)
{
    // Right after another wait it starts where that one was due: the
    // event loop's delays do not add up over a long recipe.
    const qint64 from = chainedFromNs >= 0 ? chainedFromNs : nowNs();
    // Used once; timerFired() sets it again when this wait is over. With waits of 1 s and 2 s
    // begun at 9 s, a timer firing at 10.004 s still lets the second end at 12 s, not 12.004 s.
    chainedFromNs = -1;
    deadlineNs = from + toNs(seconds);
    phase = Phase::Wait;
    armTimer();
}

void RecipeRunner::armTimer()
{
    const qint64 leftNs = deadlineNs - nowNs();
    // Rounds up to whole milliseconds so as not to fire before the deadline: 1500000 ns becomes 2
    // ms. The cap of 86400000 ms also keeps the value within int.
    const qint64 ms = leftNs <= 0 ? 0 : std::min<qint64>((leftNs + 999999) / 1000000, maxTimerMs);
    timer.start(int(ms));
}

void RecipeRunner::timerFired()
{
    if (currentState != State::Running)
        return;
    // Either the timer fired a little early or the wait is longer than one timer: 25 hours run as
    // 24 hours and then the remaining one.
    if (nowNs() < deadlineNs) {
        armTimer();
        return;
    }
    switch (phase) {
    case Phase::Wait:
        // A wait that comes next starts from here.
        chainedFromNs = deadlineNs;
        advance();
        break;
    case Phase::SweepDwell:
        sweepDwellOver();
        break;
    // For this phase the deadline is the time-out, so reaching it means the value did not settle.
    case Phase::Stable: {
        const RecipeStep *now = step();
        const QString unit = session->parameter(now->parameter).unit;
        fail(tr("%1 did not stay within ±%2 of its set value for %3 s in %4 s (set %5, measured %6)")
                 .arg(now->parameter, withUnit(now->tolerance, unit), Scpi::number(now->seconds),
                      Scpi::number(now->timeout), withUnit(lastSetPoint, unit), withUnit(lastMeasured, unit)));
        break;
    }
    case Phase::None:
    case Phase::Command:
    case Phase::SweepSet:
    case Phase::SweepRamp:
    case Phase::SweepRead:
    case Phase::SweepNext:
        break;
    }
}

// Finds the codes of the measured and the set value to watch for; the step then ends in
// stableReading() or by its time-out.
void RecipeRunner::startStable()
{
    const RecipeStep *now = step();
    measuredCode.clear();
    setPointCode.clear();
    for (const parameter_t &parameter : session->description().parameters) {
        // Both registers are needed, since the measured value is compared with the set value read
        // back; a parameter lacking either fails below.
        if (parameter.name == now->parameter && parameter.real && parameter.value) {
            measuredCode = parameter.real->getCode();
            setPointCode = parameter.value->getCode();
        }
    }
    if (measuredCode.isEmpty()) {
        fail(tr("the model has no %1 to watch").arg(now->parameter));
        return;
    }
    phase = Phase::Stable;
    setPointRead = false;
    insideSinceNs = -1;
    // Not a number until a reading has come, so a time-out before that does not report values from
    // an earlier step.
    lastMeasured = lastSetPoint = std::nan("");
    timeoutLeftNs = -1;
    // Without a time-out no timer runs, and the step lasts until the value is stable or the recipe
    // ends.
    if (!std::isnan(now->timeout)) {
        timeoutDeadlineNs = nowNs() + toNs(now->timeout);
        timeoutLeftNs = toNs(now->timeout);
        deadlineNs = timeoutDeadlineNs;
        armTimer();
    }
}

// Called for each reading of the session; it serves both the stable wait and the rows of a sweep.
void RecipeRunner::stableReading(const Reading &reading)
{
    if (phase == Phase::SweepDwell || phase == Phase::SweepRead) {
        // The flags stay set once a reading has come since startDwell(), so a row is not written
        // from values read before its dwell began.
        sweptSetRead = sweptSetRead || Protocol::sameCode(reading.code, sweptSetCode);
        sweptMeasuredRead = sweptMeasuredRead || Protocol::sameCode(reading.code, sweptMeasuredCode);
        if (phase == Phase::SweepRead && sweptSetRead && sweptMeasuredRead)
            sweepRecord();
        return;
    }
    if (phase != Phase::Stable || currentState != State::Running)
        return;
    // The set value counts as read from the board after the wait began, so
    // that a write just before it is what the value is compared with.
    if (Protocol::sameCode(reading.code, setPointCode)) {
        // Only opens the comparison; the measured readings that follow decide.
        setPointRead = true;
        return;
    }
    if (!Protocol::sameCode(reading.code, measuredCode))
        return;
    const RecipeStep *now = step();
    const DeviceSession::ParameterReading values = session->parameter(now->parameter);
    lastMeasured = values.measured;
    lastSetPoint = values.setPoint;
    // While its set value ramps, the value is not there yet; the set value
    // read after the ramp is the one to stay near.
    if (safety && safety->isRamping(now->parameter)) {
        // Asks for a fresh set value after the ramp and starts the stable time over.
        setPointRead = false;
        insideSinceNs = -1;
        return;
    }
    if (!setPointRead)
        return;
    // Shown values carry the register's decimals; a hair of binary noise
    // does not put a value on the edge outside.
    const bool inside = std::abs(values.measured - values.setPoint) <= now->tolerance * (1 + 1e-9) + 1e-12;
    if (!inside) {
        // A single reading outside starts the time over; the stay must be unbroken.
        insideSinceNs = -1;
        return;
    }
    const qint64 at = nowNs();
    // Counted from the first reading inside: with 5 s asked and the first at 10 s, the step ends
    // at the first reading from 15 s on. With 0 s the first reading inside is enough.
    if (insideSinceNs < 0)
        insideSinceNs = at;
    if (at - insideSinceNs < toNs(now->seconds))
        return;
    // Stops the time-out, which would otherwise fire into a later step.
    timer.stop();
    session->writeToConsole(tr("[%1] line %2: %3 stable within ±%4 of %5 for %6 s")
                                .arg(origin())
                                .arg(now->line)
                                .arg(now->parameter, withUnit(now->tolerance, values.unit),
                                     withUnit(values.setPoint, values.unit), Scpi::number(now->seconds)));
    advance();
}

// ---- Sweeps -----------------------------------------------------------------------

QString RecipeRunner::sweepFolder() const
{
    // Beside the recording's files; the working directory before any.
    const CsvRecorder *files = recorder ? recorder.data() : (instrument ? instrument->recorder() : nullptr);
    // Depends on the file path alone, not on whether a recording is running.
    if (files && !files->filePath().isEmpty())
        return QFileInfo(files->filePath()).absolutePath();
    return QDir::currentPath();
}

// Lays out the columns, creates the file and sends the first value. Each value then goes through
// set, ramp if there is one, dwell and row, until sweepRecord() finds none left.
void RecipeRunner::startSweep()
{
    const RecipeStep *now = step();
    sweepColumns.clear();
    sweptSetCode.clear();
    sweptMeasuredCode.clear();
    for (const parameter_t &parameter : session->description().parameters) {
        if (parameter.name == now->parameter) {
            // A code left empty means there is no such register to wait for; startDwell() then
            // counts it as read.
            sweptSetCode = parameter.value ? parameter.value->getCode() : QString();
            sweptMeasuredCode = parameter.real ? parameter.real->getCode() : QString();
        }
        const QString unit = session->parameter(parameter.name).unit;
        // Every parameter gets its columns, not only the swept one, set value before measured;
        // sweepRecord() fills the rows in this same order.
        if (parameter.value)
            sweepColumns << SweepFile::Column{parameter.name, false, unit};
        if (parameter.real)
            sweepColumns << SweepFile::Column{parameter.name, true, unit};
    }
    QString error;
    if (!sweepFile.create(sweepFolder(), current.name, nextSweepNumber, now->parameter,
                          session->parameter(now->parameter).unit, sweepColumns, &error)) {
        fail(tr("the sweep file cannot be written: %1").arg(error));
        return;
    }
    // Goes on from the number the file actually has, so the next sweep of this recipe starts its
    // numbering after it.
    nextSweepNumber = sweepFile.number() + 1;
    sweeps << sweepFile.path();
    emit sweepStarted(sweepFile.path(), now->parameter, sweepFile.headers());
    // A receiver may have aborted the recipe; end() has then closed the file and no value may go
    // out.
    if (currentState != State::Running)
        return;
    sweepIndex = 0;
    sweepSet();
}

// Sends the value as an interface command, so its result reaches commandFinished() like that of
// any other command.
void RecipeRunner::sweepSet()
{
    const RecipeStep *now = step();
    Scpi::Command command;
    command.header = QStringLiteral("PARAMETER:SETPOINT");
    command.parameters = {Scpi::Parameter{now->parameter, true},
                          Scpi::Parameter{Scpi::number(now->sweepValue(sweepIndex)), false}};
    // Set before the command runs, since its result may be handled before runCommand() returns.
    phase = Phase::SweepSet;
    runCommand(command);
}

// Begins when the set value stands: straight after the command, or at the end of its ramp.
void RecipeRunner::startDwell()
{
    const RecipeStep *now = step();
    phase = Phase::SweepDwell;
    deadlineNs = nowNs() + toNs(now->dwell);
    // Cleared for each value, so every row waits for new readings of the swept parameter.
    sweptSetRead = sweptSetCode.isEmpty();
    sweptMeasuredRead = sweptMeasuredCode.isEmpty();
    if (pauseAsked) {
        // Asked while the value went out: the dwell holds at once.
        heldLeftNs = toNs(now->dwell);
        hold();
        return;
    }
    armTimer();
}

void RecipeRunner::sweepDwellOver()
{
    if (sweptSetRead && sweptMeasuredRead) {
        sweepRecord();
        return;
    }
    // A dwell shorter than a polling pass: the row waits for the values.
    phase = Phase::SweepRead;
}

// Writes one row once the dwell is over and the swept parameter has been read, then sends the next
// value or ends the step.
void RecipeRunner::sweepRecord()
{
    const RecipeStep *now = step();
    QList<double> values;
    for (const SweepFile::Column &column : qAsConst(sweepColumns)) {
        const DeviceSession::ParameterReading reading = session->parameter(column.parameter);
        // The other columns take the session's latest values, which may have been read before this
        // dwell.
        values << (column.measured ? reading.measured : reading.setPoint);
    }
    // The first value of the row is the one the sweep asked for; what the board reports stands in
    // the columns.
    const double value = now->sweepValue(sweepIndex);
    QString error;
    if (!sweepFile.writeRow(QDateTime::currentDateTimeUtc(), value, values, &error)) {
        fail(tr("the sweep file cannot be written: %1").arg(error));
        return;
    }
    emit sweepRow(value, values);
    if (!isActive())
        return;
    // With 5 values the index runs from 0 to 4; after the fifth row it is 5 and the sweep is over.
    if (++sweepIndex < now->sweepCount()) {
        phase = Phase::SweepNext;
        // Holds before the next value goes out, so the board keeps the one just recorded. After
        // the last row the pause holds in runStep() instead.
        if (pauseAsked) {
            hold();
            return;
        }
        sweepSet();
        return;
    }
    sweepFile.close();
    session->writeToConsole(tr("[%1] line %2: sweep of %3 written to %4 (%5 rows)")
                                .arg(origin())
                                .arg(now->line)
                                .arg(now->parameter, QDir::toNativeSeparators(sweepFile.path()))
                                .arg(now->sweepCount()));
    advance();
}

// ---- The end ----------------------------------------------------------------------

double RecipeRunner::knownSecondsLeft() const
{
    if (!isActive())
        return 0.0;
    const RecipeStep *now = step();
    if (!now)
        return totalKnown;
    // The steps after this one in full; the switch adds what is left of the current one.
    double left = current.knownSecondsFrom(index + 1);
    const auto runningLeft = [this] {
        // While paused the deadline is stale and the kept rest counts; a deadline already passed
        // counts as 0.
        const qint64 ns = currentState == State::Paused ? heldLeftNs : deadlineNs - nowNs();
        return std::max(0.0, double(ns) / nsPerSecond);
    };
    switch (phase) {
    case Phase::None:
        // Past the last step, step() still gives that last one, so its time must not be counted
        // again.
        left += index < current.steps.size() ? now->knownSeconds() : 0.0;
        break;
    case Phase::Command:
        break;
    case Phase::Wait:
        left += runningLeft();
        break;
    case Phase::Stable:
        // The least time still needed: of 5 s asked with 2 s already inside, 3 s are left. A
        // time-out is not counted.
        left += std::max(0.0, now->seconds - (insideSinceNs < 0 ? 0.0 : double(nowNs() - insideSinceNs) / nsPerSecond));
        break;
    case Phase::SweepSet:
    case Phase::SweepRamp:
        left += double(now->sweepCount() - sweepIndex) * now->dwell;
        break;
    case Phase::SweepDwell:
        // With 5 values of 2 s, at index 1 and 0.5 s left of its dwell: 3 * 2 + 0.5 = 6.5 s. Ramps
        // are not included.
        left += double(now->sweepCount() - sweepIndex - 1) * now->dwell + runningLeft();
        break;
    case Phase::SweepRead:
        left += double(now->sweepCount() - sweepIndex - 1) * now->dwell;
        break;
    case Phase::SweepNext:
        left += double(now->sweepCount() - sweepIndex) * now->dwell;
        break;
    }
    return left;
}

// One trouble may be reported several ways, such as a time-out and then a change of state; the
// first reason ends the run and stands.
void RecipeRunner::fail(const QString &reason)
{
    if (!isActive())
        return;
    end(false, reason);
}

void RecipeRunner::end(bool completed, const QString &reason)
{
    timer.stop();
    // From here on late results, readings and ramp signals find no phase to act on.
    phase = Phase::None;
    pauseAsked = false;
    holdAfterRamps = false;
    if (sweepFile.isOpen())
        sweepFile.close();
    // A completed recipe sends nothing more: the outputs stay as its last steps left them.
    if (completed) {
        session->writeToConsole(tr("Recipe %1 completed").arg(current.fileName));
        setState(State::Done);
        instrument->releaseWrites();
        emit finished(true, QString());
        return;
    }
    endSafe(reason);
}

void RecipeRunner::endSafe(const QString &reason)
{
    const RecipeStep *now = step();
    // index has not been reset, so the step is still the one at which the run ended.
    reasonText = now ? tr("line %1: %2").arg(now->line).arg(reason) : reason;
    const QString where = now ? tr(" at line %1 (%2)").arg(now->line).arg(now->text()) : QString();
    // An empty request means there is no laser switch; the ending then has nothing to send.
    offRequest = session->outputs()->offRequest(DeviceSession::Output::Laser);
    QString off;
    if (!session->isPortOpen())
        off = tr("the port is closed: nothing can be sent");
    else if (offRequest.isEmpty())
        off = tr("the model has no laser switch");
    else
        off = tr("the laser is switched off");
    session->writeToConsoleError(tr("Recipe %1 ended%2: %3; %4").arg(current.fileName, where, reason, off));

    // What the recipe started is ended with it.
    CsvRecorder *csv = instrument ? instrument->recorder() : nullptr;
    // The first file is compared, so a recording begun after the recipe's own is left running.
    if (csv && !startedRecording.isEmpty() && csv->isRecording() && csv->files().value(0) == startedRecording) {
        csv->stop();
        session->writeToConsole(tr("Recipe %1: recording to %2 ended")
                                    .arg(current.fileName, QDir::toNativeSeparators(startedRecording)));
    }
    // Set before the state changes: a receiver that calls start() from the signal is refused until
    // the off command is dealt with.
    ending = true;
    offsOut = 0;
    // A command still on its way goes out after the off command: the off
    // command follows it once more.
    offAfterCommand = commandOut && !offRequest.isEmpty() && session->isPortOpen();
    setState(State::Aborted);
    // The off command does not wait for a command still on its way. With nothing to send, the run
    // is finished at once below.
    if (!offRequest.isEmpty() && session->isPortOpen()) {
        sendOff();
        offTimer.start(offTimeoutMs);
    }
    finishEndWhenDone();
}

QString RecipeRunner::endOrigin() const
{
    // Apart from the recipe's own: the instrument follows those for the
    // command still on its way.
    return origin() + QStringLiteral(": ending");
}

void RecipeRunner::sendOff()
{
    // Counts only what the session accepted; with nothing accepted there is no report to wait for.
    if (session && session->switchOff(DeviceSession::Output::Laser, endOrigin()))
        ++offsOut;
}

void RecipeRunner::finishEndWhenDone()
{
    // Every off command out, and nothing of the recipe behind them.
    if (offsOut <= 0 && (!commandOut || !offAfterCommand))
        finishEnd();
}

// The last off command, the time-out and a closing port can each lead here; ending lets only the
// first through, so finished() is emitted once.
void RecipeRunner::finishEnd()
{
    if (!ending)
        return;
    ending = false;
    offAfterCommand = false;
    offTimer.stop();
    // Held until now, so that other writes do not mix with the recipe's last commands.
    if (instrument)
        instrument->releaseWrites();
    // Last of all, with the flags cleared, so that a receiver meets a runner that is no longer
    // ending.
    emit finished(false, reasonText);
}
