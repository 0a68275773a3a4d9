#include "session/devicesession.h"

#include "config/command.h"
#include "config/ledstate.h"
#include "config/pollwalk.h"
#include "config/setpoint.h"
#include "config/xmlreader.h"
#include "files/filewrite.h"
#include "link/comport.h"
#include "protocol/protocol.h"
#include "session/identification.h"
#include "session/replydispatch.h"
#include "settings/appsettings.h"
#include "settings/checkboxfile.h"
#include "settings/presetcheck.h"
#include "settings/settingsfile.h"
#include "settings/storedlinesettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {
const QString linkIndicator = QLatin1String(Leds::linkName);
const QString laserButtonKey = QStringLiteral("laser");
const QString tecButtonKey = QStringLiteral("tec");
constexpr double none = std::numeric_limits<double>::quiet_NaN();
// A register refused this often in a row is one the board's firmware lacks.
constexpr int refusalsToLeaveOut = 3;
// Tries to open a lost port that is back, one per look, before waiting for
// it to go and come back again.
constexpr int reopenTries = 3;

QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Switches a flag off for a scope and puts the old value back on the way out.
class FlagOff
{
public:
    explicit FlagOff(bool &flag)
        : flag(flag)
        , saved(flag)
    {
        flag = false;
    }
    ~FlagOff() { restore(); }
    void restore() { flag = saved; }

private:
    bool &flag;
    bool saved;
};

// The displayed value of a register the board has reported; NaN otherwise.
double shown(Command *command)
{
    return command && command->hasValue() ? command->getRealValue() : none;
}
} // namespace

DeviceSession::DeviceSession(AppSettings *appSettings, QObject *parent)
    : QObject(parent)
    , checkboxDir(QStringLiteral("cfgs/"))
    , checkboxPrefix(QStringLiteral("checkboxes_"))
    , appSettings(appSettings)
    , ledLabels{linkIndicator}
{
    // Receivers across threads and recorders of the signals need it by name.
    qRegisterMetaType<DeviceSession::State>();
    qRegisterMetaType<DeviceSession::RequestOutcome>();
    qRegisterMetaType<Reading>();
    // The link and the reader go with the session.
    comPort = new ComPort(storedLineSettings(*appSettings, minCommandsDelayMs, maxCommandsDelayMs), this);
    reader = new xmlReader(this);
    keepCheckboxes = appSettings->getKeepCheckboxesFlag();
    // A new run starts with no model chosen.
    appSettings->setLastSelectedDeviceId(0);

    connect(reader, &xmlReader::endOfLoadingProgramConfig, this, &DeviceSession::loadConfigProgramFinished);
    connect(reader, &xmlReader::endOfLoadingConfig, this, &DeviceSession::loadConfigFinished);
    connect(reader, &xmlReader::errorHandler, this, &DeviceSession::readerError);
    connect(reader, &xmlReader::logger, this, &DeviceSession::logLine);

    connect(comPort, &ComPort::receivedDataSignal, this, &DeviceSession::readComData_Slot);
    connect(comPort, &ComPort::writeToConsoleSignal, this, &DeviceSession::consoleLine);
    connect(comPort, &ComPort::writeToConsoleSignal, this, &DeviceSession::requestEchoed);
    connect(comPort, &ComPort::dataIsSentSignal, this, &DeviceSession::prepareToSendNextCommand);
    connect(comPort, &ComPort::portNewState, this, &DeviceSession::getPortNewState);
    connect(comPort, &ComPort::portTimeroutOccure, this, &DeviceSession::comPortTimeout);
    connect(comPort, &ComPort::errorOccuredSignal, this, &DeviceSession::comPortError);
    connect(comPort, &ComPort::requestWritten, this, &DeviceSession::linkWroteRequest);
    connect(comPort, &ComPort::requestsDropped, this, &DeviceSession::linkDroppedRequests);

    portWatch.setInterval(portWatchIntervalMs);
    connect(&portWatch, &QTimer::timeout, this, &DeviceSession::lookForLostPort);
}

DeviceSession::~DeviceSession()
{
    releaseDescription(device);
}

ComPort *DeviceSession::link() const
{
    return comPort;
}

xmlReader *DeviceSession::configReader() const
{
    return reader;
}

void DeviceSession::loadCommonConfig()
{
    reader->parseCommonConfig(commonConfigPath, deviceList, baudList);
}

const QList<availableDev_t> &DeviceSession::models() const
{
    return deviceList;
}

const QList<quint32> &DeviceSession::baudRates() const
{
    return baudList;
}

DeviceSession::State DeviceSession::state() const
{
    return currentState;
}

bool DeviceSession::isPortOpen() const
{
    return portOpen;
}

bool DeviceSession::isConfigLoaded() const
{
    return configLoaded;
}

bool DeviceSession::isAutosendEnabled() const
{
    return autosendEnabled;
}

bool DeviceSession::isLinkActive() const
{
    return linkActive;
}

quint16 DeviceSession::modelId() const
{
    return currentDeviceId;
}

QString DeviceSession::modelName() const
{
    return configLoaded ? device.name : QString();
}

bool DeviceSession::isLaserOn() const
{
    return device.laserOn;
}

bool DeviceSession::isTecOn() const
{
    return device.tecOn;
}

QString DeviceSession::lastError() const
{
    return lastErrorText;
}

const device_t &DeviceSession::description() const
{
    return device;
}

void DeviceSession::setState(State next)
{
    if (next == currentState)
        return;
    currentState = next;
    emit stateChanged(next);
}

