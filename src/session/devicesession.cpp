#include "session/devicesession.h"

#include "config/command.h"
#include "config/pollwalk.h"
#include "config/xmlreader.h"
#include "link/comport.h"
#include "protocol/protocol.h"
#include "session/followedrequests.h"
#include "session/identification.h"
#include "session/ledstrip.h"
#include "session/outputswitches.h"
#include "session/portlifecycle.h"
#include "session/presetfiles.h"
#include "session/replydispatch.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"

#include <QTimer>

#include <algorithm>

DeviceSession::DeviceSession(AppSettings *appSettings, QObject *parent)
    : QObject(parent)
    , appSettings(appSettings)
{
    clock.start();
    // Receivers across threads and recorders of the signals need it by name.
    qRegisterMetaType<DeviceSession::State>();
    qRegisterMetaType<DeviceSession::RequestOutcome>();
    qRegisterMetaType<Reading>();
    // The link and the reader go with the session.
    comPort = new ComPort(PortLifecycle::initialLineSettings(*appSettings), this);
    reader = new xmlReader(this);
    portLife = new PortLifecycle(*comPort, *appSettings, this);
    followed = new FollowedRequests(*this, *comPort, this);
    savedOptions = new SavedOptions(*this, device, *appSettings, this);
    switches = new OutputSwitches(*this, device, this);
    ledStrip = new LedStrip(*this, device, this);
    presets = std::make_unique<PresetFiles>(*this, *followed, autosendEnabled);
    // A new run starts with no model chosen.
    appSettings->setLastSelectedDeviceId(0);

    connect(reader, &xmlReader::endOfLoadingProgramConfig, this, &DeviceSession::loadConfigProgramFinished);
    connect(reader, &xmlReader::endOfLoadingConfig, this, &DeviceSession::loadConfigFinished);
    connect(reader, &xmlReader::errorHandler, this, &DeviceSession::readerError);
    connect(reader, &xmlReader::logger, this, &DeviceSession::logLine);

    connect(comPort, &ComPort::receivedDataSignal, this, &DeviceSession::readComData_Slot);
    connect(comPort, &ComPort::writeToConsoleSignal, this, &DeviceSession::consoleLine);
    connect(comPort, &ComPort::writeToConsoleSignal, followed, &FollowedRequests::requestEchoed);
    connect(comPort, &ComPort::dataIsSentSignal, this, &DeviceSession::prepareToSendNextCommand);
    connect(comPort, &ComPort::portNewState, this, &DeviceSession::getPortNewState);
    connect(comPort, &ComPort::portTimeroutOccure, this, &DeviceSession::comPortTimeout);
    connect(comPort, &ComPort::errorOccuredSignal, this, &DeviceSession::comPortError);
    connect(comPort, &ComPort::requestWritten, this, &DeviceSession::linkWroteRequest);
    connect(comPort, &ComPort::writeAnswered, followed, &FollowedRequests::writeAnswered);
    connect(comPort, &ComPort::requestsDropped, this, &DeviceSession::linkDroppedRequests);
    connect(portLife, &PortLifecycle::message, this, [this](const QString &text) { writeToConsole(text); });
}

DeviceSession::~DeviceSession()
{
    releaseDescription(device);
}

void DeviceSession::loadCommonConfig()
{
    reader->parseCommonConfig(commonConfigPath, deviceList, baudList);
}

bool DeviceSession::isLinkActive() const
{
    return ledStrip->isLinkActive();
}

bool DeviceSession::isRequestPending(const QString &request) const
{
    return comPort->holds(request);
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
    portLife->setPortState(open);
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
    if (changed && state)
        portOpened();
    else if (changed)
        portClosed();
    if (!state)
        followed->settleDropped();
    portOpen = state;
    if (changed)
        emit portStateChanged(state);
    portLife->stateHandled(state, changed);
}

void DeviceSession::portOpened()
{
    writeToConsole(portLife->portName() + tr(" is open!\n"));
    portLife->portOpened();
    refusals.clear();
    startDeviceIdent();
}

void DeviceSession::portClosed()
{
    writeToConsole(portLife->portName() + tr(" is close!\n"));
    outage.reset();
    currentDeviceId = 0;
    appSettings->setLastSelectedDeviceId(0);
    setControlsEnabled(false);
    setLinkState(false);
    configLoaded = false;
    identificationPending = false;
    switches->portClosed();
    savedOptions->portClosed();
    setState(State::Disconnected);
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
    refusals.clear();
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
    savedOptions->descriptionLoaded();
}

