#pragma once

#include "config/device.h"
#include "config/setpoint.h"
#include "session/linkoutage.h"
#include "session/parameteraccess.h"
#include "session/pollrefusals.h"
#include "session/reading.h"
#include "session/requestgate.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class AppSettings;
class Command;
class ComPort;
class FollowedRequests;
class LedStrip;
class OutputSwitches;
class PortLifecycle;
class PresetFiles;
class SavedOptions;
class xmlReader;
namespace Protocol {
struct Reply;
}

// The board as the program knows it, without any window: the link, the
// configuration reader and the loaded description, and everything that runs
// on them. It identifies the board (and resumes it after a time-out), loads
// the model's description, walks the registers while autosend is on,
// dispatches every reply and sends every request through one path. Parts of
// it live in units of their own, which it owns and feeds, each with the
// signals of its concern:
//
//   port()      PortLifecycle: opening and closing, the line settings,
//               Autoconnect and a lost port watched for
//   requests()  FollowedRequests: requests sent with an origin, runs of writes
//   options()   SavedOptions: the option check boxes and their file in cfgs/
//   outputs()   OutputSwitches: the laser and TEC requests and states
//   leds()      LedStrip: the LED strip's colours and the link's state
//   and the settings files (*.msf, PresetFiles) behind loadSettingsFile()
//   and saveSettingsFile().
//
// Every request to the board goes through queueRequest() (by way of
// sendDataToPort(), send() and switchOff()): upper-cased and queued on the
// link while the port is open, dropped otherwise. The link keeps one
// exchange in flight and paces the requests; each request is echoed to the
// console once written.
//
// A window is one way to show it; the session emits what changed:
//
//  Console and log
//   consoleLine(text, colour)   a console line (also for the log file); the
//                               link's "-> request" echo comes this way too
//   errorLine(text)             a red console line that the operator must
//                               see (the window also shows it in its status
//                               bar); lastError() keeps the last one
//   logLine(text)               a line for the log file only
//
//  Connection
//   portStateChanged(open)      the port opened or closed, after the session
//                               has handled it
//   stateChanged(state)         Disconnected, Identifying, Choosing, Running,
//                               NoDescription
//   modelChoiceNeeded(names, index)
//                               the operator must pick the model (index: the
//                               current one, -1 for none); answer with
//                               selectModel()
//   linkTimedOut()              no reply within the link's time-out; the board
//                               is being identified again
//   deviceResumed()             the same model answered again: it goes on
//                               with its description and panel as they were
//
//  Description
//   descriptionLoaded()         a description was loaded; the panel is built
//                               from description() now
//   descriptionAboutToBeCleared()
//                               drop every pointer into the description
//   descriptionCleared()        the description is empty again
//   controlsEnabledChanged(on)  the panel is to be enabled or disabled
//
//  Values
//   reading(reading)            a reply stored a register's value: code,
//                               raw bits, the value in the description's
//                               unit (°C for a temperature) and time; what
//                               every view of the values takes
//   pollPassCompleted()         the polling walk wrapped around: every
//                               register due in that pass has been read
//   autosendChanged(on)         polling was switched on or off
//
// The description holds records only; a window makes its own widgets from
// them when descriptionLoaded comes, and drops them at
// descriptionAboutToBeCleared.
class DeviceSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Disconnected, Identifying, Choosing, Running, NoDescription };
    Q_ENUM(State)

    // The two outputs the board switches.
    enum class Output { Laser, Tec };
    Q_ENUM(Output)

    // A parameter in displayed units (ParameterAccess).
    using ParameterReading = ParameterAccess::Reading;
    // What became of a set-point asked for, and what a set-point outside
    // its limits gets (SetPoint).
    using SetPointResult = SetPoint::Result;
    using OutOfRange = SetPoint::OutOfRange;

    // What became of a request sent with an origin (FollowedRequests).
    enum class RequestOutcome {
        Written,  // a write request went out to the board
        Answered, // the board answered a read request (the reply comes along)
        Dropped,  // the link emptied its queue (time-out, identification,
                  // port closed) or lost the exchange before it was done
    };
    Q_ENUM(RequestOutcome)

    struct PresetResult
    {
        // Refused: too large, or a line whose code or value is not four hex
        // digits; nothing was sent.
        enum class Status { Loaded, Missing, Unreadable, Refused, OtherDevice, NoDeviceLine };
        Status status = Status::Missing;
        QString message; // the console text shown for it
        int sequence = 0; // Loaded: the run of its writes (writeSequenceFinished)
    };

    explicit DeviceSession(AppSettings *appSettings, QObject *parent = nullptr);
    ~DeviceSession() override;

    // The units of the session, for the views to connect to and ask.
    PortLifecycle *port() const { return portLife; }
    FollowedRequests *requests() const { return followed; }
    SavedOptions *options() const { return savedOptions; }
    OutputSwitches *outputs() const { return switches; }
    LedStrip *leds() const { return ledStrip; }

    // Reads the model list and the baud rates of the configuration file.
    // Connect first: it reports on the console.
    void loadCommonConfig();
    const QList<availableDev_t> &models() const { return deviceList; }
    const QList<quint32> &baudRates() const { return baudList; }

    State state() const { return currentState; }
    bool isPortOpen() const { return portOpen; }
    bool isConfigLoaded() const { return configLoaded; }
    bool isAutosendEnabled() const { return autosendEnabled; }
    bool isLinkActive() const;
    quint16 modelId() const { return currentDeviceId; }
    QString modelName() const { return configLoaded ? device.name : QString(); }
    QString lastError() const { return lastErrorText; }
    const device_t &description() const { return device; }
    // Whether the request (as it went out, without its CR) still waits in
    // the link's queue or is the one in flight.
    bool isRequestPending(const QString &request) const;

    QStringList parameterNames() const;
    // By name, ignoring letter case.
    ParameterReading parameter(const QString &name) const;
    // A set-point in displayed units, checked against the limits the panel
    // shows (SetPoint::forEntry) and sent with the origin.
    SetPointResult setParameter(const QString &name, double value, const QString &origin = QString(),
                                OutOfRange rule = OutOfRange::Clamp);
    // The same for the parameter at an index of description().parameters,
    // as the panel's controls stand (names need not be unique).
    SetPointResult setParameterAt(int index, double value, const QString &origin = QString(),
                                  OutOfRange rule = OutOfRange::Clamp);
    // A place of the parameter's slider in raw steps of the displayed unit
    // (the slider, its keys, "+" and "-"), written as it stands
    // (SetPoint::forPosition).
    SetPointResult setParameterPositionAt(int index, int position, const QString &origin = QString());

    // The register of a code as the description writes it; null when none.
    Command *command(const QString &code) const;
    void readRegister(const QString &code, const QString &origin = QString());
    // The low 16 bits of raw, two's complement for negative numbers.
    void writeRegister(const QString &code, int raw, const QString &origin = QString());

    // As the laser and TEC buttons: nothing unless the port is open and the
    // model has the button; the board's next state word shows the result.
    // Off is switchOff().
    bool switchLaser(bool on, const QString &origin = QString());
    bool switchTec(bool on, const QString &origin = QString());
    // The one way to switch the laser or the TEC off, for the buttons, the
    // instrument interface and whatever else stops the board: the off
    // command (OutputSwitches::offRequest) goes out ahead of every queued
    // request, as soon as the exchange in flight is over, in any state while
    // the port is open. False, with nothing sent, when the port is closed or
    // the loaded model has no such switch.
    bool switchOff(Output output, const QString &origin = QString());

    // Replays a settings file (*.msf) through the send path when it names
    // the connected model, after checking all of it; the console shows the
    // outcome, the lines left out and, once the writes have gone out, how
    // many were sent (requests()->writeProgress meanwhile).
    PresetResult loadSettingsFile(const QString &file, const QString &origin = QString());
    // Writes the loaded model's register values to a settings file (".msf"
    // appended unless the name ends in it) and returns its absolute path;
    // empty, with nothing written, while no description is loaded. Failures
    // go to the console.
    QString saveSettingsFile(const QString &file);

    // The temperature symbol temperatures are shown in ("C" or "F", as
    // stored); readings keep °C whatever it is.
    QString temperatureSymbol() const;
    // Stores the temperature symbol ("C" or "F") and re-renders every
    // temperature register in it.
    void setTemperatureSymbol(const QString &symbol);

    // Sends write requests one after another and follows them out
    // (requests()->writeProgress as each reaches the port,
    // writeSequenceFinished and a console line at the end). While polling
    // runs, each write leaves the reads queued meanwhile their turn before
    // the next one goes into the queue, so that states and faults keep
    // being read during a long run. Emptying the link's queue (polling
    // switched, an error reply, a time-out, the port closing) ends the run:
    // what had not gone out is counted as dropped. The run's id; 0 when
    // nothing was sent (the port is closed, or there is nothing to write).
    int sendWriteSequence(const QString &label, const QStringList &requests, const QString &origin = QString());

    // Registers the board refused three times in a row: polling passes them
    // over until the next connection or model load.
    QStringList registersLeftOut() const;

    // What every request but the off commands passes before it is queued
    // (the safety supervisor); null for none. Not owned: the gate unsets
    // itself before it goes.
    void setRequestGate(RequestGate *gate);