// ---- Console --------------------------------------------------------------

void DeviceSession::writeToConsole(QString str, Qt::GlobalColor color)
{
    emit consoleLine(str, color);
}

void DeviceSession::writeToConsoleError(QString str)
{
    lastErrorText = str;
    emit errorLine(str);
}

// ---- Connection -------------------------------------------------------------

void DeviceSession::setPortState(bool open)
{
    // The port's name, rate and stop bits are taken as stored when it opens
    // (with none stored, the name stands for the system's first port then).
    if (open)
        lineSettingsChanged();
    comPort->setPortState(open);
}

void DeviceSession::lineSettingsChanged()
{
    comPort->setLineSettings(storedLineSettings(*appSettings, minCommandsDelayMs, maxCommandsDelayMs));
}

void DeviceSession::changeBaudRate(int baudRate)
{
    appSettings->setComBaudrate(static_cast<uint>(baudRate));
    lineSettingsChanged();
    if (comPort->isOpen()) {
        comPort->setPortState(false);
        setPortState(true);
    }
}

void DeviceSession::setStopBits(int stopBits)
{
    appSettings->setComStopBits(stopBits);
    lineSettingsChanged();
    if (comPort->isOpen()) {
        comPort->setPortState(false);
        setPortState(true);
    }
}

void DeviceSession::loadConfigProgramFinished(bool ok)
{
    writeToConsole(ok ? tr("Program config is loaded success!") : tr("Can't load program config."));
}

void DeviceSession::readerError(QString text)
{
    writeToConsoleError(text);
    if (loadingDescription)
        setState(State::NoDescription);
}

void DeviceSession::getPortNewState(bool state)
{
    const bool changed = state != portOpen;
    if (changed) {
        const QString port = appSettings->getComPort();
        if (state) {
            writeToConsole(port + tr(" is open!\n"));
            stopWatchingPort();
            forgetRefusals();
            startDeviceIdent();
        } else {
            writeToConsole(port + tr(" is close!\n"));
            // The next connection is a new one, not the link restored.
            linkLostAt.invalidate();
            lastReplyAt.invalidate();
            currentDeviceId = 0;
            appSettings->setLastSelectedDeviceId(0);
            setControlsEnabled(false);
            setLinkState(false);
            configLoaded = false;
            identificationPending = false;
            device.laserOn = false;
            device.tecOn = false;
            saveCheckboxesPending = false;
            optionSave.clear();
            setState(State::Disconnected);
        }
    }
    if (!state)
        settleDroppedRequests();
    portOpen = state;
    if (changed)
        emit portStateChanged(state);
    // Pulled out, not closed by anyone: with Autoconnect on, it is taken
    // again once it is back.
    if (changed && !state && comPort->lostByFault() && appSettings->getComAutoconnectFlag())
        startWatchingPort();
}

void DeviceSession::startDeviceIdent()
{
    currentDeviceId = 0;
    comSetDataTransfer(false);
    pollAll = true;
    identificationPending = comPort->isOpen();
    if (identificationPending)
        setState(State::Identifying);
    sendDataToPort(Protocol::identificationRequest());
}

void DeviceSession::deviceIdReceived(quint16 id)
{
    identificationPending = false;
    Identification::Situation situation;
    situation.currentDeviceId = currentDeviceId;
    situation.previousDeviceId = previousDeviceId;
    situation.configLoaded = configLoaded;
    situation.loadedId = device.id;
    situation.lastSelectedId = appSettings->getLastSelectedDeviceId();
    const Identification::Decision decision = Identification::decide(id, situation, deviceList);
    currentDeviceId = decision.currentDeviceId;

    switch (decision.action) {
    case Identification::Action::Resume:
        resumeDevice();
        break;
    case Identification::Action::AskOperator:
        writeToConsole(tr("Please, select deivce model."));
        setState(State::Choosing);
        reselectDevice();
        break;
    case Identification::Action::Nothing:
        break;
    case Identification::Action::Load:
        // The old description goes away here; until the new one is loaded
        // there is nothing to resume to.
        configLoaded = false;
        clearDeviceControls();
        loadDeviceConfig(id);
        break;
    }
}

void DeviceSession::resumeDevice()
{
    setControlsEnabled(true);
    previousDeviceId = currentDeviceId;
    setState(State::Running);
    emit deviceResumed();
}

void DeviceSession::loadDeviceConfig(ushort id)
{
    forgetRefusals();
    loadingDescription = true;
    // The reader tells each new register the scale chosen for temperatures.
    reader->setTemperatureSymbol(appSettings->getTemperatureSymbol());
    reader->parseDeviceConfig(commonConfigPath, device, id);
    loadingDescription = false;
}

void DeviceSession::loadConfigFinished(bool ok)
{
    if (!ok) {
        writeToConsoleError(tr("CONFIG: The device hasn't found!"));
        setState(State::NoDescription);
        return;
    }
    configLoaded = true;
    currentDeviceId = device.id;
    buildControls();
    writeToConsole(tr("CONFIG: Config is loaded successful!"));
    // Loaded, yet there is nothing to read or show: say why it stays idle.
    if (device.commands.isEmpty())
        writeToConsoleError(tr("CONFIG: The description of %1 (ID %2) in %3 has no registers (no Commands): "
                               "nothing will be read from the board or shown.")
                                .arg(device.name.isEmpty() ? tr("this model") : device.name,
                                     QStringLiteral("%1").arg(device.id, 4, 16, QLatin1Char('0')).toUpper(),
                                     commonConfigPath));
    for (Command *command : qAsConst(device.commands)) {
        if (command)
            command->pollOnNextTurn();
    }
    setControlsEnabled(true);
    if (portOpen)
        setState(State::Running);
    restoreCheckboxesPending = true;
    if (checkboxesFileExists())
        getNewCheckboxesValues();
}

