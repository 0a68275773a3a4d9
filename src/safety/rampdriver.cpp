#include "safety/rampdriver.h"

#include "config/command.h"
#include "config/units.h"
#include "protocol/protocol.h"
#include "session/followedrequests.h"
#include "session/reading.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

struct RampDriver::Run
{
    SafetyDescription::Ramp ramp;
    Command *value = nullptr; // the set register; the description's
    QString origin;           // the steps' origin on the console: "<param> ramp"
    int decimals = 0;
    RampPlan plan;
    bool running = false;
    // The board's set value is not known yet: the target waits for it.
    bool waitingForStart = false;
    double heldTarget = 0.0;
    // The step in the link, until it went out, and the last value that did
    // (the start before the first).
    QString inLink;
    double outValue = 0.0;
    // The step sent last, until the board has answered it.
    QString unanswered;
    // When the next step may go out, on the driver's clock, and whether a
    // reply has come since the last step went out.
    qint64 dueNs = 0;
    bool replySinceOut = true;
    QTimer timer;
};

namespace {

// The unit of a register's values in the description: °C for a temperature.
QString unitOf(const Command *command)
{
    return Units::shownUnit(command->descriptionUnit(), command->isTemperature(),
                            Units::symbolOf(TemperatureScale::Celsius));
}

// One clock for every ramp: steps are paced against it, in nanoseconds, as
// whole milliseconds would let a step go up to one early.
qint64 nowNs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed();
}

constexpr qint64 nsPerMs = 1000 * 1000;

// A timer's time to a moment, rounded up to whole milliseconds.
int msUntil(qint64 dueNs, qint64 now)
{
    return int(std::max<qint64>(0, (dueNs - now + nsPerMs - 1) / nsPerMs));
}

// The value of raw bits in the register's unit, as the board reads them.
double valueOf(Command *command, quint16 raw)
{
    const int number = command->isSigned() ? int(qint16(raw)) : int(raw);
    return double(number) / command->getDivider();
}

} // namespace

RampDriver::RampDriver(DeviceSession *session, PauseSource pause, QObject *parent)
    : QObject(parent), session(session), pauseMs(std::move(pause))
{
    // Reported from inside the session's own handling: taken up afterwards.
    connect(
        session->requests(), &FollowedRequests::requestFinished, this,
        [this](const QString &request, const QString &origin, DeviceSession::RequestOutcome outcome, const QString &) {
            requestFinished(request, origin, outcome);
        },
        Qt::QueuedConnection);
    // Queued as well, so that it never overtakes the report of the write.
    connect(session->requests(), &FollowedRequests::writeAnswered, this,
            [this](const QString &request) { writeAnswered(request); }, Qt::QueuedConnection);
    // No answer comes after these.
    connect(session, &DeviceSession::linkTimedOut, this, &RampDriver::answersLost);
    connect(session, &DeviceSession::portStateChanged, this, [this](bool open) {
        if (!open)
            answersLost();
    });
}

RampDriver::~RampDriver() = default;

void RampDriver::load(const device_t &device)
{
    clear();
    for (const SafetyDescription::Ramp &ramp : device.safety.ramps) {
        for (const parameter_t &parameter : device.parameters) {
            if (parameter.name != ramp.param || !parameter.value)
                continue;
            auto run = std::make_unique<Run>();
            run->ramp = ramp;
            run->value = parameter.value;
            run->origin = ramp.param + QStringLiteral(" ramp");
            run->decimals = std::max(0, int(std::lround(std::log10(std::max(1.0, parameter.value->getDivider())))));
            run->timer.setSingleShot(true);
            run->timer.setTimerType(Qt::PreciseTimer);
            Run *raw = run.get();
            connect(&run->timer, &QTimer::timeout, this, [this, raw] { trySend(*raw, false); });
            runs.push_back(std::move(run));
            break;
        }
    }
}

void RampDriver::clear()
{
    const bool wasRamping = isAnyRamping();
    for (const std::unique_ptr<Run> &run : runs) {
        if (run->running)
            emit rampEnded(run->ramp.param, run->outValue, false);
    }
    runs.clear();
    if (wasRamping)
        emit rampsDone();
}

