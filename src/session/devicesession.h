#pragma once

#include "config/device.h"
#include "session/reading.h"
#include "session/optionsave.h"
#include "session/writesequences.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <limits>
#include <memory>

class AppSettings;
class Command;
class ComPort;
class xmlReader;

// The board as the program knows it, without any window: the link, the
// configuration reader and the loaded description, and everything that runs
// on them. It opens and closes the port, identifies the board (and resumes it
// after a time-out), loads the model's description, walks the registers while
// autosend is on, dispatches every reply, sends every request through one
// path, follows the laser, TEC and option states, and keeps a model's option
// states in its file in cfgs/.
//
// Every request to the board goes through sendDataToPort() (or send(), which
// also names where a request comes from): upper-cased and queued on the link
// while the port is open, dropped otherwise. The link keeps one exchange in
// flight and paces the requests; each request is echoed to the console once
// written.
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
//   portError(message)          the link reported a fault (after the red line)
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
//   waitingForPortChanged(waiting, port)
//                               after the port was lost with Autoconnect on,
//                               the session watches for it to come back and
//                               connects again by itself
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
//   laserStateRead(on), tecStateRead(on)
//                               the state word of a model with that button
//                               was read (each time, changed or not)
//   optionStateRead(index, checked)
//                               an option with a mask followed its register
//   ledColorChanged(index, colour)
//                               an indicator of the LED strip (0 is "Link",
//                               then the description's LEDs while it has
//                               parameters) takes a colour
//   ledFaultReported(index, fault)
//                               with it, the messages of the indicator's own
//                               set rules (empty: no fault lit)
//   linkStateReported(active)   a reply arrived (true) or the link was lost
//   autosendChanged(on)         polling was switched on or off
//   requestQueued(request, origin)
//                               a request went into the link's queue
//   requestFinished(request, origin, outcome, reply)
//                               what became of a request sent with an
//                               origin (see send())
//   writeProgress(label, written, total)
//                               a run of writes (a preset) is going out:
//                               written of total have reached the port
//   writeSequenceFinished(label, written, total, id)
//                               the run has ended; written < total when the
//                               link dropped the rest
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

    // A parameter of the description in displayed units (°C or °F as the
    // temperature setting has it); NaN where there is no register or the
    // board has not reported it yet.
    struct ParameterReading
    {
        bool found = false;
        QString name;
        QString unit;
        // Which registers the parameter has.
        bool hasSetPoint = false;
        bool hasMeasured = false;
        bool hasMin = false;
        bool hasMax = false;
        double setPoint = std::numeric_limits<double>::quiet_NaN();
        double measured = std::numeric_limits<double>::quiet_NaN();
        double min = std::numeric_limits<double>::quiet_NaN();
        double max = std::numeric_limits<double>::quiet_NaN();
    };

    struct SetPointResult
    {
        enum class Status {
            Sent,             // written as asked
            Clamped,          // outside the limits: the nearest limit was written
            UnknownParameter, // no parameter of that name
            NotSettable,      // the parameter has no set-point with limits
            LimitsUnknown,    // the limits have not been read yet, or are no numbers
            NoValue,          // the value gives no number for the board (a divider of 0)
            PortClosed,       // nothing can be sent
            OutOfRange,       // outside the limits and refused: nothing was sent
        };
        Status status = Status::UnknownParameter;
        double value = 0.0; // what was written, in displayed units
        QString request;    // the write request, empty when nothing was sent
        double min = 0.0;   // the limits checked against, in displayed units
        double max = 0.0;
    };

    // What a set-point outside its limits gets: the nearest limit, as an
    // entry in the parameter's control, or nothing at all.
    enum class OutOfRange { Clamp, Refuse };

    // What became of a request sent with an origin.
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

    ComPort *link() const;
    xmlReader *configReader() const;

    // Reads the model list and the baud rates of the configuration file.
    // Connect first: it reports on the console.
    void loadCommonConfig();
    const QList<availableDev_t> &models() const;
    const QList<quint32> &baudRates() const;

    State state() const;
    bool isPortOpen() const;
    bool isConfigLoaded() const;
    bool isAutosendEnabled() const;
    bool isLinkActive() const;
    quint16 modelId() const;
    QString modelName() const;
    bool isLaserOn() const;
    bool isTecOn() const;
    QString lastError() const;
    const device_t &description() const;

    QStringList parameterNames() const;
    // By name, ignoring letter case.
    ParameterReading parameter(const QString &name) const;
    // A set-point in displayed units, checked against the limits the panel
    // shows, written like an entry in the parameter's control.
    SetPointResult setParameter(const QString &name, double value, const QString &origin = QString(),
                                OutOfRange rule = OutOfRange::Clamp);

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
    // command goes out ahead of every queued request, as soon as the
    // exchange in flight is over, in any state while the port is open. It is
    // the loaded model's (its button's off command) or, while no description
    // is loaded, the board's own stop command. False, with nothing sent,
    // when the port is closed or the loaded model has no such switch.
    bool switchOff(Output output, const QString &origin = QString());
    // The request switchOff() sends; empty when the loaded model has no such
    // switch.
    QString offRequest(Output output) const;
    // Why a raw write (a register and a value, as typed) must not go out
    // now; empty when it may. Without a description, the board's laser and
    // TEC state registers take nothing but their stop commands: which
    // values switch them on is the model's to say.
    QString rawWriteRefusal(const QString &code, const QString &valueText) const;

    // Index into description().checkBoxes of the first option with this
    // caption, ignoring letter case; -1 when none.
    int optionIndex(const QString &text) const;
    // As the operator's click: the option's on- or off-command, and the
    // saved-option file is written at the next laser state reply.
    bool setOption(int index, bool on, const QString &origin = QString());
    // Sends the command for the option's current state (by caption).
    void sendOptionState(const QString &text);

    // "Keep checkboxes": saved option states are put back after a load.
    bool keepsCheckboxes() const;
    void setKeepCheckboxes(bool keep);
    QString checkboxFilePath() const;
    // Saved values still to be put back after the last load, by register
    // code as the file writes it.
    QMap<QString, quint16> pendingOptionValues() const;

    // Replays a settings file (*.msf) through the send path when it names
    // the connected model, after checking all of it; the console shows the
    // outcome, the lines left out and, once the writes have gone out, how
    // many were sent (writeProgress meanwhile).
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

    // Sends write requests one after another and follows them out:
    // writeProgress as each reaches the port, writeSequenceFinished and a
    // console line at the end. While polling runs, each write leaves the
    // reads queued meanwhile their turn before the next one goes into the
    // queue, so that states and faults keep being read during a long run.
    // Emptying the link's queue (polling switched, an error reply, a
    // time-out, the port closing) ends the run: what had not gone out is
    // counted as dropped. The run's id; 0 when nothing was sent (the port is
    // closed, or there is nothing to write).
    int sendWriteSequence(const QString &label, const QStringList &requests, const QString &origin = QString());

    // Registers the board refused three times in a row: polling passes them
    // over until the next connection or model load.
    QStringList registersLeftOut() const;

    // The port was lost with Autoconnect on: the session connects again as
    // soon as it is back.
    bool isWaitingForPort() const;
    // How often the session looks for a lost port.
    static constexpr int portWatchIntervalMs = 1000;

