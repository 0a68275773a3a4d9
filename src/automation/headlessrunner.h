#pragma once

#include "automation/automationoptions.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class AppSettings;
class CommandServer;
class DeviceSession;
class QSocketNotifier;
class Station;
class consoleLogger;

// lumatic --headless: the station's device session without a window. The port and the
// baud rate come from the settings (or --port / --baud), the model of a
// board that does not tell it from --model (or the setting
// "automation/model"). The console goes to the log file as with the window
// (and to stdout with -d), its red lines to stderr as well (port errors
// naming the port). The command server runs. SIGINT, SIGTERM and SIGHUP stop
// it cleanly: recording ended, clients closed, the port closed. A port that
// cannot be opened, or that closes by itself (the board went away), ends the
// run with status 1 so that a service manager can start it again; so does a
// board that waits for a model longer than "automation/modelWaitSeconds"
// (60 s): one that does not tell its model with none given, or a model that
// DDBconfig.xml does not describe. The port is opened before --record
// touches any file.
class HeadlessRunner : public QObject
{
    Q_OBJECT
public:
    // The station is made after takePortOptions() and outlives the runner.
    HeadlessRunner(Station *station, AutomationOptions options, QObject *parent = nullptr);
    ~HeadlessRunner() override;

    // Before the station is made, which reads them: the command line's port
    // and baud rate stored, as a choice in the Port menu is. Returns the exit
    // status when there is no port to run on, -1 when the run may go on.
    static int takePortOptions(AppSettings *settings, const AutomationOptions &options);

    // Sets everything up and opens the port; returns the exit status when
    // the run cannot start, -1 when the event loop is to run.
    int start();
    // Ends the run with this status: recording, clients, port.
    void stop(int status);

    DeviceSession *session() const { return deviceSession; }
    CommandServer *server() const { return commandServer; }

private:
    void printError(const QString &text);
    // The one line on stdout that says what the run is connected to: once
    // the model is known, or known not to be.
    void printStartLine(const QString &model);
    void chooseModel(const QStringList &names);
    bool watchSignals();
    void watchModel();
    QString withPortName(const QString &text) const;

    Station *station = nullptr;
    AppSettings *settings = nullptr;
    AutomationOptions options;
    QPointer<consoleLogger> logger;
    DeviceSession *deviceSession = nullptr;
    CommandServer *commandServer = nullptr;
    QSocketNotifier *signalNotifier = nullptr;
    QTimer modelWait;
    bool stopping = false;
    bool startLinePrinted = false;
};

// The program's headless entry: application object, command line, runner.
int runHeadless(int argc, char **argv);
