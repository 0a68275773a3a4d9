#pragma once

#include "safety/rampplan.h"
#include "safety/safetydescription.h"
#include "session/devicesession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class Command;
struct Reading;

// Writes the set-points of a description's ramped parameters as ramps. A
// write of a ramped set register that the supervisor takes over becomes a
// RampPlan from the board's set value (during a ramp: from the last value
// written) to the value of that write, sent one step at a time through the
// session; the last step is that write exactly.
//
// Pacing: a step goes into the link's queue only once the one before it has
// gone out, the board has answered it, and the plan's interval has passed
// since that answer: the board takes a step when it reads it, which may be
// a while after it went out, so that only its answer bounds the time from
// one set value to the next on the board. A step the board never answers
// (a time-out, the port closing) is paced from then. While polling runs a
// reply must also have come in between, so that the walk goes on reading the
// states and faults during a ramp; the plan then counts two commands pauses
// per step, the least the link takes for a write and a read.
class RampDriver : public QObject
{
    Q_OBJECT
public:
    // The commands pause the link keeps, in ms.
    using PauseSource = std::function<int()>;

    RampDriver(DeviceSession *session, PauseSource pause, QObject *parent = nullptr);
    ~RampDriver() override;

    // The ramps of a description just loaded; clear() before it goes.
    void load(const device_t &device);
    void clear();

    // A step of this driver is being sent: the supervisor lets it pass.
    bool isSending() const { return sending; }

    enum class Take {
        NotRamped, // no ramp on that register
        Taken,     // a ramp writes it (or waits for the board's set value first)
        AtTarget,  // the board's set value already is that: it may go as it is
    };
    // A write of raw to the register of code (either letter case).
    Take take(const QString &code, quint16 raw);

    // Every value the session reads: start values, and the replies that
    // let the next step go.
    void readingApplied(const Reading &reading);

    bool isRamping(const QString &param) const;
    bool isAnyRamping() const;
    // In the description's unit; NaN when no ramp runs on it.
    double target(const QString &param) const;
    // How values of the parameter are written in console lines: "150.0 mA".
    QString valueText(const QString &param, double value) const;

signals:
    // A ramp began or turned to a new target (values in the description's unit).
    void rampStarted(const QString &param, double from, double target);
    void rampStepWritten(const QString &param, double value);
    // reached: its last step went out; otherwise it stopped where it was
    // (the link dropped a step, the port closed, the description went).
    void rampEnded(const QString &param, double value, bool reached);
    // No ramp runs any more.
    void rampsDone();

private:
    struct Run;

    Run *find(const QString &code) const;
    Run *findByParam(const QString &param) const;
    RampTiming timing(const Run &run) const;
    bool polling() const;
    void begin(Run &run, double from, double target);
    void trySend(Run &run, bool onReply);
    void requestFinished(const QString &request, const QString &origin, DeviceSession::RequestOutcome outcome);
    void writeAnswered(const QString &request);
    // The link timed out or the port closed: no answer comes to a step
    // sent; the next is paced from now.
    void answersLost();
    // The next step is due no sooner than one interval from now.
    void dueFromNow(Run &run);
    void end(Run &run, bool reached, const QString &why = QString());

    QPointer<DeviceSession> session;
    PauseSource pauseMs;
    std::vector<std::unique_ptr<Run>> runs;
    bool sending = false;
};
