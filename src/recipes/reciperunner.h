#pragma once

#include "automation/scpierrorqueue.h"
#include "automation/scpiinstrument.h"
#include "recipes/recipe.h"
#include "recipes/recipereader.h"
#include "recipes/sweepfile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class CsvRecorder;
class DeviceSession;
class SafetySupervisor;
struct Reading;

// Runs recipes on one board: the one runner of a station, which the window,
// the headless run and the instrument interface (SEQuence:…) all start.
//
// A recipe is read and checked whole first (RecipeReader); a fault refuses
// it with nothing sent. Then its steps run one after the other:
//  - an interface command runs through the instrument, exactly as a
//    client's would, with the runner's own origin ("recipe lis.scpi"): set
//    values go through the session and everything that guards its writes;
//    the next step starts when the command's requests have gone out (a
//    query: when it was answered; the answer goes to the console and log);
//  - WAIT and a sweep's dwell run against the monotonic clock: each wait's
//    end is fixed when it starts (a wait that follows a wait starts where
//    the first one was due, so that nothing adds up over a long recipe);
//  - WAIT:STABle follows the session's readings of the parameter's
//    measured value, compared with its set value as read from the board
//    after the wait began;
//  - SWEep writes each value, waits its dwell and appends a row to
//    "<recipe>-sweep-<N>.csv" beside the recording's files (or in the
//    working directory): the values as last read, the swept parameter's
//    set-point and measured value read after its value went out (a dwell
//    shorter than a polling pass waits for them).
// While a recipe runs, the instrument takes no write from its clients (off
// commands excepted).
//
// A recipe that is aborted (abort(): the operator, SEQ:ABOR, a signal) or
// whose step fails (an error of a command, a WAIT:STAB time-out, the port
// closing, the board no longer running, a trip) ends safe: the laser
// button's off command goes out ahead of everything queued (and once more
// after a command of the recipe that was still on its way, so that the off
// command is the last word), the sweep file and a recording the recipe
// started are ended, and a console line names the step and the reason. The
// TEC is left as it is. finished() follows once the off command has gone
// out.
//
// pause() holds the recipe at the next step boundary: a wait (WAIT,
// WAIT:STAB, a dwell) holds at once and goes on with the time it had left
// (WAIT:STAB watches its whole time again); a command under way is finished
// first. resume() goes on.
class RecipeRunner : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Running, Paused, Done, Aborted };
    Q_ENUM(State)

    // The longest wait for the off command to go out at the end.
    static constexpr int offTimeoutMs = 10000;

    RecipeRunner(DeviceSession *session, ScpiInstrument *instrument, QObject *parent = nullptr);
    ~RecipeRunner() override;

    // Reads the file (relative names from the working directory, *.scpi
    // plain files up to 1 MiB), checks it against the board as it is now and
    // starts it. A refusal (the board not running, a recipe running
    // already, a fault of the file) comes back with nothing sent; the
    // console has it too.
    RecipeReader::Result start(const QString &name);

    State state() const { return currentState; }
    bool isActive() const { return currentState == State::Running || currentState == State::Paused; }
    // Ended early, and the laser's off command not gone out yet.
    bool isEnding() const { return ending; }
    // The recipe that runs or ran last.
    const Recipe &recipe() const { return current; }
    // The step under way (its index into recipe().steps, and its line);
    // -1 and 0 before the first.
    int stepIndex() const { return index; }
    int line() const;
    // Asked to pause, and not holding yet (a command finishes first).
    bool isPausing() const { return pauseAsked && currentState == State::Running; }
    // Why the last recipe ended early, with its line: "line 12: …".
    QString endReason() const { return reasonText; }
    // The answer to SEQuence:STATe?: IDLE, RUNNING,<line>,<lines>,
    // PAUSED,<line>,<lines>, DONE, ABORTED,"<reason>".
    QString stateReply() const;
    // The origin of the runner's requests ("recipe lis.scpi").
    QString origin() const;

    // The time the rest of the recipe takes by its numbers (waits, dwells,
    // the least time of a WAIT:STAB), and the whole of it.
    double knownSecondsLeft() const;
    double knownSecondsTotal() const { return totalKnown; }
    // The sweep files written by the recipe so far.
    QStringList sweepFiles() const { return sweeps; }

    // The station's recorder, whose folder the sweep files go to.
    void setRecorder(CsvRecorder *recorder);
    // The station's safety supervisor: a trip ends the recipe, a refused
    // laser on command fails its step, and ramps are waited for (a sweep's
    // dwell starts once its value's ramp is over, WAIT:STAB counts no
    // reading while the parameter ramps, a pause holds only once no ramp
    // runs).
    void setSupervisor(SafetySupervisor *supervisor);

