/*
 * Runs one station without a window: session signals become log and terminal lines, and timers
 * take the place of a user who would retry or give up. The calls come in a fixed order: attach()
 * wires the console, runRecipe() adds a recipe if there is one, start() opens the port, then
 * stopRecording() and closePort() end it. After start(), work is driven by session signals and
 * three single-shot timers for the port, the model and the recipe. The alone flag picks the
 * reaction to trouble: emit failed(), or print and go on. Once stopping is set, a closing port is
 * neither a failure nor retried.
 */
#include "automation/headlessboard.h"

#include "automation/headlessrecipe.h"
#include "automation/automationsettings.h"
#include "automation/commandserver.h"
#include "automation/scpiinstrument.h"
#include "link/comport.h"
#include "recording/csvrecorder.h"
#include "session/devicesession.h"
#include "session/portlifecycle.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QDir>
#include <QHostAddress>

#include <algorithm>

void printTerminalLine(FILE *stream, const QString &text)
{
    // Console lines may end in a line break or the request's CR already.
    QString line = text;
    // Takes off both characters in whatever order they come, so "OK\r\n" and "OK\n\r" both give
    // "OK". Text of line ends only still prints one empty line.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    // stdout is block-buffered when it goes to a pipe or a file, so without the flush a reader
    // there would get the lines late.
    std::fflush(stream);
}

HeadlessBoard::HeadlessBoard(Station *station, const AutomationOptions &options, bool alone, QObject *parent)
    : QObject(parent)
    , boardStation(station)
    , session(station->session())
    , options(options)
    , alone(alone)
{
    // Single-shot, because each attempt in retryPort() decides for itself whether to try again and
    // after what delay.
    portRetry.setSingleShot(true);
    connect(&portRetry, &QTimer::timeout, this, &HeadlessBoard::retryPort);
}

QString HeadlessBoard::boardLine(const QString &text) const
{
    // For a station named "left", "ready" becomes "[left] ready"; a board alone prints "ready" as
    // it is.
    return alone ? text : QLatin1Char('[') + boardStation->name() + QStringLiteral("] ") + text;
}

QString HeadlessBoard::programLine(const QString &text) const
{
    return QStringLiteral("lumatic: ") + boardLine(text);
}

void HeadlessBoard::printError(const QString &text)
{
    printTerminalLine(stderr, text);
}

void HeadlessBoard::printLine(const QString &text)
{
    printTerminalLine(stdout, text);
}

void HeadlessBoard::attach()
{
    // Its log lines go to the log file already (the station's wiring).
    connect(session, &DeviceSession::consoleLine, this, [this](const QString &text, Qt::GlobalColor) {
        boardStation->writeToLog(text);
        if (options.debug)
            printLine(boardLine(text));
    });
    // With -d a red line appears on both streams, and only the stderr copy gets the port name put
    // in.
    connect(session, &DeviceSession::errorLine, this, [this](const QString &text) {
        boardStation->writeToLog(text);
        if (options.debug)
            printLine(boardLine(text));
        printError(boardLine(withPortName(text)));
    });
    connect(session, &DeviceSession::modelChoiceNeeded, this,
            [this](const QStringList &names, int) { chooseModel(names); });
    CsvRecorder *recorder = boardStation->recorder();
    connect(recorder, &CsvRecorder::failed, this,
            [this](const QString &text) { printError(programLine(QStringLiteral("recording stopped: ") + text)); });
    connect(recorder, &CsvRecorder::nameTaken, this, [this](const QString &requested, const QString &used) {
        const QString text = CsvRecorder::nameTakenText(requested, used);
        boardStation->writeToLog(text);
        printError(programLine(text));
    });
}

bool HeadlessBoard::start(CommandServer *commandServer)
{
    // Set before the port is opened, since printStartLine() prints nothing while server is null.
    server = commandServer;
    // The port first: a run that cannot have its board (gone, or held by
    // another instance) leaves every file as it found it.
    session->setPortState(true);
    if (alone) {
        if (!session->isPortOpen())
            return false; // the reason is on stderr already
        if (!startRecording()) {
            // The caller gives up on false without calling stop(), so the port opened above has to
            // be closed here.
            session->setPortState(false);
            return false;
        }
    } else if (session->isPortOpen()) {
        // The result is left aside: one of several boards goes on without its recording, and
        // startRecording() has already printed the reason.
        startRecording();
    } else {
        portRetry.start(retryDelay);
    }
    // Connected only after the first attempt, so that its outcome is handled once, by the branches
    // above. Connected earlier, closing the port after a failed recording could also emit
    // failed().
    connect(session, &DeviceSession::portStateChanged, this, &HeadlessBoard::portChanged);
    watchModel();
    startRecipeWait();
    connect(session, &DeviceSession::stateChanged, this, [this](DeviceSession::State state) {
        // The ID is padded to four upper-case hex digits: 418 is printed as 01A2.
        if (state == DeviceSession::State::Running)
            printStartLine(QStringLiteral("%1 (ID %2)").arg(session->modelName(),
                                                            QStringLiteral("%1").arg(session->modelId(), 4, 16,
                                                                                     QLatin1Char('0')).toUpper()));
        else if (state == DeviceSession::State::NoDescription)
            printStartLine(QStringLiteral("not known (no description of it in DDBconfig.xml)"));
    });
    connect(session, &DeviceSession::linkTimedOut, this,
            [this] { printStartLine(QStringLiteral("not known (the board does not answer)")); });
    return true;
}

