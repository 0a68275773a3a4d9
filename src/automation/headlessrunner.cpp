#include "automation/headlessrunner.h"

#include "automation/automationsettings.h"
#include "automation/commandserver.h"
#include "log/consolelogger.h"
#include "product/product.h"
#include "recording/csvrecorder.h"
#include "session/devicesession.h"
#include "session/portlifecycle.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte; the event loop does the rest.
int signalPipe[2] = {-1, -1};

// Each stops the run cleanly; SIGHUP too (a closed terminal, a service
// manager's reload), instead of ending it without closing anything.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

void printLine(FILE *stream, const QString &text)
{
    // Console lines may end in a line break or the request's CR already.
    QString line = text;
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

} // namespace

HeadlessRunner::HeadlessRunner(Station *station, AutomationOptions options, QObject *parent)
    : QObject(parent)
    , station(station)
    , settings(station->settings())
    , options(std::move(options))
{
}

HeadlessRunner::~HeadlessRunner()
{
    if (signalNotifier) {
        for (int sig : stopSignals)
            std::signal(sig, SIG_DFL);
    }
}

void HeadlessRunner::printError(const QString &text)
{
    printLine(stderr, text);
}

int HeadlessRunner::takePortOptions(AppSettings *settings, const AutomationOptions &options)
{
    if (options.serialPort.isEmpty() && settings->getComPort().isEmpty()) {
        printLine(stderr, QStringLiteral("lumatic: no serial port; give one with --port NAME"));
        return 2;
    }
    // Chosen for this run and remembered, as a choice in the Port menu is.
    if (!options.serialPort.isEmpty())
        settings->setComPort(options.serialPort);
    if (options.baudRate != 0)
        settings->setComBaudrate(options.baudRate);
    return -1;
}

int HeadlessRunner::start()
{
    logger = station->logger();
    connect(logger, &consoleLogger::errorOccuredSignal, this, &HeadlessRunner::printError);
    station->openLog();

    // Its log lines go to the log file already (the station's wiring).
    deviceSession = station->session();
    connect(deviceSession, &DeviceSession::consoleLine, this, [this](const QString &text, Qt::GlobalColor) {
        logger->writeToLog(text);
        if (options.debug)
            printLine(stdout, text);
    });
    connect(deviceSession, &DeviceSession::errorLine, this, [this](const QString &text) {
        logger->writeToLog(text);
        if (options.debug)
            printLine(stdout, text);
        printError(withPortName(text));
    });
    connect(deviceSession, &DeviceSession::modelChoiceNeeded, this,
            [this](const QStringList &names, int) { chooseModel(names); });
    deviceSession->loadCommonConfig();

    commandServer = station->commandServer();
    // The station's recorder, which the server's RECord commands drive too.
    CsvRecorder *recorder = station->recorder();
    const AutomationSettings::Endpoint endpoint = AutomationSettings::endpoint(settings, options);
    if (!endpoint.error.isEmpty()) {
        printError(QStringLiteral("lumatic: ") + endpoint.error);
        return 2;
    }
    const AutomationSettings::IdleTimeout idle = AutomationSettings::idleTimeout(settings);
    if (!idle.error.isEmpty())
        deviceSession->writeToConsoleError(QStringLiteral("Command server: ") + idle.error);
    commandServer->setIdleTimeout(idle.timeout);
    if (!commandServer->start(endpoint.address, endpoint.port))
        return 1;
    connect(recorder, &CsvRecorder::failed, this,
            [this](const QString &text) { printError(QStringLiteral("lumatic: recording stopped: ") + text); });
    connect(recorder, &CsvRecorder::nameTaken, this, [this](const QString &requested, const QString &used) {
        const QString text = CsvRecorder::nameTakenText(requested, used);
        logger->writeToLog(text);
        printError(QStringLiteral("lumatic: ") + text);
    });

    if (!watchSignals()) {
        printError(QStringLiteral("lumatic: cannot watch for SIGINT, SIGTERM and SIGHUP"));
        return 1;
    }

    // The port first: a run that cannot have its board (gone, or held by
    // another instance) leaves every file as it found it.
    deviceSession->setPortState(true);
    if (!deviceSession->isPortOpen())
        return 1; // the reason is on stderr already
    if (!options.recordFile.isEmpty()) {
        QString error;
        if (!recorder->start(options.recordFile, CsvRecorder::Options(), &error)) {
            printError(QStringLiteral("lumatic: cannot record to %1: %2").arg(options.recordFile, error));
            deviceSession->setPortState(false);
            return 1;
        }
    }
    connect(deviceSession, &DeviceSession::portStateChanged, this, [this](bool open) {
        if (!open && !stopping)
            stop(1);
    });
    watchModel();
    connect(deviceSession, &DeviceSession::stateChanged, this, [this](DeviceSession::State state) {
        if (state == DeviceSession::State::Running)
            printStartLine(QStringLiteral("%1 (ID %2)").arg(deviceSession->modelName(),
                                                            QStringLiteral("%1").arg(deviceSession->modelId(), 4, 16,
                                                                                     QLatin1Char('0')).toUpper()));
        else if (state == DeviceSession::State::NoDescription)
            printStartLine(QStringLiteral("not known (no description of it in DDBconfig.xml)"));
    });
    connect(deviceSession, &DeviceSession::linkTimedOut, this,
            [this] { printStartLine(QStringLiteral("not known (the board does not answer)")); });
    return -1;
}

