#pragma once

#include "automation/automationoptions.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdio>

class CommandServer;
class DeviceSession;
class HeadlessRecipe;
class Station;

// A console line on stdout or stderr, without the line end it may carry,
// flushed at once.
void printTerminalLine(FILE *stream, const QString &text);

// One board of a headless run, as a terminal shows it: its console to the log
// (and to stdout with -d), its red lines to stderr (port errors naming the
// port), its model chosen from --model or the setting "automation/model",
// the one start line saying what it runs with, and its --record file.
//
// A board alone in its run ends the run when it cannot go on (failed()): a
// port that cannot be opened or closes by itself, no model after
// "automation/modelWaitSeconds", a --model that DDBconfig.xml does not know.
// One of several never does: it says what is wrong and goes on; a port that
// cannot be opened, or that closed and is not watched for by the session
// (Autoconnect does that for a port pulled out), is tried again, at once
// when it reappears and otherwise after 1 s, then twice as long each time up
// to 30 s. Its lines then begin with "[name] ".
//
// With --run it runs the recipe once the board is running (HeadlessRecipe)
// and says how it ended: on stdout when it completed, the reason on stderr
// otherwise. A board whose recipe has not started "automation/modelWaitSeconds"
// after its port was first tried (it does not answer, has no model, its port
// is not there) ends its recipe unrun, so that the run ends instead of
// waiting for it for ever.
class HeadlessBoard : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstRetryDelay{1000};
    static constexpr std::chrono::milliseconds longestRetryDelay{30000};

    // The station outlives the board's view.
    HeadlessBoard(Station *station, const AutomationOptions &options, bool alone, QObject *parent = nullptr);

    Station *station() const { return boardStation; }
    // Wires the console up; before the configuration is read.
    void attach();
    // Opens the port, then (once it is open) starts the recording. False
    // when a board alone cannot start (its reason is on stderr).
    bool start(CommandServer *server);
    // The run ends: the recording first, then (after the server) the port;
    // nothing is sent to the board.
    void stopRecording();
    void closePort();

    // --run: the recipe on this board, from the next pass of a running
    // board on. Ended (or never to start) when the run stops.
    void runRecipe(const QString &file);
    bool hasRecipeEnded() const;
    // Ends the recipe safe (a signal); recipeEnded() follows once the
    // laser's off command has gone out.
    void abortRecipe(const QString &reason);

signals:
    // A board alone cannot go on: the run ends with this status.
    void failed(int status);
    void recipeEnded(bool completed);

private:
    void printError(const QString &text);
    void printLine(const QString &text);
    // "lumatic: " and, for one of several, "[name] ".
    QString programLine(const QString &text) const;
    QString boardLine(const QString &text) const;
    QString withPortName(const QString &text) const;
    void printStartLine(const QString &model);
    void chooseModel(const QStringList &names);
    void watchModel();
    // Why the board is not running yet, for a line that says so.
    QString notRunningReason() const;
    void startRecipeWait();
    void portChanged(bool open);
    bool startRecording();
    void retryPort();

    Station *boardStation = nullptr;
    DeviceSession *session = nullptr;
    AutomationOptions options;
    bool alone = true;
    CommandServer *server = nullptr;
    QTimer modelWait;
    QTimer recipeWait;
    QTimer portRetry;
    std::chrono::milliseconds retryDelay = firstRetryDelay;
    HeadlessRecipe *recipe = nullptr;
    bool stopping = false;
    bool startLinePrinted = false;
    bool recordingTried = false;
};
