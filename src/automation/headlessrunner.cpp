/*
 * Drives a whole headless run: it builds one HeadlessBoard for each station, starts the shared
 * command server, turns signals into events and ends with one exit status. takePortOptions() and
 * boardsOf() come before the rack exists; then start(), or prepare() followed by openPorts(), sets
 * the run going. In these steps -1 means go on, and a value of 0 or more is the exit status.
 * Failures, signals and finished recipes lead to stop(), which shuts things down in order and
 * leaves the event loop.
 */
#include "automation/headlessrunner.h"

#include "automation/automationsettings.h"
#include "automation/commandserver.h"
#include "automation/headlessboard.h"
#include "log/consolelogger.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte; the event loop does the rest.
int signalPipe[2] = {-1, -1};

// Each stops the run cleanly; SIGHUP too (a closed terminal, a service
// manager's reload), instead of ending it without closing anything.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed; Qt calls
// and allocation have to wait for the notifier in watchSignals().
void onSignal(int sig)
{
    // The signal's number: the run says which one stopped it.
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

QString signalName(int sig)
{
    switch (sig) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(sig);
    }
}

} // namespace

HeadlessRunner::HeadlessRunner(Rack *rack, AutomationOptions options, QObject *parent)
    : QObject(parent)
    , boardRack(rack)
    , settings(rack->settings())
    , options(std::move(options))
{
}

HeadlessRunner::~HeadlessRunner()
{
    // The notifier exists only if watchSignals() got as far as installing the handlers. With the
    // defaults back, a signal after the run ends the process again instead of writing a byte that
    // is no longer read.
    if (signalNotifier) {
        for (int sig : stopSignals)
            std::signal(sig, SIG_DFL);
    }
}

void HeadlessRunner::printError(const QString &text)
{
    printTerminalLine(stderr, text);
}

int HeadlessRunner::takePortOptions(AppSettings *settings, const AutomationOptions &options)
{
    if (options.boards.isEmpty() && settings->getComPort().isEmpty()) {
        printTerminalLine(stderr, QStringLiteral("lumatic: no serial port; give one with --port NAME"));
        return 2;
    }
    // With several boards nothing is stored; their devices and the baud rate reach the rack
    // through boardsOf().
    if (options.boards.size() > 1)
        return -1;
    // Chosen for this run and remembered, as a choice in the Port menu is.
    if (!options.boards.isEmpty())
        settings->setComPort(options.boards.constFirst().device);
    if (options.baudRate != 0)
        settings->setComBaudrate(options.baudRate);
    return -1;
}

QList<Rack::Board> HeadlessRunner::boardsOf(AppSettings *settings, const AutomationOptions &options)
{
    QList<Rack::Board> boards;
    for (const AutomationOptions::Board &board : options.boards)
        boards << Rack::Board{board.name, board.device, options.baudRate};
    // The name is the part after the last slash: /dev/ttyUSB0 gives ttyUSB0, and a name without a
    // slash stays whole. The empty device and the rate 0 are left for the rack to read as not
    // given.
    if (boards.isEmpty())
        boards << Rack::Board{settings->getComPort().section(QLatin1Char('/'), -1), QString(), 0};
    return boards;
}

int HeadlessRunner::start()
{
    const int status = prepare();
    return status >= 0 ? status : openPorts();
}