// First half of the shutdown. Setting stopping and halting the timers keeps a retry from reopening
// the port, or a wait from reporting a failure, before closePort() is called.
void HeadlessBoard::stopRecording()
{
    stopping = true;
    portRetry.stop();
    modelWait.stop();
    recipeWait.stop();
    // The last row is on disk already; the file is closed.
    boardStation->recorder()->stop();
}

void HeadlessBoard::closePort()
{
    stopping = true;
    // Nothing is sent to the board on the way out, as when the window closes.
    session->setPortState(false);
}

// Has to come before start(), because startRecipeWait() sets no time limit when recipe is still
// null. The recipe object starts itself on a polling pass; nothing here starts it.
void HeadlessBoard::runRecipe(const QString &file)
{
    recipe = new HeadlessRecipe(boardStation, file, this);
    connect(recipe, &HeadlessRecipe::ended, this, [this, file](bool completed, const QString &reason) {
        if (completed)
            printLine(programLine(QStringLiteral("recipe %1 completed").arg(file)));
        else
            printError(programLine(QStringLiteral("recipe %1 ended: %2").arg(file, reason)));
        // Emitted after the outcome is printed, because the last board's signal stops the whole
        // run.
        emit recipeEnded(completed);
    });
}

bool HeadlessBoard::hasRecipeEnded() const
{
    return !recipe || recipe->hasEnded();
}

void HeadlessBoard::abortRecipe(const QString &reason)
{
    if (recipe)
        recipe->abort(reason);
}

bool HeadlessBoard::startRecording()
{
    // One attempt for the whole run, successful or not. When a lost port comes back, portChanged()
    // calls this again and gets true without the recorder being touched, so true does not mean
    // that a recording is running.
    if (recordingTried || options.recordFile.isEmpty())
        return true;
    recordingTried = true;
    const QString file = options.recordFileFor(boardStation->name());
    QString error;
    if (!boardStation->recorder()->start(file, CsvRecorder::Options(), &error)) {
        printError(programLine(QStringLiteral("cannot record to %1: %2").arg(file, error)));
        return false;
    }
    return true;
}

// Reacts to port changes after start(). A board alone treats a close as the end of the run; one of
// several starts its retry timer, unless an attempt is already pending, whose delay is then kept.
void HeadlessBoard::portChanged(bool open)
{
    if (stopping)
        return;
    if (alone) {
        if (!open)
            emit failed(1);
        return;
    }
    if (open) {
        portRetry.stop();
        retryDelay = firstRetryDelay;
        // A board that was not there at the start records from its first
        // connection on.
        startRecording();
    } else if (!portRetry.isActive()) {
        // The session watches for a port pulled out with Autoconnect on; it
        // says so once this has returned.
        portRetry.start(firstRetryDelay);
    }
}

void HeadlessBoard::retryPort()
{
    // If the session itself is waiting for the port, no new retry is set here; the next
    // portStateChanged() takes over.
    if (stopping || session->isPortOpen() || session->port()->isWaitingForPort())
        return;
    const QString port = boardStation->settings()->getComPort();
    if (!ComPort::isPortPresent(port)) {
        // Looked for quietly until it is there.
        retryDelay = firstRetryDelay;
        portRetry.start(firstRetryDelay);
        return;
    }
    session->setPortState(true);
    if (session->isPortOpen())
        return;
    // Failed attempts in a row wait 2, 4, 8, 16 and then 30 s, as 32 is cut to the longest delay.
    // The start below also replaces a timer that portChanged() may have set during the attempt.
    retryDelay = std::min(retryDelay * 2, longestRetryDelay);
    portRetry.start(retryDelay);
}

QString HeadlessBoard::withPortName(const QString &text) const
{
    // The console's port errors do not name the port; stderr is read apart
    // from the rest (a service's journal), so there it is named.
    static const QString portError = QStringLiteral("COM [ERROR]: ");
    if (!text.startsWith(portError))
        return text;
    // With the port /dev/ttyUSB0, "COM [ERROR]: cannot open" becomes "COM [ERROR]: /dev/ttyUSB0:
    // cannot open".
    return portError + boardStation->settings()->getComPort() + QStringLiteral(": ") + text.mid(portError.size());
}