public slots:
    void pause();
    void resume();
    // Ends the recipe safe; reason for the console, e.g. "the operator
    // aborted it". Nothing while no recipe runs.
    void abort(const QString &reason);

signals:
    void stateChanged(RecipeRunner::State state);
    // A step starts (the window marks its line).
    void stepStarted(int index, int line);
    // A sweep's file was created with these column headings ("Time", the
    // step, then each value).
    void sweepStarted(const QString &path, const QString &parameter, const QStringList &headers);
    // One row of it: the step's set value, then the values in the order of
    // the headers after the step.
    void sweepRow(double stepValue, const QList<double> &values);
    // The recipe has ended (completed: it ran to its end); when it ended
    // early, the off command has gone out (or could not).
    void finished(bool completed, const QString &reason);

private:
    enum class Phase { None, Command, Wait, Stable, SweepSet, SweepRamp, SweepDwell, SweepRead, SweepNext };

    void setState(State state);
    void advance();
    void runStep();
    void runCommand(const Scpi::Command &command);
    void commandFinished(const ScpiInstrument::Result &result);
    void startWait(double seconds);
    void armTimer();
    void timerFired();
    void startStable();
    void stableReading(const Reading &reading);
    void startSweep();
    void sweepSet();
    void startDwell();
    void sweepDwellOver();
    void sweepRecord();
    void hold();
    // Goes on with what a pause froze (a wait's time left, the next step).
    void resumeFrozen();
    void fail(const QString &reason);
    void end(bool completed, const QString &reason);
    void endSafe(const QString &reason);
    QString endOrigin() const;
    void sendOff();
    void finishEnd();
    void finishEndWhenDone();
    qint64 nowNs() const { return clock.nsecsElapsed(); }
    const RecipeStep *step() const;
    QString sweepFolder() const;

    QPointer<DeviceSession> session;
    QPointer<ScpiInstrument> instrument;
    QPointer<CsvRecorder> recorder;
    QPointer<SafetySupervisor> safety;
    // Inside the instrument's run of one of our commands.
    bool inRun = false;
    // Asked to pause while a ramp runs: it holds once none does.
    bool holdAfterRamps = false;
    ScpiErrorQueue errors;
    Recipe current;
    State currentState = State::Idle;
    Phase phase = Phase::None;
    int index = -1;
    bool pauseAsked = false;
    QString reasonText;
    double totalKnown = 0.0;
    QString errorAtStart;

    QElapsedTimer clock;
    QTimer timer;
    // The end of the wait under way, on clock; while held, what was left.
    qint64 deadlineNs = 0;
    qint64 heldLeftNs = 0;
    // Where the last wait was due: a wait right after it starts there.
    qint64 chainedFromNs = -1;

    // The instrument has a command of ours that has not finished (it may
    // outlive the recipe that sent it).
    bool commandOut = false;
    QString commandOrigin;

    // WAIT:STAB: the registers followed, whether the set value was read
    // since the wait began, since when the value has stayed inside.
    QString measuredCode;
    QString setPointCode;
    bool setPointRead = false;
    qint64 insideSinceNs = -1;
    qint64 timeoutLeftNs = -1; // -1: no time-out
    qint64 timeoutDeadlineNs = 0;
    double lastMeasured = 0.0;
    double lastSetPoint = 0.0;

    // SWEep: the value under way, the file, the swept parameter's set-point
    // and measured value read since its value went out.
    qint64 sweepIndex = 0;
    bool sweptSetRead = false;
    bool sweptMeasuredRead = false;
    QString sweptSetCode;
    QString sweptMeasuredCode;
    SweepFile sweepFile;
    QList<SweepFile::Column> sweepColumns;
    QStringList sweeps;
    int nextSweepNumber = 1;

    // A recording the recipe started, by its first file.
    QString startedRecording;

    // Ending: the off commands on their way, and one more to send once a
    // command of the recipe still on its way has gone out.
    bool ending = false;
    int offsOut = 0;
    bool offAfterCommand = false;
    QString offRequest;
    QTimer offTimer;
};