void DeviceSession::comPortTimeout()
{
    // Repeated time-outs while identifying keep the model that was running,
    // so that it resumes whenever the board answers again.
    if (currentDeviceId != 0)
        previousDeviceId = currentDeviceId;
    currentDeviceId = 0;
    // Out of reach since the last reply, for the line when replies return.
    outage.timedOut(clock.elapsed());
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
    QTimer::singleShot(portLife->commandsPause(), this, &DeviceSession::startDeviceIdent);
    writeToConsoleError(QStringLiteral("COM [ERROR]: ") + msg);
    portLife->faultHandled(msg);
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
    followed->endSequences();
    followed->settleDropped();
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
    portLife->setModelTiming(device.minCommandDelayMs, device.maxCommandDelayMs, device.stopCommandDelayMs);
    pollPosition.clear();
    lastWalkedCode.clear();
    ledStrip->descriptionLoaded();
    emit descriptionLoaded();
    if (configLoaded && portOpen && autosendEnabled)
        pollNext();
}

void DeviceSession::clearDeviceControls()
{
    emit descriptionAboutToBeCleared();
    savedOptions->descriptionCleared();
    ledStrip->descriptionCleared();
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
    // With the port closed the text is dropped.
    if (!comPort || !comPort->isOpen())
        return false;
    const QString text = request.toUpper();
    if (requestGate && !ahead) {
        switch (requestGate->admit(text, origin)) {
        case RequestGate::Verdict::Pass:
            break;
        case RequestGate::Verdict::Refuse:
            return false;
        case RequestGate::Verdict::Divert:
            return true;
        }
    }
    // Marked before the link's echo, so the console tells whose it is; the
    // echo itself stays as for every other request.
    if (!origin.isEmpty())
        writeToConsole(QStringLiteral("[%1] %2").arg(origin, text));
    if (ahead)
        comPort->putAheadOfQueue(text);
    else
        comPort->putIntoQueue(text);
    followed->queued(text, origin);
    return true;
}

void DeviceSession::setRequestGate(RequestGate *gate)
{
    requestGate = gate;
}

void DeviceSession::comSetDataTransfer(bool state)
{
    if (comPort)
        comPort->clearQueue();
    followed->endSequences();
    followed->settleDropped();
    autosendEnabled = state;
    emit autosendChanged(state);
    if (state && comPort && comPort->isOpen())
        pollNext();
}

void DeviceSession::sendNextComCommand()
{
    if (device.commands.isEmpty() || !configLoaded)
        return;
    const PollWalk::Step step = PollWalk::next(device.commands, pollPosition, pollAll, refusals.leftOut());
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
    followed->feedSequences();
    if (autosendEnabled && portOpen)
        pollNext();
}

void DeviceSession::pollNext()
{
    if (configLoaded)
        sendNextComCommand();
}

void DeviceSession::linkWroteRequest(const QString &request)
{
    savedOptions->requestWritten(request);
    followed->requestWritten(request);
}

void DeviceSession::linkDroppedRequests(const QStringList &requests)
{
    savedOptions->requestsDropped(requests);
    followed->requestsDropped(requests);
}

// ---- Replies -----------------------------------------------------------------

void DeviceSession::readComData_Slot(QByteArray str)
{
    // Replies again after a time-out: how long the board was out of reach.
    const qint64 outFor = outage.replied(clock.elapsed());
    if (outFor >= 0)
        writeToConsole(tr("Link restored after %1 s").arg(outFor));
    setLinkState(true);
    const QString text = QString::fromLatin1(str);
    const quint64 walkRequestsBefore = walkRequestCount;
    const QString inFlight = comPort ? comPort->requestInFlight() : QString();
    // The answer to a followed read: reported below, and no step of the walk.
    const FollowedRequests::Followed answered = followed->takeAnsweredRead(inFlight);
    dispatchReply(text, inFlight);

    // One poll per reply: when handling it already continued the walk (a
    // description loaded or resumed), a second request would start a second
    // walk running alongside the first.
    if (autosendEnabled && portOpen && walkRequestCount == walkRequestsBefore && answered.isEmpty())
        pollNext();
    if (!answered.isEmpty())
        followed->reportAnswered(answered, text);
    // A read has had its turn since the last write of a run: the next one.
    followed->feedSequences();
}

void DeviceSession::dispatchReply(const QString &text, const QString &requestInFlight)
{
    const Protocol::Reply reply = Protocol::parseReply(text);
    Command *command = device.commands.value(reply.codeText);
    switch (ReplyDispatch::route(reply, requestInFlight, identificationPending, command != nullptr)) {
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
        writeToConsoleError(ReplyDispatch::notAppliedLine(text, reply, requestInFlight));
        // In place of the model ID: asked again, as for a stale answer.
        if (identificationPending)
            startDeviceIdent();
        break;
    case ReplyDispatch::Route::Register:
        writeToConsole(Protocol::receivedLine(text), Qt::green);
        applyRegisterReply(command, reply);
        break;
    case ReplyDispatch::Route::Unknown:
    case ReplyDispatch::Route::Unasked:
        writeToConsole(Protocol::receivedLine(text), Qt::green);
        break;
    case ReplyDispatch::Route::DeviceError:
        deviceErrorReplied(text, reply, requestInFlight);
        break;
    case ReplyDispatch::Route::None:
        break;
    }
}