RampDriver::Run *RampDriver::find(const QString &code) const
{
    for (const std::unique_ptr<Run> &run : runs) {
        if (run->value->getCode().compare(code, Qt::CaseInsensitive) == 0)
            return run.get();
    }
    return nullptr;
}

RampDriver::Run *RampDriver::findByParam(const QString &param) const
{
    for (const std::unique_ptr<Run> &run : runs) {
        if (run->ramp.param == param)
            return run.get();
    }
    return nullptr;
}

bool RampDriver::polling() const
{
    return session && session->isAutosendEnabled();
}

RampTiming RampDriver::timing(const Run &run) const
{
    RampTiming timing;
    timing.rate = run.ramp.rate;
    timing.stepMs = run.ramp.stepMs;
    // A write and, while polling runs, a read between two steps.
    timing.pauseMs = (pauseMs ? pauseMs() : 0) * (polling() ? 2 : 1);
    timing.grid = 1.0 / run.value->getDivider();
    return timing;
}

QString RampDriver::valueText(const QString &param, double value) const
{
    const Run *run = findByParam(param);
    if (!run)
        return QString::number(value);
    const QString unit = unitOf(run->value);
    return QString::number(value, 'f', run->decimals) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
}

RampDriver::Take RampDriver::take(const QString &code, quint16 raw)
{
    Run *run = find(code);
    if (!run)
        return Take::NotRamped;
    const double target = valueOf(run->value, raw);
    const QString &param = run->ramp.param;

    if (run->running && run->waitingForStart) {
        run->heldTarget = target;
        return Take::Taken;
    }
    if (run->running) {
        // From the last value written, never a jump.
        const double from = run->plan.lastWritten();
        run->plan = RampPlan(from, target, timing(*run));
        session->writeToConsole(tr("%1: ramping on from %2 to %3").arg(param, valueText(param, from),
                                                                       valueText(param, target)));
        emit rampStarted(param, from, target);
        if (run->plan.isDone() && run->inLink.isEmpty())
            end(*run, true);
        return Take::Taken;
    }
    if (!run->value->hasValue()) {
        // Where to start from is the board's to say: it is asked first.
        run->running = true;
        run->waitingForStart = true;
        run->heldTarget = target;
        session->writeToConsole(tr("%1: reading the board's set value before ramping to %2")
                                    .arg(param, valueText(param, target)));
        session->readRegister(run->value->getCode());
        return Take::Taken;
    }
    const double from = run->value->value();
    const RampPlan plan(from, target, timing(*run));
    if (plan.isDone())
        return Take::AtTarget;
    begin(*run, from, target);
    return Take::Taken;
}

void RampDriver::begin(Run &run, double from, double target)
{
    run.plan = RampPlan(from, target, timing(run));
    run.running = true;
    run.waitingForStart = false;
    run.inLink.clear();
    run.unanswered.clear();
    run.outValue = from;
    run.replySinceOut = true;
    const QString &param = run.ramp.param;
    session->writeToConsole(tr("%1: ramping from %2 to %3 at %4 %5/s (%6 s)")
                                .arg(param, valueText(param, from), valueText(param, target),
                                     QString::number(run.ramp.rate), unitOf(run.value),
                                     QString::number(double(run.plan.durationMs()) / 1000.0, 'f', 1)));
    emit rampStarted(param, from, target);
    if (run.plan.isDone()) {
        end(run, true);
        return;
    }
    // The first step one interval after the start, as the plan has it.
    dueFromNow(run);
}

void RampDriver::dueFromNow(Run &run)
{
    const qint64 now = nowNs();
    run.dueNs = std::max(run.dueNs, now + run.plan.writeIntervalMs() * nsPerMs);
    run.timer.start(msUntil(run.dueNs, now));
}

void RampDriver::readingApplied(const Reading &reading)
{
    for (const std::unique_ptr<Run> &run : runs) {
        if (!run->running)
            continue;
        if (run->waitingForStart) {
            if (reading.code == run->value->getCode() && std::isfinite(reading.value)) {
                const double from = reading.value;
                const double target = run->heldTarget;
                if (RampPlan(from, target, timing(*run)).isDone()) {
                    // Already there: nothing to write.
                    run->running = run->waitingForStart = false;
                    emit rampEnded(run->ramp.param, from, true);
                    if (!isAnyRamping())
                        emit rampsDone();
                    continue;
                }
                begin(*run, from, target);
            }
            continue;
        }
        if (run->inLink.isEmpty()) {
            run->replySinceOut = true;
            trySend(*run, true);
        }
    }
}

