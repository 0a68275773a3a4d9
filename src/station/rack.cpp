/*
 * Builds a headless run in one of two shapes, chosen by the number of boards, and the later calls
 * branch on the same test. A lone station brings its own log and command server, which the rack
 * merely points at. With several boards the rack makes the log, each board's settings and the
 * server itself. The stations exist from construction on, the server only from the first request.
 */
#include "station/rack.h"

#include "automation/commandserver.h"
#include "log/consolelogger.h"
#include "settings/appsettings.h"
#include "station/station.h"

Rack::Rack(AppSettings *settings, const QList<Board> &boards, QObject *parent)
    : QObject(parent)
    , sharedSettings(settings)
{
    if (boards.size() == 1) {
        auto *station = new Station(settings, this);
        station->setName(boards.constFirst().name);
        log = station->logger();
        boardStations << station;
        return;
    }
    log = new consoleLogger(consoleLogFileName, this);
    for (const Board &board : boards) {
        auto *own = new AppSettings(settings, this);
        own->setBoardName(board.name);
        own->setComPort(board.device);
        own->setComAutoconnectFlag(true);
        if (board.baudRate != 0)
            own->setComBaudrate(board.baudRate);
        boardSettings << own;
        // Made only once its settings are filled in, since the station's constructor already hands
        // them to its session and supervisor.
        boardStations << new Station(own, board.name, log, this);
    }
}

Rack::~Rack()
{
    // The server first (it holds the stations' instruments), then the
    // stations, which write to the log and read their settings to the end.
    delete server;
    // Left to QObject, children would go in the order they were made, the shared log before the
    // stations.
    qDeleteAll(boardStations);
    boardStations.clear();
}

void Rack::openLog()
{
    if (isSingle()) {
        boardStations.constFirst()->openLog();
        return;
    }
    log->open();
    // Widened before multiplying: 2048 MiB is 2147483648 bytes, one more than a 32-bit int holds.
    log->setFolderSizeLimit(qint64(sharedSettings->getLogsFolderLimitMiB()) * 1024 * 1024);
}

void Rack::writeToLog(const QString &text)
{
    log->writeToLog(text);
}

CommandServer *Rack::commandServer()
{
    if (server)
        return server;
    if (isSingle()) {
        Station *station = boardStations.constFirst();
        server = station->commandServer();
        server->setBoardName(0, station->name());
        return server;
    }
    server = new CommandServer(nullptr, nullptr, this);
    for (Station *station : qAsConst(boardStations))
        server->addBoard(station->name(), station->instrument());
    return server;
}
