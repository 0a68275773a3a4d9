#pragma once

#include "automation/automationoptions.h"
#include "station/rack.h"

#include <QList>
#include <QObject>

class AppSettings;
class CommandServer;
class HeadlessBoard;
class QSocketNotifier;

// lumatic --headless: the rack's stations without a window, one board or
// several (--port, repeated). The console goes to the log file as with the
// window (and to stdout with -d), its red lines to stderr as well (port
// errors naming the port); each board is a HeadlessBoard. One command server
// runs for all of them. SIGINT, SIGTERM and SIGHUP stop it cleanly:
// recordings ended, clients closed, the ports closed.
//
// With one board (the store's port, or one --port) a port that cannot be
// opened or closes by itself, or a board that waits for a model longer than
// "automation/modelWaitSeconds" (60 s), ends the run with status 1 so that a
// service manager can start it again. With several, a board that fails or
// goes away never stops the others: it is connected again when its port is
// back, and the run goes on until it is stopped.
//
// With --run the recipe runs on every board once it is running; the run
// ends when it has ended on all of them, with status 0 when it completed on
// every board and 1 otherwise. A board that is not running within
// "automation/modelWaitSeconds" of the start ends its recipe unrun (failed,
// the reason on stderr), so that one board that never answers does not
// hold the run up for ever. A signal ends the recipes safe first (their
// laser's off commands go out before the ports close), status 1.
class HeadlessRunner : public QObject
{
    Q_OBJECT
public:
    // The rack is made after takePortOptions() and outlives the runner.
    HeadlessRunner(Rack *rack, AutomationOptions options, QObject *parent = nullptr);
    ~HeadlessRunner() override;

    // Before the rack is made: with one board, the command line's port and
    // baud rate stored, as a choice in the Port menu is (several boards
    // store nothing). Returns the exit status when there is no port to run
    // on, -1 when the run may go on.
    static int takePortOptions(AppSettings *settings, const AutomationOptions &options);
    // The rack's boards from the command line; one on the store's port when
    // it names none.
    static QList<Rack::Board> boardsOf(AppSettings *settings, const AutomationOptions &options);

    // Sets everything up and opens the ports; returns the exit status when
    // the run cannot start, -1 when the event loop is to run.
    int start();
    // The same in two steps, for what joins the stations in between (the
    // publishers): the log, the boards' consoles, the configuration, the
    // server and the signals first; then the ports.
    int prepare();
    int openPorts();
    // Ends the run with this status: recordings, clients, ports.
    void stop(int status);

    Rack *rack() const { return boardRack; }
    CommandServer *server() const { return commandServer; }

private:
    void printError(const QString &text);
    bool watchSignals();
    void recipeEnded();

    Rack *boardRack = nullptr;
    AppSettings *settings = nullptr;
    AutomationOptions options;
    QList<HeadlessBoard *> boards;
    CommandServer *commandServer = nullptr;
    QSocketNotifier *signalNotifier = nullptr;
    bool stopping = false;
    bool recipesCompleted = true;
};