void DeviceSession::comPortTimeout()
{
    // Repeated time-outs while identifying keep the model that was running,
    // so that it resumes whenever the board answers again.
    if (currentDeviceId != 0)
        previousDeviceId = currentDeviceId;
    currentDeviceId = 0;
    // Out of reach since the last reply, for the line when replies return.
    if (!linkLostAt.isValid()) {
        linkLostAt = lastReplyAt;
        if (!linkLostAt.isValid())
            linkLostAt.start();
    }
    setLinkState(false);
    setControlsEnabled(false);
    startDeviceIdent();
    writeToConsoleError(tr("The device didn't response. Com-port timeout: ")
                        + QString::number(ComPort::replyTimeout.count()) + tr("ms"));
    emit linkTimedOut();
}

void DeviceSession::comPortError(QString msg)
{
    if (currentDeviceId != 0)
        previousDeviceId = currentDeviceId;
    currentDeviceId = 0;
    setLinkState(false);
    setControlsEnabled(false);
    // With the port still open (a failed write) the board is asked again;
    // a closed port drops the request.
    QTimer::singleShot(comPort->commandsPause(), this, &DeviceSession::startDeviceIdent);
    writeToConsoleError(QStringLiteral("COM [ERROR]: ") + msg);
    emit portError(msg);
#ifdef Q_OS_LINUX
    // Opening refused by the system: serial devices belong to the dialout group.
    if (!comPort->isOpen() && msg == qt_error_string(EACCES))
        writeToConsole(tr("Hint: to use serial ports, add your user to the \"dialout\" group "
                          "(sudo usermod -aG dialout $USER), then log out and in again."));
#endif
}

void DeviceSession::reselectDevice()
{
    QStringList names;
    int index = -1;
    for (int i = 0; i < deviceList.size(); ++i) {
        names << deviceList.at(i).name;
        if (deviceList.at(i).id == currentDeviceId)
            index = i;
    }
    emit modelChoiceNeeded(names, index);
}