void DeviceSession::applyRegisterReply(Command *command, const Protocol::Reply &reply)
{
    command->setRawValue(reply.value);
    refusals.answered(command->getCode());
    savedOptions->registerRead(command);
    setLedState(reply.codeText, reply.value);
    const ReplyDispatch::RegisterEffects effects =
        ReplyDispatch::registerEffects(reply.codeText, reply.value, command->getRawValue(), device);
    savedOptions->optionsRead(command->getCode(), effects.options);
    if (effects.laserReported)
        switches->laserRead(effects.laserOn);
    if (effects.tecReported)
        switches->tecRead(effects.tecOn);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    emit reading(Reading{command->getCode(), reply.value, command->value(), now});
}

void DeviceSession::deviceErrorReplied(const QString &text, const Protocol::Reply &reply,
                                       const QString &requestInFlight)
{
    writeToConsoleError(Protocol::receivedLine(text));
    writeToConsoleError(Protocol::errorDetailLine(reply, text));
    const QString leftOut = configLoaded ? refusals.refused(requestInFlight, device.commands.keys()) : QString();
    if (!leftOut.isEmpty())
        writeToConsoleError(PollRefusals::leftOutLine(leftOut));
    // The same model answering the identification that follows resumes
    // where the walk was, as after a time-out, instead of loading the
    // description again and starting the walk over.
    if (currentDeviceId != 0)
        previousDeviceId = currentDeviceId;
    startDeviceIdent();
}

QStringList DeviceSession::registersLeftOut() const
{
    return refusals.leftOutCodes();
}

void DeviceSession::setLinkState(bool state)
{
    ledStrip->setLinkState(state);
}

void DeviceSession::setLedState(QString code, ushort value)
{
    ledStrip->setLedState(code, value);
}

// ---- Parameters, registers and the switches ----------------------------------

QStringList DeviceSession::parameterNames() const
{
    return ParameterAccess::names(device);
}

DeviceSession::ParameterReading DeviceSession::parameter(const QString &name) const
{
    return ParameterAccess::read(device, name);
}

DeviceSession::SetPointResult DeviceSession::setParameter(const QString &name, double value, const QString &origin,
                                                          OutOfRange rule)
{
    const parameter_t *parameter = ParameterAccess::find(device, name);
    if (!parameter)
        return SetPointResult();
    return sendSetPoint(SetPoint::forEntry(parameter->min, parameter->max, parameter->value, value, rule), origin);
}

DeviceSession::SetPointResult DeviceSession::setParameterAt(int index, double value, const QString &origin,
                                                            OutOfRange rule)
{
    if (index < 0 || index >= device.parameters.size())
        return SetPointResult();
    const parameter_t &parameter = device.parameters.at(index);
    return sendSetPoint(SetPoint::forEntry(parameter.min, parameter.max, parameter.value, value, rule), origin);
}

DeviceSession::SetPointResult DeviceSession::setParameterPositionAt(int index, int position, const QString &origin)
{
    if (index < 0 || index >= device.parameters.size())
        return SetPointResult();
    return sendSetPoint(SetPoint::forPosition(device.parameters.at(index).value, position), origin);
}

DeviceSession::SetPointResult DeviceSession::sendSetPoint(SetPointResult result, const QString &origin)
{
    if (result.request.isEmpty())
        return result;
    if (!send(result.request, origin)) {
        result.status = SetPointResult::Status::PortClosed;
        result.request.clear();
        return result;
    }
    result.request = result.request.toUpper();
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

bool DeviceSession::switchOn(Output output, const QString &origin)
{
    if (!portOpen)
        return false;
    const QString request = switches->onRequest(output);
    return !request.isEmpty() && send(request, origin);
}

bool DeviceSession::switchLaser(bool on, const QString &origin)
{
    return on ? switchOn(Output::Laser, origin) : switchOff(Output::Laser, origin);
}

bool DeviceSession::switchTec(bool on, const QString &origin)
{
    return on ? switchOn(Output::Tec, origin) : switchOff(Output::Tec, origin);
}

bool DeviceSession::switchOff(Output output, const QString &origin)
{
    if (!portOpen)
        return false;
    const QString request = switches->offRequest(output);
    if (request.isEmpty())
        return false;
    return queueRequest(request, origin, true);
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

// ---- Settings files and runs of writes ----------------------------------------

DeviceSession::PresetResult DeviceSession::loadSettingsFile(const QString &file, const QString &origin)
{
    return presets->load(file, origin);
}

QString DeviceSession::saveSettingsFile(const QString &file)
{
    return presets->save(file);
}

int DeviceSession::sendWriteSequence(const QString &label, const QStringList &requests, const QString &origin)
{
    return followed->startSequence(label, requests, origin);
}