public slots:
    // Opening hands the link the line settings as stored at that moment.
    void setPortState(bool open);
    // The one way out to the board.
    void sendDataToPort(QString msg);
    // The same, naming where the request comes from (requests()->
    // requestQueued); false when the port is closed and nothing was queued.
    // A request with an origin shows in the console as "[origin] request"
    // when it is queued, and is followed until requests()->requestFinished
    // reports it: a write once it went out, a read with the board's reply
    // (which does not move the polling walk on: the walk has its own
    // request outstanding), or dropped.
    bool send(const QString &request, const QString &origin);
    // Polling on or off; off also empties the link's queue.
    void comSetDataTransfer(bool state);
    // One step of the polling walk ("Next command").
    void sendNextComCommand();
    void startDeviceIdent();
    // Asks the operator for the model (modelChoiceNeeded).
    void reselectDevice();
    // The operator's pick, by name ignoring letter case; false when the
    // model list has no such name.
    bool selectModel(const QString &name);
    void loadDeviceConfig(ushort id);
    void setLedState(QString code, ushort value);
    // Lines of the session's users, through the same console and log.
    void writeToConsole(QString str, Qt::GlobalColor color = Qt::yellow);
    void writeToConsoleError(QString str);

    // What the link and the configuration reader report; connected to them
    // already, public so that the window's slots of the same names reach them.
    void readComData_Slot(QByteArray str);
    void loadConfigFinished(bool ok);
    void loadConfigProgramFinished(bool ok);
    void comPortTimeout();
    void comPortError(QString msg);
    void prepareToSendNextCommand();

