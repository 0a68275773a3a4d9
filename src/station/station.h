#pragma once

#include <QObject>

class AppSettings;
class CommandServer;
class CsvRecorder;
class DeviceSession;
class TrendFeed;
class consoleLogger;

// One board and what works on it, without any window: the device session,
// the console's log file, the trend history, the CSV recorder and the
// command server. The program makes one in main() and hands it to the
// window or to the headless run; a second board is a second station.
//
// The session and the logger are made at once, the session's log lines
// already going to the log file. The trend feed, the recorder and the
// command server are made when first asked for, so that each begins to
// listen to the session where its view asks for it (the headless run keeps
// no trends). The recorder is the command server's too: a recording started
// by the operator or by a script is the same one.
//
// The views still say what becomes of the console, the logger's errors and
// the server's start: those differ between a window and a terminal.
class Station : public QObject
{
    Q_OBJECT
public:
    explicit Station(AppSettings *settings, QObject *parent = nullptr);
    ~Station() override;

    AppSettings *settings() const { return appSettings; }
    DeviceSession *session() const { return deviceSession; }
    consoleLogger *logger() const { return consoleLog; }
    TrendFeed *trendFeed();
    CsvRecorder *recorder();
    CommandServer *commandServer();

    // Opens the log file once more, now that someone hears its errors, and
    // applies the folder's size limit from the settings.
    void openLog();

private:
    AppSettings *appSettings = nullptr;
    DeviceSession *deviceSession = nullptr;
    consoleLogger *consoleLog = nullptr;
    TrendFeed *feed = nullptr;
    CsvRecorder *csvRecorder = nullptr;
    CommandServer *server = nullptr;
};
