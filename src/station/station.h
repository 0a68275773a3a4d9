#pragma once

#include <QObject>
#include <QString>

class AppSettings;
class CommandServer;
class CsvRecorder;
class DeviceSession;
class RecipeRunner;
class SafetySupervisor;
class ScpiInstrument;
class TrendFeed;
class consoleLogger;

// One board and what works on it, without any window: the device session
// with its safety supervisor, the console's log file, the trend history, the
// CSV recorder, the instrument interface and the command server. The program makes one in
// main() and hands it to the window or to the headless run; a rack of boards
// in one headless run is a station each (Rack).
//
// The session, its supervisor (which every request passes) and the logger
// are made at once, the session's log lines already going to the log file. The trend feed, the recorder, the
// instrument and the command server are made when first asked for, so that
// each begins to listen to the session where its view asks for it (the
// headless run keeps no trends). The recorder is the instrument's too: a
// recording started by the operator or by a script is the same one.
//
// The recipe runner is made with the instrument, which runs the recipes'
// commands and answers SEQuence:… for them; the window, the headless run and
// the interface start recipes on it.
//
// A station of its own writes a log file of its own. One of several shares
// the run's log: its lines there begin with "[name] ", so that the boards'
// lines stay in one file in the order they happened and one board's are
// found by its name.
//
// The views still say what becomes of the console, the logger's errors and
// the server's start: those differ between a window and a terminal.
class Station : public QObject
{
    Q_OBJECT
public:
    explicit Station(AppSettings *settings, QObject *parent = nullptr);
    // A board of several: its lines go to sharedLog, which outlives it.
    Station(AppSettings *settings, const QString &name, consoleLogger *sharedLog, QObject *parent = nullptr);
    ~Station() override;

    AppSettings *settings() const { return appSettings; }
    DeviceSession *session() const { return deviceSession; }
    SafetySupervisor *supervisor() const { return safetySupervisor; }
    consoleLogger *logger() const { return consoleLog; }
    // The board's name (log lines, INSTrument:SELect, topics); empty for a
    // window's station.
    QString name() const { return boardName; }
    void setName(const QString &name) { boardName = name; }
    bool sharesLog() const { return sharedLog; }
    TrendFeed *trendFeed();
    CsvRecorder *recorder();
    ScpiInstrument *instrument();
    CommandServer *commandServer();
    RecipeRunner *recipeRunner();

    // A line for the log file, prefixed with the board's name in a shared log.
    void writeToLog(const QString &text);
    // Opens the log file once more, now that someone hears its errors, and
    // applies the folder's size limit from the settings. A shared log is its
    // owner's to open.
    void openLog();

private:
    AppSettings *appSettings = nullptr;
    DeviceSession *deviceSession = nullptr;
    SafetySupervisor *safetySupervisor = nullptr;
    consoleLogger *consoleLog = nullptr;
    QString boardName;
    bool sharedLog = false;
    TrendFeed *feed = nullptr;
    CsvRecorder *csvRecorder = nullptr;
    ScpiInstrument *scpi = nullptr;
    CommandServer *server = nullptr;
    RecipeRunner *runner = nullptr;
};