public slots:
    // Opening hands the link the line settings as stored at that moment.
    void setPortState(bool open);
    // The stored port, rate, stop bits or pause changed: the link gets them
    // (the pause applies from the next exchange, the rest from the next
    // opening).
    void lineSettingsChanged();
    // Store the rate (stop bits) and, with the port open, close and open it
    // again so that the line runs at it.
    void changeBaudRate(int baudRate);
    void setStopBits(int stopBits);
    // The one way out to the board.
    void sendDataToPort(QString msg);
    // The same, naming where the request comes from (requestQueued); false
    // when the port is closed and nothing was queued. A request with an
    // origin shows in the console as "[origin] request" when it is queued,
    // and is followed until requestFinished reports it: a write once it went
    // out, a read with the board's reply (which does not move the polling
    // walk on: the walk has its own request outstanding), or dropped.
    // requestFinished is emitted from inside the session's own handling:
    // receivers connect queued.
    bool send(const QString &request, const QString &origin);
    // Stops following the requests of an origin, without a report.
    void forgetRequests(const QString &origin);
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
    void saveCheckboxes();
    void getNewCheckboxesValues();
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
    void portError(QString message);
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
    void laserStateRead(bool on);
    void tecStateRead(bool on);
    void optionStateRead(int index, bool checked);
    void ledColorChanged(int index, QColor color);
    void ledFaultReported(int index, QString fault);
    void linkStateReported(bool active);
    void autosendChanged(bool on);
    void requestQueued(QString request, QString origin);
    void requestFinished(QString request, QString origin, DeviceSession::RequestOutcome outcome, QString reply);
    void writeProgress(QString label, int written, int total);
    void writeSequenceFinished(QString label, int written, int total, int id);
    void waitingForPortChanged(bool waiting, QString port);