bool DeviceSession::selectModel(const QString &name)
{
    configLoaded = false;
    const auto entry = std::find_if(deviceList.cbegin(), deviceList.cend(), [&name](const availableDev_t &e) {
        return e.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (entry == deviceList.cend())
        return false;
    // Requests of the previous model still queued go before the load: the
    // load queues the first read of the new model, and dropping that one
    // would leave polling on with nothing to continue it.
    comPort->clearQueue();
    endWriteFeeds();
    settleDroppedRequests();
    clearDeviceControls();
    currentDeviceId = entry->id;
    appSettings->setLastSelectedDeviceId(currentDeviceId);
    loadDeviceConfig(currentDeviceId);
    return true;
}

void DeviceSession::setControlsEnabled(bool enable)
{
    emit controlsEnabledChanged(enable);
    comSetDataTransfer(enable);
    if (enable)
        pollAll = true;
}

void DeviceSession::buildControls()
{
    comPort->setStopCommandDelay(device.stopCommandDelayMs);
    minCommandsDelayMs = device.minCommandDelayMs;
    maxCommandsDelayMs = device.maxCommandDelayMs;
    lineSettingsChanged();
    pollPosition.clear();
    lastWalkedCode.clear();
    // A description without parameters gets no panel, and so no LEDs.
    ledLabels = QStringList{linkIndicator};
    if (!device.parameters.isEmpty()) {
        for (const leds_t &led : qAsConst(device.leds))
            ledLabels << led.label;
    }
    emit descriptionLoaded();
    if (configLoaded && portOpen && autosendEnabled)
        pollNext();
}

void DeviceSession::clearDeviceControls()
{
    emit descriptionAboutToBeCleared();
    pendingCheckboxValues.clear();
    ledLabels = QStringList{linkIndicator};
    lastWalkedCode.clear();
    // A running laser or TEC keeps running while another description loads:
    // the exit warning must still know.
    const bool laserOn = device.laserOn;
    const bool tecOn = device.tecOn;
    // The window has dropped its widgets (descriptionAboutToBeCleared); the
    // records go now.
    releaseDescription(device);
    device.laserOn = laserOn;
    device.tecOn = tecOn;
    emit descriptionCleared();
}

// ---- Sending and polling ----------------------------------------------------

void DeviceSession::sendDataToPort(QString msg)
{
    send(msg, QString());
}

bool DeviceSession::send(const QString &request, const QString &origin)
{
    return queueRequest(request, origin, false);
}

bool DeviceSession::queueRequest(const QString &request, const QString &origin, bool ahead)
{
    // The one way out to the board; with the port closed the text is dropped.
    if (!comPort || !comPort->isOpen())
        return false;
    const QString text = request.toUpper();
    if (!origin.isEmpty()) {
        // Marked before the link's echo, so the console tells whose it is;
        // the echo itself stays as for every other request.
        writeToConsole(QStringLiteral("[%1] %2").arg(origin, text));
        followedRequests.append(FollowedRequest{text, origin});
    }
    if (ahead)
        comPort->putAheadOfQueue(text);
    else
        comPort->putIntoQueue(text);
    emit requestQueued(text, origin);
    return true;
}

void DeviceSession::forgetRequests(const QString &origin)
{
    followedRequests.erase(std::remove_if(followedRequests.begin(), followedRequests.end(),
                                          [&origin](const FollowedRequest &r) { return r.origin == origin; }),
                           followedRequests.end());
}

void DeviceSession::requestEchoed(const QString &line)
{
    // "-> " + request + CR; a write is done once it went out, a read only
    // with its reply.
    QString request = line.mid(3);
    if (request.endsWith(QLatin1Char(Protocol::cr)))
        request.chop(1);
    if (!request.startsWith(QLatin1Char(Protocol::writeKind)))
        return;
    for (int i = 0; i < followedRequests.size(); ++i) {
        if (followedRequests.at(i).request == request) {
            const FollowedRequest done = followedRequests.takeAt(i);
            emit requestFinished(done.request, done.origin, RequestOutcome::Written, QString());
            return;
        }
    }
}

void DeviceSession::settleDroppedRequests()
{
    for (int i = 0; i < followedRequests.size();) {
        if (comPort && comPort->holds(followedRequests.at(i).request)) {
            ++i;
            continue;
        }
        const FollowedRequest dropped = followedRequests.takeAt(i);
        emit requestFinished(dropped.request, dropped.origin, RequestOutcome::Dropped, QString());
    }
}

void DeviceSession::comSetDataTransfer(bool state)
{
    if (comPort)
        comPort->clearQueue();
    endWriteFeeds();
    settleDroppedRequests();
    autosendEnabled = state;
    emit autosendChanged(state);
    if (state && comPort && comPort->isOpen())
        pollNext();
}

void DeviceSession::sendNextComCommand()
{
    if (device.commands.isEmpty() || !configLoaded)
        return;
    const PollWalk::Step step = PollWalk::next(device.commands, pollPosition, pollAll, leftOutOfPolling);
    pollPosition = step.nextPosition;
    if (!step.command)
        return;
    const QString code = step.command->getCode();
    // Not past the register read last: the walk has wrapped around.
    if (!lastWalkedCode.isEmpty() && code <= lastWalkedCode)
        emit pollPassCompleted();
    lastWalkedCode = code;
    ++walkRequestCount;
    sendDataToPort(Protocol::readRequest(code));
}

void DeviceSession::prepareToSendNextCommand()
{
    // Nothing else waits for the link: a run of writes goes on.
    feedWriteSequences();
    if (autosendEnabled && portOpen)
        pollNext();
}

void DeviceSession::pollNext()
{
    if (configLoaded)
        sendNextComCommand();
}

void DeviceSession::readComData_Slot(QByteArray str)
{
    // Replies again after a time-out: how long the board was out of reach.
    if (linkLostAt.isValid()) {
        const qint64 seconds = (linkLostAt.elapsed() + 500) / 1000;
        linkLostAt.invalidate();
        writeToConsole(tr("Link restored after %1 s").arg(seconds));
    }
    lastReplyAt.start();
    setLinkState(true);
    const QString text = QString::fromLatin1(str);
    const Protocol::Reply reply = Protocol::parseReply(text);
    const quint64 walkRequestsBefore = walkRequestCount;
    // The answer to a followed read: reported below, and no step of the walk.
    FollowedRequest followed;
    const QString inFlight = comPort ? comPort->requestInFlight() : QString();
    for (int i = 0; i < followedRequests.size(); ++i) {
        const QString &request = followedRequests.at(i).request;
        if (request == inFlight && !request.startsWith(QLatin1Char(Protocol::writeKind))) {
            followed = followedRequests.takeAt(i);
            break;
        }
    }
    Command *command = device.commands.value(reply.codeText);

    switch (ReplyDispatch::route(reply, inFlight, identificationPending, command != nullptr)) {
    case ReplyDispatch::Route::Identification:
        writeToConsole(Protocol::receivedLine(text), Qt::green);
        deviceIdReceived(reply.value);
        break;
    case ReplyDispatch::Route::StaleAnswer:
        // The answer to a request sent before the port was reopened came in
        // place of the model ID, which the link will now drop as unasked
        // for: ask again rather than wait for it for good.
        writeToConsole(Protocol::receivedLine(text), Qt::green);
        startDeviceIdent();
        break;
    case ReplyDispatch::Route::NotApplied:
        writeToConsoleError(ReplyDispatch::notAppliedLine(text, reply, inFlight));
        // In place of the model ID: asked again, as for a stale answer.
        if (identificationPending)
            startDeviceIdent();
        break;
    case ReplyDispatch::Route::Register: {
        writeToConsole(Protocol::receivedLine(text), Qt::green);
        command->setRawValue(reply.value);
        refusalsInARow.remove(command->getCode());
        if (keepCheckboxes && restoreCheckboxesPending) {
            restoreCheckboxes(command);
            if (pendingCheckboxValues.isEmpty())
                restoreCheckboxesPending = false;
        }
        setLedState(reply.codeText, reply.value);
        const ReplyDispatch::RegisterEffects effects =
            ReplyDispatch::registerEffects(reply.codeText, reply.value, command->getRawValue(), device);
        for (const QPair<int, bool> &option : effects.options) {
            device.checkBoxes[option.first].checked = option.second;
            emit optionStateRead(option.first, option.second);
        }
        // The file keeps what the board reports after the operator's change:
        // written once the changed registers have been read back.
        if (saveCheckboxesPending && optionSave.registerRead(command->getCode())) {
            saveCheckboxesPending = false;
            saveCheckboxes();
        }
        if (effects.laserReported) {
            device.laserOn = effects.laserOn;
            emit laserStateRead(effects.laserOn);
        }
        if (effects.tecReported) {
            device.tecOn = effects.tecOn;
            emit tecStateRead(effects.tecOn);
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        emit reading(Reading{command->getCode(), reply.value, command->value(), now});
        break;
    }
    case ReplyDispatch::Route::Unknown:
    case ReplyDispatch::Route::Unasked:
        writeToConsole(Protocol::receivedLine(text), Qt::green);
        break;
    case ReplyDispatch::Route::DeviceError:
        writeToConsoleError(Protocol::receivedLine(text));
        writeToConsoleError(Protocol::errorDetailLine(reply, text));
        noteRefusal(inFlight);
        // The same model answering the identification that follows resumes
        // where the walk was, as after a time-out, instead of loading the
        // description again and starting the walk over.
        if (currentDeviceId != 0)
            previousDeviceId = currentDeviceId;
        startDeviceIdent();
        break;
    case ReplyDispatch::Route::None:
        break;
    }

    // One poll per reply: when handling it already continued the walk (a
    // description loaded or resumed), a second request would start a second
    // walk running alongside the first.
    if (autosendEnabled && portOpen && walkRequestCount == walkRequestsBefore && followed.request.isEmpty())
        pollNext();
    if (!followed.request.isEmpty()) {
        QString answer = text;
        if (answer.endsWith(QLatin1Char(Protocol::cr)))
            answer.chop(1);
        emit requestFinished(followed.request, followed.origin, RequestOutcome::Answered, answer);
    }
    // A read has had its turn since the last write of a run: the next one.
    feedWriteSequences();
}

void DeviceSession::noteRefusal(const QString &request)
{
    const QString asked = Protocol::readRequestCode(request);
    if (asked.isEmpty() || !configLoaded)
        return;
    // The walk sends the code as the description writes it, upper-cased.
    QString code;
    for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it) {
        if (it.key().compare(asked, Qt::CaseInsensitive) == 0) {
            code = it.key();
            break;
        }
    }
    if (code.isEmpty() || ++refusalsInARow[code] != refusalsToLeaveOut)
        return;
    leftOutOfPolling.insert(code);
    writeToConsoleError(tr("Register %1 is left out of polling: the board refused it %2 times in a row. "
                           "It is read again after the next connection or model load.")
                            .arg(code)
                            .arg(refusalsToLeaveOut));
}

void DeviceSession::forgetRefusals()
{
    refusalsInARow.clear();
    leftOutOfPolling.clear();
}

QStringList DeviceSession::registersLeftOut() const
{
    QStringList codes = leftOutOfPolling.values();
    codes.sort();
    return codes;
}

void DeviceSession::setLinkState(bool state)
{
    linkActive = state;
    emit linkStateReported(state);
}

void DeviceSession::setLedState(QString code, ushort value)
{
    const QList<LedState::Update> updates =
        LedState::evaluate(device.leds, code, value, [this](const QString &label) {
            for (int i = 0; i < ledLabels.size(); ++i) {
                if (ledLabels.at(i).compare(label, Qt::CaseInsensitive) == 0)
                    return i;
            }
            return -1;
        });
    for (const LedState::Update &update : updates) {
        emit ledColorChanged(update.id, update.color);
        emit ledFaultReported(update.id, update.fault);
        if (!update.error.isEmpty())
            writeToConsoleError(update.error);
    }
}

// ---- Parameters, registers, buttons and options ------------------------------

const parameter_t *DeviceSession::findParameter(const QString &name) const
{
    for (const parameter_t &parameter : device.parameters) {
        if (parameter.name.compare(name, Qt::CaseInsensitive) == 0)
            return &parameter;
    }
    return nullptr;
}

QStringList DeviceSession::parameterNames() const
{
    QStringList names;
    for (const parameter_t &parameter : device.parameters)
        names << parameter.name;
    return names;
}

DeviceSession::ParameterReading DeviceSession::parameter(const QString &name) const
{
    ParameterReading reading;
    const parameter_t *parameter = findParameter(name);
    if (!parameter)
        return reading;
    reading.found = true;
    reading.name = parameter->name;
    if (Command *unitSource = parameter->value ? parameter->value : parameter->real)
        reading.unit = unitSource->getUnit();
    reading.hasSetPoint = parameter->value != nullptr;
    reading.hasMeasured = parameter->real != nullptr;
    reading.hasMin = parameter->min != nullptr;
    reading.hasMax = parameter->max != nullptr;
    reading.setPoint = shown(parameter->value);
    reading.measured = shown(parameter->real);
    reading.min = shown(parameter->min);
    reading.max = shown(parameter->max);
    return reading;
}

DeviceSession::SetPointResult DeviceSession::setParameter(const QString &name, double value, const QString &origin,
                                                          OutOfRange rule)
{
    using Status = SetPointResult::Status;
    SetPointResult result;
    const parameter_t *parameter = findParameter(name);
    if (!parameter)
        return result;
    if (!parameter->value || !parameter->min || !parameter->max) {
        result.status = Status::NotSettable;
        return result;
    }
    // Limits never read would be the registers' initial values: no limits.
    if (!parameter->min->hasValue() || !parameter->max->hasValue()) {
        result.status = Status::LimitsUnknown;
        return result;
    }
    const SetPoint::Entry entry = SetPoint::clamp(value, parameter->min, parameter->max);
    if (!entry.valid) {
        result.status = Status::LimitsUnknown;
        return result;
    }
    result.min = parameter->min->getRealValue();
    result.max = parameter->max->getRealValue();
    if (entry.clamped && rule == OutOfRange::Refuse) {
        result.status = Status::OutOfRange;
        return result;
    }
    const QString request = SetPoint::writeRequest(parameter->value, entry.value);
    if (request.isEmpty()) {
        result.status = Status::NoValue;
        return result;
    }
    if (!send(request, origin)) {
        result.status = Status::PortClosed;
        return result;
    }
    result.status = entry.clamped ? Status::Clamped : Status::Sent;
    result.value = entry.value;
    result.request = request.toUpper();
    return result;
}

Command *DeviceSession::command(const QString &code) const
{
    return device.commands.value(code);
}

void DeviceSession::readRegister(const QString &code, const QString &origin)
{
    send(Protocol::readRequest(code), origin);
}

void DeviceSession::writeRegister(const QString &code, int raw, const QString &origin)
{
    send(Protocol::writeRequest(code, raw), origin);
}

bool DeviceSession::switchButton(const QString &key, bool on, const QString &origin)
{
    if (!on)
        return switchOff(key == laserButtonKey ? Output::Laser : Output::Tec, origin);
    if (!portOpen)
        return false;
    const auto record = device.buttons.constFind(key);
    if (record == device.buttons.cend())
        return false;
    return send(Protocol::writeRequestText(record->code, record->onCommand), origin);
}

bool DeviceSession::switchLaser(bool on, const QString &origin)
{
    return switchButton(laserButtonKey, on, origin);
}

bool DeviceSession::switchTec(bool on, const QString &origin)
{
    return switchButton(tecButtonKey, on, origin);
}

QString DeviceSession::offRequest(Output output) const
{
    const bool laser = output == Output::Laser;
    if (!configLoaded)
        return laser ? stopLaserCommand : stopTecCommand;
    const auto record = device.buttons.constFind(laser ? laserButtonKey : tecButtonKey);
    if (record == device.buttons.cend())
        return QString();
    return Protocol::writeRequestText(record->code, record->offCommand).toUpper();
}

bool DeviceSession::switchOff(Output output, const QString &origin)
{
    if (!portOpen)
        return false;
    const QString request = offRequest(output);
    if (request.isEmpty())
        return false;
    return queueRequest(request, origin, true);
}

QString DeviceSession::rawWriteRefusal(const QString &code, const QString &valueText) const
{
    if (configLoaded)
        return QString();
    const QString request = Protocol::writeRequestText(code, valueText).toUpper();
    if (Protocol::isStopCommand(request))
        return QString();
    if (code.compare(laserStateCode, Qt::CaseInsensitive) == 0)
        return tr("no model is loaded: register %1 switches the laser, and only its stop command (%2) is written "
                  "before the model is known")
            .arg(laserStateCode, stopLaserCommand);
    if (code.compare(tecStateCode, Qt::CaseInsensitive) == 0)
        return tr("no model is loaded: register %1 switches the TEC, and only its stop command (%2) is written "
                  "before the model is known")
            .arg(tecStateCode, stopTecCommand);
    return QString();
}

int DeviceSession::optionIndex(const QString &text) const
{
    for (int i = 0; i < device.checkBoxes.size(); ++i) {
        if (device.checkBoxes.at(i).text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool DeviceSession::setOption(int index, bool on, const QString &origin)
{
    if (index < 0 || index >= device.checkBoxes.size())
        return false;
    checkBox_t &option = device.checkBoxes[index];
    option.checked = on;
    if (send(Protocol::writeRequestText(option.code, on ? option.onCommand : option.offCommand), origin))
        optionSave.optionSent(option.code);
    saveCheckboxesPending = true;
    return true;
}

void DeviceSession::sendOptionState(const QString &text)
{
    const int index = optionIndex(text);
    if (index < 0)
        return;
    const checkBox_t &option = device.checkBoxes.at(index);
    sendDataToPort(Protocol::writeRequestText(option.code, option.checked ? option.onCommand : option.offCommand));
}

QString DeviceSession::temperatureSymbol() const
{
    return appSettings->getTemperatureSymbol();
}

void DeviceSession::setTemperatureSymbol(const QString &symbol)
{
    appSettings->setTemperatureSymbol(symbol);
    reader->setTemperatureSymbol(symbol);
    // Each register re-renders its controls at once through valueChanged().
    for (Command *command : qAsConst(device.commands)) {
        if (command && command->isTemperature())
            command->setTempSymbol(symbol);
    }
}

// ---- Saved option states ------------------------------------------------------

bool DeviceSession::keepsCheckboxes() const
{
    return keepCheckboxes;
}

void DeviceSession::setKeepCheckboxes(bool keep)
{
    keepCheckboxes = keep;
}

QMap<QString, quint16> DeviceSession::pendingOptionValues() const
{
    return pendingCheckboxValues;
}

QString DeviceSession::checkboxFilePath() const
{
    return CheckboxFile::filePath(checkboxDir, checkboxPrefix, device.id);
}

void DeviceSession::saveCheckboxes()
{
    if (device.checkBoxes.isEmpty())
        return;
    QDir().mkpath(checkboxDir);
    QString error;
    if (!CheckboxFile::write(checkboxFilePath(), CheckboxFile::composeLines(device.checkBoxes, device.commands),
                             &error))
        writeToConsoleError(FileWrite::failureText(checkboxFilePath(), error));
}

void DeviceSession::getNewCheckboxesValues()
{
    pendingCheckboxValues.clear();
    if (device.checkBoxes.isEmpty())
        return;
    QString error;
    if (!CheckboxFile::read(checkboxFilePath(), &pendingCheckboxValues, &error))
        writeToConsoleError(error);
}

void DeviceSession::restoreCheckboxes(Command *cmd)
{
    if (!cmd)
        return;
    const QString code = cmd->getCode();
    const auto saved = pendingCheckboxValues.constFind(code);
    if (saved == pendingCheckboxValues.cend())
        return;
    const QStringList requests =
        ReplyDispatch::restoreRequests(code, quint16(cmd->getRawValue()), saved.value(), device.checkBoxes);
    for (const QString &request : requests)
        sendDataToPort(request);
    pendingCheckboxValues.remove(code);
}

bool DeviceSession::checkboxesFileExists()
{
    if (!QDir(checkboxDir).exists())
        writeToConsole(QStringLiteral("Dir (%1) is not exists").arg(checkboxDir));
    const QString path = checkboxFilePath();
    const bool exists = QFile::exists(path);
    if (!exists)
        writeToConsole(QStringLiteral("File (%1) is not exists").arg(path));
    return exists;
}

// ---- Settings files ---------------------------------------------------------------

DeviceSession::PresetResult DeviceSession::loadSettingsFile(const QString &file, const QString &origin)
{
    using Status = PresetResult::Status;
    if (!QFile::exists(file)) {
        const QString text = tr("Settings file ") + quoted(file) + tr(" is not exist.");
        writeToConsoleError(text);
        return PresetResult{Status::Missing, text};
    }

    FlagOff autosendOff(autosendEnabled);

    // The whole file is read and checked before anything goes to the board:
    // a driver must not get values meant for another model, malformed
    // requests, a switched laser or TEC, or writes to what it only reports.
    const PresetCheck::Result check =
        PresetCheck::load(file, PresetCheck::Registers::of(device), currentDeviceId);
    PresetResult result;
    switch (check.verdict) {
    case PresetCheck::Result::Verdict::Accepted: {
        result = PresetResult{Status::Loaded, tr("Load config file ") + quoted(file) + tr(" for devID: ")
                                                  + QString::number(currentDeviceId)};
        writeToConsole(result.message);
        for (const QString &line : check.leftOutLines())
            writeToConsole(line);
        result.sequence = sendWriteSequence(tr("Writing preset"), check.requests, origin,
                                            [this, check](const WriteSequences::Progress &progress) {
                                                const QString line = check.sentLine(progress.written);
                                                if (progress.dropped == 0)
                                                    writeToConsole(line);
                                                else
                                                    writeToConsoleError(line);
                                            });
        return result;
    }
    case PresetCheck::Result::Verdict::FileError:
        result = PresetResult{Status::Unreadable, check.refusal(file)};
        break;
    case PresetCheck::Result::Verdict::TooLarge:
    case PresetCheck::Result::Verdict::BadLine:
    case PresetCheck::Result::Verdict::TooManyWrites:
        result = PresetResult{Status::Refused, check.refusal(file)};
        break;
    case PresetCheck::Result::Verdict::OtherDevice:
        result = PresetResult{Status::OtherDevice, check.refusal(file)};
        break;
    case PresetCheck::Result::Verdict::NoDeviceLine:
        result = PresetResult{Status::NoDeviceLine, check.refusal(file)};
        break;
    }
    // Polling is back on before anyone is told: replies arriving while a
    // message is open must keep the walk going.
    autosendOff.restore();
    writeToConsoleError(result.message);
    return result;
}

// ---- Runs of writes ----------------------------------------------------------------

int DeviceSession::sendWriteSequence(const QString &label, const QStringList &requests, const QString &origin)
{
    return sendWriteSequence(label, requests, origin, [this](const WriteSequences::Progress &progress) {
        if (progress.dropped == 0)
            writeToConsole(tr("%1: %2 of %3 written.").arg(progress.label).arg(progress.written).arg(progress.total));
        else
            writeToConsoleError(tr("%1: %2 of %3 written; the other %4 never reached the board (the link dropped "
                                   "them on an error reply, a time-out or the port closing).")
                                    .arg(progress.label)
                                    .arg(progress.written)
                                    .arg(progress.total)
                                    .arg(progress.dropped));
    });
}

int DeviceSession::sendWriteSequence(const QString &label, const QStringList &requests, const QString &origin,
                                     SequenceEnd end)
{
    if (!comPort || !comPort->isOpen()) {
        // Nothing goes out: the run ends at once with nothing written.
        WriteSequences::Progress none;
        none.label = label;
        none.total = requests.size();
        none.dropped = requests.size();
        end(none);
        return 0;
    }
    QStringList wire;
    wire.reserve(requests.size());
    for (const QString &request : requests)
        wire << request.toUpper();
    // Followed before the first is queued: an idle link starts writing at once.
    const int id = writeSequences.start(label, wire);
    if (wire.isEmpty()) {
        WriteSequences::Progress done;
        done.id = id;
        done.label = label;
        end(done);
        return 0;
    }
    sequenceEnds.insert(id, std::move(end));
    emit writeProgress(label, 0, wire.size());
    // One write in the queue at a time: queued all at once, they would go
    // out back to back ahead of every read.
    WriteFeed feed;
    feed.id = id;
    feed.origin = origin;
    feed.rest.assign(wire.cbegin(), wire.cend());
    feed.inLink = feed.rest.front();
    feed.rest.pop_front();
    writeFeeds.append(feed);
    queueRequest(feed.inLink, origin, false);
    return id;
}

void DeviceSession::feedWriteSequences()
{
    for (int i = 0; i < writeFeeds.size();) {
        WriteFeed &feed = writeFeeds[i];
        if (!feed.inLink.isEmpty()) {
            ++i;
            continue;
        }
        if (feed.rest.empty()) {
            writeFeeds.removeAt(i);
            continue;
        }
        feed.inLink = feed.rest.front();
        feed.rest.pop_front();
        const QString request = feed.inLink;
        const QString origin = feed.origin;
        if (!queueRequest(request, origin, false)) {
            endWriteFeeds();
            return;
        }
        ++i;
    }
}

void DeviceSession::endWriteFeeds()
{
    if (writeFeeds.isEmpty())
        return;
    QStringList dropped;
    for (const WriteFeed &feed : qAsConst(writeFeeds))
        dropped.append(QStringList(feed.rest.cbegin(), feed.rest.cend()));
    writeFeeds.clear();
    for (const WriteSequences::Progress &progress : writeSequences.dropped(dropped))
        reportSequence(progress);
}

void DeviceSession::reportSequence(const WriteSequences::Progress &progress)
{
    if (progress.id == 0)
        return;
    if (progress.written + progress.dropped < progress.total) {
        emit writeProgress(progress.label, progress.written, progress.total);
        return;
    }
    const SequenceEnd end = sequenceEnds.take(progress.id);
    emit writeProgress(progress.label, progress.written, progress.total);
    emit writeSequenceFinished(progress.label, progress.written, progress.total, progress.id);
    if (end)
        end(progress);
}

void DeviceSession::linkWroteRequest(const QString &request)
{
    optionSave.requestWritten(request);
    for (WriteFeed &feed : writeFeeds) {
        if (feed.inLink == request) {
            // Gone out: the next one waits for a read to have its turn.
            feed.inLink.clear();
            break;
        }
    }
    reportSequence(writeSequences.written(request));
}

void DeviceSession::linkDroppedRequests(const QStringList &requests)
{
    for (const QString &request : requests)
        optionSave.requestDropped(request);
    // A run whose write the link dropped ends there, as a run queued whole
    // would have.
    QStringList dropped = requests;
    for (int i = 0; i < writeFeeds.size();) {
        const WriteFeed &feed = writeFeeds.at(i);
        if (feed.inLink.isEmpty() || !requests.contains(feed.inLink)) {
            ++i;
            continue;
        }
        dropped.append(QStringList(feed.rest.cbegin(), feed.rest.cend()));
        writeFeeds.removeAt(i);
    }
    for (const WriteSequences::Progress &progress : writeSequences.dropped(dropped))
        reportSequence(progress);
    // Followed requests the link overrode or gave up are reported now.
    settleDroppedRequests();
}

// ---- A lost port --------------------------------------------------------------------

bool DeviceSession::isWaitingForPort() const
{
    return portWatch.isActive();
}

void DeviceSession::startWatchingPort()
{
    watchedPort = appSettings->getComPort();
    reopenTriesLeft = reopenTries;
    portWatch.start();
    writeToConsole(tr("Waiting for %1 to come back: Autoconnect connects again by itself.").arg(watchedPort));
    emit waitingForPortChanged(true, watchedPort);
}

void DeviceSession::stopWatchingPort()
{
    if (!portWatch.isActive())
        return;
    portWatch.stop();
    emit waitingForPortChanged(false, watchedPort);
}

void DeviceSession::lookForLostPort()
{
    // The operator connected, chose another port or turned Autoconnect off.
    if (comPort->isOpen() || !appSettings->getComAutoconnectFlag() || appSettings->getComPort() != watchedPort) {
        stopWatchingPort();
        return;
    }
    if (!ComPort::isPortPresent(watchedPort)) {
        reopenTriesLeft = reopenTries;
        return;
    }
    if (reopenTriesLeft == 0)
        return;
    --reopenTriesLeft;
    writeToConsole(tr("%1 is back: connecting again.").arg(watchedPort));
    setPortState(true);
}

QString DeviceSession::saveSettingsFile(const QString &file)
{
    if (!configLoaded)
        return QString();
    const QString path = QFileInfo(SettingsFile::withExtension(file)).absoluteFilePath();

    FlagOff autosendOff(autosendEnabled);

    QMap<QString, int> rawValues;
    for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it) {
        // A register the board has not reported yet would be saved as FFFF
        // and written back as such; it is left out instead.
        if (it.value() && it.value()->hasValue())
            rawValues.insert(it.key(), it.value()->getRawValue());
    }
    QList<SettingsFile::OptionState> options;
    for (const checkBox_t &option : qAsConst(device.checkBoxes))
        options << SettingsFile::OptionState{option.code, option.checked ? option.onCommand : option.offCommand};
    const QStringList lines = SettingsFile::compose(currentDeviceId, rawValues, options);

    // Written aside and renamed over the old file only when complete, so a
    // failed save leaves the previous preset intact.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + '\n';
    QString error;
    if (!FileWrite::replaceContent(path, bytes, true, &error))
        writeToConsoleError(FileWrite::failureText(path, error));
    return path;
}