void HeadlessBoard::watchModel()
{
    const unsigned seconds = AutomationSettings::modelWaitSeconds(boardStation->settings());
    // Zero switches the limit off: the board may wait for a model for as long as it likes.
    if (seconds == 0)
        return;
    modelWait.setSingleShot(true);
    modelWait.setInterval(std::chrono::seconds(seconds));
    connect(&modelWait, &QTimer::timeout, this, [this, seconds] {
        const QString reason = notRunningReason();
        if (alone) {
            printError(programLine(QStringLiteral("no model loaded after %1 s (%2): stopping").arg(seconds).arg(reason)));
            emit failed(1);
        } else {
            printError(programLine(QStringLiteral("no model loaded after %1 s (%2)").arg(seconds).arg(reason)));
        }
    });
    // Only a board that answers but has no model waits; a silent board is
    // identified again and again, and a lost port ends the run anyway.
    const auto follow = [this](DeviceSession::State state) {
        // Going from Choosing to NoDescription or back does not restart the time, as the timer is
        // already active. Another state stops it, and the next wait begins with the full time.
        const bool waiting = state == DeviceSession::State::Choosing || state == DeviceSession::State::NoDescription;
        if (!waiting)
            modelWait.stop();
        else if (!modelWait.isActive())
            modelWait.start();
    };
    connect(session, &DeviceSession::stateChanged, this, follow);
    // The port was opened before this connection was made, so the session may be waiting already;
    // without this call that state would be missed.
    follow(session->state());
}

// Worked out when a wait runs out, so it tells the state at that moment. The port is checked
// first, because with it closed the session's state would not give the real cause.
QString HeadlessBoard::notRunningReason() const
{
    if (!session->isPortOpen())
        return QStringLiteral("its port is not open");
    switch (session->state()) {
    case DeviceSession::State::Choosing:
        return QStringLiteral("the board does not tell its model and none was chosen");
    case DeviceSession::State::NoDescription:
        return QStringLiteral("DDBconfig.xml does not describe the board's model");
    case DeviceSession::State::Running:
        // A running board can still hold a recipe up, since HeadlessRecipe starts only when a
        // polling pass completes.
        return QStringLiteral("no polling pass has been completed");
    case DeviceSession::State::Disconnected:
    case DeviceSession::State::Identifying:
        break;
    }
    return QStringLiteral("the board does not answer");
}

// Unlike the model wait, this time runs on through every session state and port loss. It is not
// stopped when the recipe starts, so the timeout has to check hasStarted() first.
void HeadlessBoard::startRecipeWait()
{
    const unsigned seconds = AutomationSettings::modelWaitSeconds(boardStation->settings());
    if (!recipe || seconds == 0)
        return;
    recipeWait.setSingleShot(true);
    recipeWait.setInterval(std::chrono::seconds(seconds));
    connect(&recipeWait, &QTimer::timeout, this, [this, seconds] {
        if (stopping || recipe->hasStarted())
            return;
        recipe->abort(QStringLiteral("not started after %1 s (%2)").arg(seconds).arg(notRunningReason()));
    });
    recipeWait.start();
}

void HeadlessBoard::printStartLine(const QString &model)
{
    // The first outcome wins: a model found after "not known" was printed does not give a second
    // start line.
    if (startLinePrinted || !server)
        return;
    startLinePrinted = true;
    const QHostAddress address = server->address();
    // IPv6 addresses are put in brackets to keep their colons apart from the port's: ::1 with port
    // 5000 gives [::1]:5000.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    const CsvRecorder *recorder = boardStation->recorder();
    const QString recording = recorder->isRecording()
                                  ? QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(recorder->filePath()))
                                  : QStringLiteral("not recording");
    printLine(programLine(QStringLiteral("port %1 at %2 bps, model %3, command server %4:%5, %6")
                              .arg(boardStation->settings()->getComPort())
                              .arg(session->port()->baudRate())
                              .arg(model, host)
                              .arg(server->port())
                              .arg(recording)));
}

void HeadlessBoard::chooseModel(const QStringList &names)
{
    // The command line goes before the stored setting. With neither, the names to choose from are
    // printed and the board stays without a model; the model wait, if set, deals with it from
    // there.
    QString wanted = options.model.isEmpty() ? AutomationSettings::model(boardStation->settings()) : options.model;
    if (wanted.isEmpty()) {
        printError(programLine(QStringLiteral("the board does not tell its model; start with --model NAME (%1)")
                                   .arg(names.join(QStringLiteral(", ")))));
        printStartLine(QStringLiteral("not known (the board does not tell it)"));
        return;
    }
    // A model ID stands for the model's name.
    for (const availableDev_t &entry : session->models()) {
        // The ID has to be written with all four hex digits, in either case: for 0x01A2, "01a2"
        // matches, "1A2" and "0x01A2" do not.
        if (QStringLiteral("%1").arg(entry.id, 4, 16, QLatin1Char('0')).compare(wanted, Qt::CaseInsensitive) == 0)
            wanted = entry.name;
    }
    // After the reply's handling is over, as the window's dialog would.
    QTimer::singleShot(0, this, [this, wanted, names] {
        if (!session->selectModel(wanted)) {
            printError(programLine(QStringLiteral("no model \"%1\" in DDBconfig.xml (%2)")
                                       .arg(wanted, names.join(QStringLiteral(", ")))));
            // One of several boards only prints the error and keeps its port open.
            if (alone)
                emit failed(2);
        }
    });
}