private slots:
    void getPortNewState(bool state);
    void requestEchoed(const QString &line);
    void readerError(QString text);
    void linkWroteRequest(const QString &request);
    void linkDroppedRequests(const QStringList &requests);
    void lookForLostPort();

private:
    void setState(State next);
    void deviceIdReceived(quint16 id);
    void resumeDevice();
    void buildControls();
    void setControlsEnabled(bool enable);
    void clearDeviceControls();
    void pollNext();
    void setLinkState(bool state);
    void restoreCheckboxes(Command *cmd);
    bool checkboxesFileExists();
    bool switchButton(const QString &key, bool on, const QString &origin);
    const parameter_t *findParameter(const QString &name) const;
    // Reports as dropped every followed request the link no longer holds.
    void settleDroppedRequests();
    // Queues a request, at the tail or (an off command) ahead of everything.
    bool queueRequest(const QString &request, const QString &origin, bool ahead);
    using SequenceEnd = std::function<void(const WriteSequences::Progress &)>;
    int sendWriteSequence(const QString &label, const QStringList &requests, const QString &origin,
                          SequenceEnd end);
    void reportSequence(const WriteSequences::Progress &progress);
    // The next write of every run whose previous write has gone out.
    void feedWriteSequences();
    // Runs whose writes are not all queued end: the rest counts as dropped.
    void endWriteFeeds();
    void noteRefusal(const QString &request);
    void forgetRefusals();
    void startWatchingPort();
    void stopWatchingPort();

    QString checkboxDir;
    QString checkboxPrefix;
    AppSettings *appSettings = nullptr;
    bool portOpen = false;
    QPointer<xmlReader> reader;
    device_t device;
    // Code of the command the polling walk visits next; empty: the first one.
    QString pollPosition;
    quint16 previousDeviceId = 0;
    bool linkActive = false;
    QPointer<ComPort> comPort;
    bool configLoaded = false;
    bool autosendEnabled = true;
    QList<availableDev_t> deviceList;
    QList<quint32> baudList;
    bool pollAll = true;
    quint16 currentDeviceId = 0;
    bool restoreCheckboxesPending = false;
    bool saveCheckboxesPending = false;
    QMap<QString, quint16> pendingCheckboxValues;
    bool keepCheckboxes = true;
    // Read requests the polling walk has sent; lets a reply tell whether its
    // handling already continued the walk.
    quint64 walkRequestCount = 0;
    // J0702 has been sent and its answer not seen yet.
    bool identificationPending = false;
    // A description is being read: a reader error leaves no description.
    bool loadingDescription = false;
    // The LED strip: "Link", then the description's LEDs while it has
    // parameters; indicators are found by label, ignoring letter case.
    QStringList ledLabels;
    // Code the walk sent last; a step that does not go past it wrapped around.
    QString lastWalkedCode;
    State currentState = State::Disconnected;
    QString lastErrorText;
    // Requests sent with an origin and not yet reported, oldest first.
    struct FollowedRequest
    {
        QString request;
        QString origin;
    };
    QList<FollowedRequest> followedRequests;
    // Option writes whose read-back decides when the file is saved.
    OptionSave optionSave;
    // Runs of writes being followed out, and how each is to end.
    WriteSequences writeSequences;
    QMap<int, SequenceEnd> sequenceEnds;
    // Runs of writes that go into the link's queue one at a time: the write
    // in the queue or on the wire (empty once it went out) and those after it.
    struct WriteFeed
    {
        int id = 0;
        QString origin;
        QString inLink;
        std::deque<QString> rest;
    };
    QList<WriteFeed> writeFeeds;
    // Refusals of each register in a row (by the description's code), and
    // the registers left out of polling for it.
    QMap<QString, int> refusalsInARow;
    QSet<QString> leftOutOfPolling;
    // A lost port watched for, and the tries left to open it while it is
    // there (a device file can appear before it may be opened).
    // The last reply, and when the board was last heard of before the
    // time-outs that followed (invalid while it answers).
    QElapsedTimer lastReplyAt;
    QElapsedTimer linkLostAt;
    QTimer portWatch;
    QString watchedPort;
    int reopenTriesLeft = 0;
    // The last loaded model's range for the commands pause; until one is
    // loaded, that of a description without its own.
    quint32 minCommandsDelayMs = device_t().minCommandDelayMs;
    quint32 maxCommandsDelayMs = device_t().maxCommandDelayMs;
};