signals:
    void consoleLine(QString text, Qt::GlobalColor color);
    void errorLine(QString text);
    void logLine(QString text);
    void portStateChanged(bool open);
    void stateChanged(DeviceSession::State state);
    void modelChoiceNeeded(QStringList names, int index);
    void linkTimedOut();
    void deviceResumed();
    void descriptionLoaded();
    void descriptionAboutToBeCleared();
    void descriptionCleared();
    void controlsEnabledChanged(bool enabled);
    void reading(const Reading &reading);
    void pollPassCompleted();
    void autosendChanged(bool on);

private slots:
    void getPortNewState(bool state);
    void readerError(QString text);
    void linkWroteRequest(const QString &request);
    void linkDroppedRequests(const QStringList &requests);

private:
    void setState(State next);
    void deviceIdReceived(quint16 id);
    void resumeDevice();
    void buildControls();
    void setControlsEnabled(bool enable);
    void clearDeviceControls();
    void portOpened();
    void portClosed();
    void pollNext();
    void setLinkState(bool state);
    // Where a reply goes (ReplyDispatch) and what it does there.
    void dispatchReply(const QString &text, const QString &requestInFlight);
    // The reply's effects on a register of the description.
    void applyRegisterReply(Command *command, const Protocol::Reply &reply);
    void deviceErrorReplied(const QString &text, const Protocol::Reply &reply, const QString &requestInFlight);
    bool switchOn(Output output, const QString &origin);
    // Sends what a set-point came to; PortClosed when nothing could go out.
    SetPointResult sendSetPoint(SetPointResult result, const QString &origin);
    // The one way out to the board: every request, whoever sends it (the
    // units too), passes here, upper-cased, queued at the tail or (an off
    // command) ahead of everything, dropped while the port is closed.
    // Whatever must see or stop each request on its way hooks in here.
    bool queueRequest(const QString &request, const QString &origin, bool ahead);

    RequestGate *requestGate = nullptr;
    AppSettings *appSettings = nullptr;
    bool portOpen = false;
    QPointer<xmlReader> reader;
    device_t device;
    // Code of the command the polling walk visits next; empty: the first one.
    QString pollPosition;
    quint16 previousDeviceId = 0;
    QPointer<ComPort> comPort;
    bool configLoaded = false;
    bool autosendEnabled = true;
    QList<availableDev_t> deviceList;
    QList<quint32> baudList;
    bool pollAll = true;
    quint16 currentDeviceId = 0;
    // Read requests the polling walk has sent; lets a reply tell whether its
    // handling already continued the walk.
    quint64 walkRequestCount = 0;
    // J0702 has been sent and its answer not seen yet.
    bool identificationPending = false;
    // A description is being read: a reader error leaves no description.
    bool loadingDescription = false;
    // Code the walk sent last; a step that does not go past it wrapped around.
    QString lastWalkedCode;
    State currentState = State::Disconnected;
    QString lastErrorText;
    // Registers the board refused, left out of polling.
    PollRefusals refusals;
    // How long the board was out of reach, on the session's clock.
    QElapsedTimer clock;
    LinkOutage outage;

    // The units, children of the session.
    PortLifecycle *portLife = nullptr;
    FollowedRequests *followed = nullptr;
    SavedOptions *savedOptions = nullptr;
    OutputSwitches *switches = nullptr;
    LedStrip *ledStrip = nullptr;
    std::unique_ptr<PresetFiles> presets;
};