int HeadlessRunner::prepare()
{
    consoleLogger *logger = boardRack->logger();
    connect(logger, &consoleLogger::errorOccuredSignal, this, &HeadlessRunner::printError);
    boardRack->openLog();

    for (Station *station : boardRack->stations()) {
        auto *board = new HeadlessBoard(station, options, boardRack->isSingle(), this);
        // Wired before loadCommonConfig() below, so that messages from reading the configuration
        // reach the log and stderr.
        board->attach();
        connect(board, &HeadlessBoard::failed, this, &HeadlessRunner::stop);
        if (!options.runFile.isEmpty()) {
            board->runRecipe(options.runFile);
            connect(board, &HeadlessBoard::recipeEnded, this, [this](bool completed) {
                // One recipe that does not complete makes this false for good, and with it the
                // exit status 1.
                recipesCompleted = recipesCompleted && completed;
                recipeEnded();
            });
        }
        station->session()->loadCommonConfig();
        boards << board;
    }

    commandServer = boardRack->commandServer();
    if (!boardRack->isSingle()) {
        // The server's own lines belong to no one board.
        connect(commandServer, &CommandServer::consoleLine, this, [this](const QString &text) {
            boardRack->writeToLog(text);
            if (options.debug)
                printTerminalLine(stdout, text);
        });
        connect(commandServer, &CommandServer::errorLine, this, [this](const QString &text) {
            boardRack->writeToLog(text);
            printError(text);
        });
    }
    const AutomationSettings::Endpoint endpoint = AutomationSettings::endpoint(settings, options);
    if (!endpoint.error.isEmpty()) {
        printError(QStringLiteral("lumatic: ") + endpoint.error);
        return 2;
    }
    const AutomationSettings::IdleTimeout idle = AutomationSettings::idleTimeout(settings);
    // A bad idle timeout is reported but does not end the run, unlike a bad endpoint; the timeout
    // that came with the error is used.
    if (!idle.error.isEmpty()) {
        const QString text = QStringLiteral("Command server: ") + idle.error;
        if (boardRack->isSingle()) {
            boardRack->stations().constFirst()->session()->writeToConsoleError(text);
        } else {
            boardRack->writeToLog(text);
            printError(text);
        }
    }
    commandServer->setIdleTimeout(idle.timeout);
    if (!commandServer->start(endpoint.address, endpoint.port))
        return 1;

    if (!watchSignals()) {
        printError(QStringLiteral("lumatic: cannot watch for SIGINT, SIGTERM and SIGHUP"));
        return 1;
    }
    return -1;
}

int HeadlessRunner::openPorts()
{
    // For one of several boards start() returns true even when its port stays closed, so the loop
    // reaches them all.
    for (HeadlessBoard *board : qAsConst(boards)) {
        // Only a board alone ends the run when it cannot start.
        if (!board->start(commandServer))
            return 1;
    }
    return -1;
}

bool HeadlessRunner::watchSignals()
{
    // The socket pair belongs to the process and is made once; a later runner uses it again.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // One byte is one signal. Further bytes stay in the socket and activate the notifier
        // again.
        [[maybe_unused]] const ssize_t ignored = ::read(signalPipe[0], &byte, 1);
        if (options.runFile.isEmpty()) {
            stop(0);
            return;
        }
        // The recipes end safe first: their laser's off commands go out
        // before the ports close; the last one to end stops the run.
        for (HeadlessBoard *board : qAsConst(boards))
            board->abortRecipe(QStringLiteral("stopped by %1").arg(signalName(byte)));
    });
    // The handlers are installed last: before the socket pair exists, onSignal() would write to
    // descriptor -1 and the signal would be lost.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : stopSignals)
        ::sigaction(sig, &action, nullptr);
    return true;
}

// Called at each recipe's end, but acts only when no board has one left to finish. Aborted recipes
// count as not completed, so a signal that cuts one short gives status 1.
void HeadlessRunner::recipeEnded()
{
    for (const HeadlessBoard *board : qAsConst(boards)) {
        if (!board->hasRecipeEnded())
            return;
    }
    stop(recipesCompleted ? 0 : 1);
}

void HeadlessRunner::stop(int status)
{
    // Only the first call counts, so a failure reported during the shutdown cannot change the
    // status.
    if (stopping)
        return;
    stopping = true;
    for (HeadlessBoard *board : qAsConst(boards))
        board->stopRecording();
    if (commandServer)
        commandServer->stop();
    for (HeadlessBoard *board : qAsConst(boards))
        board->closePort();
    // Has an effect only while the event loop is running, so stop() is not a way to give up before
    // exec(); prepare() and openPorts() return a status for that.
    QCoreApplication::exit(status);
}