QString HeadlessRunner::withPortName(const QString &text) const
{
    // The console's port errors do not name the port; stderr is read apart
    // from the rest (a service's journal), so there it is named.
    static const QString portError = QStringLiteral("COM [ERROR]: ");
    if (!text.startsWith(portError))
        return text;
    return portError + settings->getComPort() + QStringLiteral(": ") + text.mid(portError.size());
}

void HeadlessRunner::watchModel()
{
    const unsigned seconds = AutomationSettings::modelWaitSeconds(settings);
    if (seconds == 0)
        return;
    modelWait.setSingleShot(true);
    modelWait.setInterval(std::chrono::seconds(seconds));
    connect(&modelWait, &QTimer::timeout, this, [this, seconds] {
        printError(QStringLiteral("lumatic: no model loaded after %1 s (%2): stopping")
                       .arg(seconds)
                       .arg(deviceSession->state() == DeviceSession::State::Choosing
                                ? QStringLiteral("the board does not tell its model and none was chosen")
                                : QStringLiteral("DDBconfig.xml does not describe the board's model")));
        stop(1);
    });
    // Only a board that answers but has no model waits; a silent board is
    // identified again and again, and a lost port ends the run anyway.
    const auto follow = [this](DeviceSession::State state) {
        const bool waiting = state == DeviceSession::State::Choosing || state == DeviceSession::State::NoDescription;
        if (!waiting)
            modelWait.stop();
        else if (!modelWait.isActive())
            modelWait.start();
    };
    connect(deviceSession, &DeviceSession::stateChanged, this, follow);
    follow(deviceSession->state());
}

void HeadlessRunner::printStartLine(const QString &model)
{
    if (startLinePrinted)
        return;
    startLinePrinted = true;
    const QHostAddress address = commandServer->address();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    const CsvRecorder *recorder = commandServer->instrument()->recorder();
    const QString recording = recorder && recorder->isRecording()
                                  ? QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(recorder->filePath()))
                                  : QStringLiteral("not recording");
    printLine(stdout, QStringLiteral("lumatic: port %1 at %2 bps, model %3, command server %4:%5, %6")
                          .arg(settings->getComPort())
                          .arg(deviceSession->port()->baudRate())
                          .arg(model, host)
                          .arg(commandServer->port())
                          .arg(recording));
}

void HeadlessRunner::chooseModel(const QStringList &names)
{
    QString wanted = options.model.isEmpty() ? AutomationSettings::model(settings) : options.model;
    if (wanted.isEmpty()) {
        printError(QStringLiteral("lumatic: the board does not tell its model; start with --model NAME (%1)")
                       .arg(names.join(QStringLiteral(", "))));
        printStartLine(QStringLiteral("not known (the board does not tell it)"));
        return;
    }
    // A model ID stands for the model's name.
    for (const availableDev_t &entry : deviceSession->models()) {
        if (QStringLiteral("%1").arg(entry.id, 4, 16, QLatin1Char('0')).compare(wanted, Qt::CaseInsensitive) == 0)
            wanted = entry.name;
    }
    // After the reply's handling is over, as the window's dialog would.
    QTimer::singleShot(0, this, [this, wanted, names] {
        if (!deviceSession->selectModel(wanted)) {
            printError(QStringLiteral("lumatic: no model \"%1\" in DDBconfig.xml (%2)")
                           .arg(wanted, names.join(QStringLiteral(", "))));
            stop(2);
        }
    });
}

bool HeadlessRunner::watchSignals()
{
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(signalPipe[0], &byte, 1);
        stop(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : stopSignals)
        ::sigaction(sig, &action, nullptr);
    return true;
}

void HeadlessRunner::stop(int status)
{
    if (stopping)
        return;
    stopping = true;
    // The last row is on disk already; the file is closed.
    if (commandServer && commandServer->instrument()->recorder())
        commandServer->instrument()->recorder()->stop();
    if (commandServer)
        commandServer->stop();
    // Nothing is sent to the board on the way out, as when the window closes.
    if (deviceSession)
        deviceSession->setPortState(false);
    QCoreApplication::exit(status);
}

int runHeadless(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(applicationVersionText());
    const AutomationOptions options = AutomationOptions::parse(QCoreApplication::arguments());
    if (options.help) {
        printLine(stdout, AutomationOptions::helpText());
        return 0;
    }
    if (!options.error.isEmpty()) {
        printLine(stderr, QStringLiteral("lumatic: ") + options.error);
        printLine(stderr, QStringLiteral("See lumatic --headless --help."));
        return 2;
    }

    if (const int status = HeadlessRunner::takePortOptions(&appSettings, options); status >= 0)
        return status;
    Station station(&appSettings);
    HeadlessRunner runner(&station, options);
    const int status = runner.start();
    if (status >= 0)
        return status;
    return app.exec();
}
