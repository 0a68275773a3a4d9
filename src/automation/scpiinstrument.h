#pragma once

#include "automation/scpiparser.h"
#include "session/devicesession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CsvRecorder;
class ScpiErrorQueue;
namespace ClientFile {
struct Check;
}

// The instrument behind the command interface: runs parsed commands against
// the device session, one at a time for each client (its origin). Queries of
// what the session knows answer at once; a command that sends requests to
// the board (a set-point, a register, the laser, the TEC, an option, a
// preset) finishes when the link has sent them (a read: when the board
// answered), so that a client's next command sees its effect. Every request
// goes through the session's send path with the client's origin.
class ScpiInstrument : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        bool pending = false; // finished() follows
        int error = Scpi::Error::none;
        QString detail;
        bool hasReply = false;
        QString reply;
    };

    // Longest wait for the link to report a command's requests.
    static constexpr int progressTimeoutMs = 10000;

    explicit ScpiInstrument(DeviceSession *session, QObject *parent = nullptr);

    // The CSV recorder that RECord:STARt and RECord:STOP drive: one of its
    // own unless the program hands over the one it shares.
    CsvRecorder *recorder() const;
    void setRecorder(CsvRecorder *recorder);

    // Runs a command for the client named origin, whose error queue is errors.
    // A client has one command running at a time; another client's may run
    // meanwhile.
    Result run(const Scpi::Command &command, const QString &origin, ScpiErrorQueue *errors);

    // The state as SYSTem:CONNection? answers it: "RUNNING", "DISCONNECTED", ...
    static QString connectionStateName(DeviceSession::State state);
    // A command that failed with this error; one that answers this reply.
    static Result failure(int error, const QString &detail = QString());
    static Result answer(const QString &reply);
    // Parameter counts: fewer is -109, more is -108 (*result says which).
    static bool countParameters(const Scpi::Command &command, int count, Result *result);

    // Whether the interface has this command, in this form (query or set).
    static bool isInterfaceCommand(const Scpi::Command &command);

    // Commands of another part of the program (the recipe commands), run
    // after the instrument's own. A write is held while writes are held.
    enum class Kind { Read, Write, AlwaysTaken };
    using Handler = std::function<Result(const Scpi::Command &, const QString &origin, ScpiErrorQueue *errors)>;
    void addCommand(const QString &pattern, bool query, bool set, Kind kind, Handler handler);
    // The end of an added command that answered pending: finished() with it.
    void complete(const QString &origin, const Result &result);

    // Why a request the interface would send must not go out now (the
    // safety supervisor's laser permit); empty when it may. Asked before the
    // laser's on command and the writes of REGister and OPTion: the command
    // then fails with -221 and the reason, and nothing is sent.
    using RequestCheck = std::function<QString(const QString &request)>;
    void setRequestCheck(RequestCheck check);

    // While held, every write of another origin than holder is refused with
    // -221 and the reason ("recipe lis.scpi is running"); queries, off
    // commands and commands that are always taken still run.
    void holdWrites(const QString &holder, const QString &reason);
    void releaseWrites();
    bool writesHeld() const;

    // -257 (wrongName, or notPlain with the path for %1) or -256 for a file
    // a client named; no error when it is taken.
    static Result fileRefusal(const ClientFile::Check &file, const QString &wrongName, const QString &notPlain);
    // "Current 1600 mA is outside 0 .. 1500 mA" (the unit in ASCII).
    static QString outOfRangeText(const QString &name, double value, const QString &unit, double min, double max);

    // LASer OFF or TEC OFF (in any of their spellings), and SEQuence:ABORt,
    // which ends a recipe with the laser's off command.
    static bool isOffCommand(const Scpi::Command &command);
    // A line of off commands, with *OPC?, *OPC or *WAI at most beside them:
    // it goes ahead of the other clients' lines.
    static bool isOffLine(const Scpi::Line &line);

signals:
    // The pending command of the client named origin has finished.
    void finished(QString origin, ScpiInstrument::Result result);

private:
    struct Table;

    Result identify(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result clearStatus(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result operationComplete(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result noReset(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result nextError(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result errorCount(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result connectionState(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result model(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result lastError(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result parameterCatalog(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result setPoint(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result measured(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result minimum(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result maximum(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result unit(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result registerValue(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result laser(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result tec(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result optionCatalog(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result option(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result loadPreset(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result recordStart(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result recordStop(const Scpi::Command &, const QString &, ScpiErrorQueue *);
    Result recordState(const Scpi::Command &, const QString &, ScpiErrorQueue *);

    enum class Field { SetPoint, Measured, Min, Max };
    Result parameterValue(const Scpi::Command &command, Field field);
    Result switchOutput(const Scpi::Command &command, const QString &origin, bool laser);
    // Checks that the session can take a write from the panel's controls now.
    bool refuseUnlessRunning(Result *result) const;
    // Checks the request against the request check.
    bool refuseRequest(const QString &request, Result *result) const;
    // Waits for the requests the call queued with origin; finished() then.
    Result waitFor(const QString &origin, const std::function<bool()> &send, bool read);
    // Waits for a run of writes (a preset) to end; finished() then.
    Result waitForSequence(const QString &origin, int sequence);
    struct Wait;
    void startWait(const QString &origin, std::unique_ptr<Wait> wait);
    void requestFinished(const QString &request, const QString &origin, DeviceSession::RequestOutcome outcome,
                         const QString &reply);
    void sequenceFinished(int written, int total, int sequence);
    void progressTimedOut(const QString &origin);
    void finish(const QString &origin, Result result);

    QPointer<DeviceSession> session;
    QPointer<CsvRecorder> csvRecorder;
    struct Added
    {
        QString pattern;
        bool query = false;
        bool set = false;
        Kind kind = Kind::Read;
        Handler handler;
    };
    std::vector<Added> added;
    RequestCheck requestCheck;
    QString writeHolder;
    QString holdReason;
    // The commands being waited for, by the origin of their client.
    struct Wait
    {
        int outstanding = 0;
        bool read = false;
        int sequence = 0; // a run of writes instead of single requests
        Result result;
        QTimer *progressTimer = nullptr; // the longest wait for the next report
    };
    std::map<QString, std::unique_ptr<Wait>> waits;
    // Counting the requests queued while a command runs.
    bool counting = false;
    QString countingOrigin;
    int counted = 0;
};