void RampDriver::answersLost()
{
    for (const std::unique_ptr<Run> &run : runs) {
        if (run->unanswered.isEmpty())
            continue;
        // Whatever the board made of the step, it did so before now; the
        // next step finds the link as it is then.
        run->unanswered.clear();
        if (run->running && !run->waitingForStart && !run->plan.isDone())
            dueFromNow(*run);
    }
}

void RampDriver::trySend(Run &run, bool onReply)
{
    if (!run.running || run.waitingForStart || !run.inLink.isEmpty() || !run.unanswered.isEmpty()
        || run.plan.isDone() || !session)
        return;
    const bool walking = polling();
    if (walking && !run.replySinceOut)
        return; // the next reply lets it go
    // After a reply the link keeps one commands pause before anything goes
    // out: a step queued now leaves no sooner than that.
    const qint64 lead = onReply && walking ? qint64(pauseMs ? pauseMs() : 0) * nsPerMs : 0;
    const qint64 now = nowNs();
    if (now + lead < run.dueNs) {
        if (!onReply)
            run.timer.start(msUntil(run.dueNs, now));
        return;
    }
    const RampPlan::Step step = run.plan.next();
    const int raw = roundHalfUp(step.value * run.value->getDivider());
    const QString request = Protocol::writeRequest(run.value->getCode(), raw).toUpper();
    sending = true;
    const bool queued = session->send(request, run.origin);
    sending = false;
    if (!queued) {
        end(run, false, tr("the port is closed"));
        return;
    }
    run.plan.markWritten();
    run.inLink = request;
    run.unanswered = request;
    run.replySinceOut = false;
    run.timer.stop();
}

void RampDriver::requestFinished(const QString &request, const QString &origin,
                                 DeviceSession::RequestOutcome outcome)
{
    for (const std::unique_ptr<Run> &entry : runs) {
        Run &run = *entry;
        if (run.origin != origin || run.inLink != request)
            continue;
        run.inLink.clear();
        if (outcome != DeviceSession::RequestOutcome::Written) {
            end(run, false, tr("the link dropped its write %1").arg(request));
            return;
        }
        run.outValue = run.plan.lastWritten();
        emit rampStepWritten(run.ramp.param, run.outValue);
        if (run.plan.isDone()) {
            end(run, true);
            return;
        }
        // Until the board's answer: no sooner than one interval from now,
        // and from the answer once it comes (if it has not come already).
        dueFromNow(run);
        return;
    }
}

void RampDriver::writeAnswered(const QString &request)
{
    for (const std::unique_ptr<Run> &entry : runs) {
        Run &run = *entry;
        if (run.unanswered.isEmpty() || run.unanswered.compare(request, Qt::CaseInsensitive) != 0)
            continue;
        run.unanswered.clear();
        if (!run.running || run.plan.isDone())
            return;
        // Answered before it was reported written: the report sets the time.
        if (run.inLink.isEmpty())
            dueFromNow(run);
        return;
    }
}

void RampDriver::end(Run &run, bool reached, const QString &why)
{
    run.running = false;
    run.waitingForStart = false;
    run.timer.stop();
    const QString &param = run.ramp.param;
    const double value = run.outValue;
    if (reached)
        session->writeToConsole(tr("%1: at %2 (ramp done)").arg(param, valueText(param, value)));
    else
        session->writeToConsoleError(
            tr("%1: the ramp stopped at %2: %3").arg(param, valueText(param, value), why));
    emit rampEnded(param, value, reached);
    if (!isAnyRamping())
        emit rampsDone();
}

bool RampDriver::isRamping(const QString &param) const
{
    const Run *run = findByParam(param);
    return run && run->running;
}

bool RampDriver::isAnyRamping() const
{
    return std::any_of(runs.cbegin(), runs.cend(), [](const std::unique_ptr<Run> &run) { return run->running; });
}

double RampDriver::target(const QString &param) const
{
    const Run *run = findByParam(param);
    if (!run || !run->running)
        return std::numeric_limits<double>::quiet_NaN();
    return run->waitingForStart ? run->heldTarget : run->plan.target();
}
