#pragma once

#include <QList>
#include <QObject>
#include <QString>

class AppSettings;
class CommandServer;
class Station;
class consoleLogger;

// The boards of one headless run, a station each, and what they share.
//
// With one board the run is what it always was: the station works on the
// store's settings (the port chosen is remembered) and writes a log file of
// its own. With several, no board's line goes through the store: each has
// settings of its own beside it (AppSettings' board scope) holding its port,
// its rate and Autoconnect, which is on, so that a board that goes away is
// connected again once its port is back, and its saved options in a folder
// of its own (cfgs/<board>/), so that two boards of one model never get
// each other's. The boards then write one log file
// of the run, each line beginning with the board's name, and one command
// server serves them all, a client choosing its board with INSTrument.
class Rack : public QObject
{
    Q_OBJECT
public:
    struct Board
    {
        QString name;
        // Empty: the store's port (one board only).
        QString device;
        // 0: the store's rate.
        quint32 baudRate = 0;
    };

    // boards is not empty.
    Rack(AppSettings *settings, const QList<Board> &boards, QObject *parent = nullptr);
    ~Rack() override;

    const QList<Station *> &stations() const { return boardStations; }
    bool isSingle() const { return boardStations.size() == 1; }
    AppSettings *settings() const { return sharedSettings; }
    // The run's log: the one board's own, or the boards' shared one.
    consoleLogger *logger() const { return log; }
    void openLog();
    // A line for the run's log that belongs to no one board.
    void writeToLog(const QString &text);
    // One server for all boards, made when first asked for.
    CommandServer *commandServer();

private:
    AppSettings *sharedSettings = nullptr;
    QList<AppSettings *> boardSettings;
    consoleLogger *log = nullptr;
    QList<Station *> boardStations;
    CommandServer *server = nullptr;
};
