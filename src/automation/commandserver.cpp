#include "automation/commandserver.h"

#include "automation/scpiboardselection.h"
#include "session/devicesession.h"

#include <QTcpSocket>

#include <algorithm>
#include <vector>

namespace {
QString endpoint(const QHostAddress &address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}
} // namespace

CommandServer::CommandServer(DeviceSession *session, QObject *parent)
    : CommandServer(session, new ScpiInstrument(session), parent)
{
    boards.constFirst().instrument->setParent(this);
}

CommandServer::CommandServer(DeviceSession *session, ScpiInstrument *instrument, QObject *parent)
    : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &CommandServer::acceptClients);
    if (session) {
        connect(this, &CommandServer::consoleLine, session,
                [session](const QString &text) { session->writeToConsole(text); });
        connect(this, &CommandServer::errorLine, session, &DeviceSession::writeToConsoleError);
    }
    if (instrument)
        addBoard(QString(), instrument);
}

ScpiInstrument *CommandServer::instrument() const
{
    return boards.isEmpty() ? nullptr : boards.constFirst().instrument.data();
}

void CommandServer::addBoard(const QString &name, ScpiInstrument *instrument)
{
    boards.append(Board{name, instrument});
    connect(instrument, &ScpiInstrument::finished, this, &CommandServer::commandFinished);
    server.setMaxPendingConnections(clientLimit());
}

void CommandServer::setBoardName(int index, const QString &name)
{
    if (index >= 0 && index < boards.size())
        boards[index].name = name;
}

QStringList CommandServer::boardNames() const
{
    QStringList names;
    for (const Board &board : boards)
        names << board.name;
    return names;
}

void CommandServer::note(const QString &text)
{
    emit consoleLine(text);
}

void CommandServer::noteError(const QString &text)
{
    emit errorLine(text);
}

bool CommandServer::servesChannels() const
{
    // Boards with names: the window's one board has none and no channels.
    if (boards.isEmpty())
        return false;
    for (const Board &board : boards) {
        if (board.name.isEmpty())
            return false;
    }
    return true;
}

bool CommandServer::selectsBoards(const Scpi::Command &command) const
{
    return ScpiBoardSelection::handles(command) && servesChannels();
}

bool CommandServer::isOffLine(const Scpi::Line &line) const
{
    if (ScpiInstrument::isOffLine(line))
        return true;
    if (!servesChannels())
        return false;
    // Choosing the board to switch off touches no board: it goes ahead too.
    Scpi::Line rest = line;
    rest.commands.clear();
    for (const Scpi::Command &command : line.commands) {
        if (!selectsBoards(command))
            rest.commands << command;
    }
    return rest.commands.size() < line.commands.size() && ScpiInstrument::isOffLine(rest);
}

ScpiInstrument::Result CommandServer::runCommand(const Scpi::Command &command, const QString &origin, Client &client)
{
    if (selectsBoards(command))
        return ScpiBoardSelection::run(command, boardNames(), &client.board);
    ScpiInstrument *instrument = boards.value(client.board).instrument;
    if (!instrument)
        return ScpiInstrument::failure(Scpi::Error::hardwareMissing, QStringLiteral("the board has gone"));
    return instrument->run(command, origin, &client.errors);
}

void CommandServer::setIdleTimeout(std::chrono::milliseconds timeout)
{
    idleTime = timeout;
}

CommandServer::~CommandServer()
{
    // Quietly: the session may be going away as well.
    server.close();
    // Each socket is disconnected from this object before abort(), whose disconnected signal would
    // otherwise call dropClient() and erase from the map being walked.
    for (auto &entry : clients) {
        if (entry.second->socket) {
            entry.second->socket->disconnect(this);
            entry.second->socket->abort();
        }
    }
}

bool CommandServer::start(const QHostAddress &address, quint16 port)
{
    if (server.isListening())
        stop();
    if (!server.listen(address, port)) {
        noteError(QStringLiteral("Command server cannot listen on %1: %2")
                      .arg(endpoint(address, port), server.errorString()));
        return false;
    }
    note(QStringLiteral("Command server listening on %1").arg(endpoint(server.serverAddress(), server.serverPort())));
    if (!address.isLoopback())
        note(QStringLiteral("WARNING: the command server takes connections from other "
                            "computers on %1: whoever reaches it can switch the laser.")
                 .arg(address.toString()));
    emit listeningChanged(true);
    return true;
}

void CommandServer::stop()
{
    const bool wasListening = server.isListening();
    server.close();
    QList<quint64> ids;
    for (const auto &entry : clients)
        ids << entry.first;
    for (const quint64 id : qAsConst(ids))
        dropClient(id);
    if (wasListening) {
        note(QStringLiteral("Command server stopped"));
        emit listeningChanged(false);
    }
}

bool CommandServer::isListening() const
{
    return server.isListening();
}

QHostAddress CommandServer::address() const
{
    return server.serverAddress();
}

quint16 CommandServer::port() const
{
    return server.serverPort();
}

int CommandServer::clientCount() const
{
    return static_cast<int>(clients.size());
}

int CommandServer::clientLimit() const
{
    return maxClients * std::max(1, static_cast<int>(boards.size()));
}

void CommandServer::acceptClients()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        const QString peer = endpoint(socket->peerAddress(), socket->peerPort());
        if (clients.size() >= static_cast<size_t>(clientLimit())) {
            refuse(socket, peer);
            continue;
        }
        const quint64 id = nextClientId++;
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->peer = peer;
        client->origin = QStringLiteral("interface ") + peer;
        socket->setParent(this);
        // Qt reads no more than this ahead of us; the rest waits in TCP.
        socket->setReadBufferSize(socketReadBufferBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { readFrom(id); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { scheduleNext(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { dropClient(id); });
        client->idleTimer = new QTimer(this);
        client->idleTimer->setSingleShot(true);
        client->idleTimer->setInterval(idleTime);
        connect(client->idleTimer, &QTimer::timeout, this, [this, id] { idleTimedOut(id); });
        client->idleTimer->start();
        clients.emplace(id, std::move(client));
        note(QStringLiteral("Command client %1 connected").arg(peer));
        emit clientCountChanged(clientCount());
        readFrom(id);
    }
}

void CommandServer::refuse(QTcpSocket *socket, const QString &peer)
{
    const int limit = clientLimit();
    note(QStringLiteral("Command client %1 refused: %2 clients are connected").arg(peer).arg(limit));
    // Told why, as an error line a script shows, before the connection ends.
    socket->setParent(this);
    socket->write(Scpi::errorReply(Scpi::Error::systemError,
                                   QStringLiteral("%1 clients are connected, no more are taken").arg(limit))
                      .toUtf8()
                  + '\n');
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // A peer that never lets the line go out does not keep it.
    QTimer::singleShot(std::chrono::seconds(5), socket, [socket] { socket->abort(); });
}

void CommandServer::readFrom(quint64 id)
{
    const auto it = clients.find(id);
    if (it == clients.end() || !it->second->socket)
        return;
    Client &client = *it->second;
    bool added = false;
    // One line at a time, and only as many as fit the pending lines; the
    // rest is read when lines have been run.
    while (client.lines.size() < maxPendingLines && client.socket->bytesAvailable() > 0) {
        // At most one line end in it: the framer gives one line at most.
        const QByteArray bytes = client.socket->readLine(ScpiLineFramer::maxLineLength + 2);
        for (const ScpiLineFramer::Entry &entry : client.framer.feed(bytes)) {
            PendingLine pending;
            pending.overrun = entry.overrun;
            if (!entry.overrun) {
                pending.line = Scpi::parseLine(entry.line);
                pending.off = isOffLine(pending.line);
            }
            client.lines.append(pending);
            client.idleTimer->start();
            added = true;
        }
    }
    if (added)
        scheduleNext();
}

void CommandServer::dropClient(quint64 id)
{
    const auto it = clients.find(id);
    if (it == clients.end())
        return;
    std::unique_ptr<Client> client = std::move(it->second);
    clients.erase(it);
    client->idleTimer->stop();
    client->idleTimer->deleteLater();
    if (client->socket) {
        client->socket->disconnect(this);
        client->socket->abort();
        client->socket->deleteLater();
    }
    note(QStringLiteral("Command client %1 disconnected").arg(client->peer));
    emit clientCountChanged(clientCount());
    // Nothing more of its line is run. A command of it that waits for the
    // link finishes on its own; its reply goes nowhere.
    const auto run = runs.find(id);
    if (run != runs.end()) {
        run->second.remaining.clear();
        if (!run->second.waiting)
            endLine(id);
    }
}

void CommandServer::idleTimedOut(quint64 id)
{
    const auto it = clients.find(id);
    if (it == clients.end())
        return;
    Client &client = *it->second;
    // Waiting for its own lines is not idling.
    if (!client.lines.isEmpty() || runs.count(id) != 0) {
        client.idleTimer->start();
        return;
    }
    note(QStringLiteral("Command client %1 dropped: no complete command line for %2 s")
             .arg(client.peer)
             .arg(std::chrono::duration_cast<std::chrono::seconds>(idleTime).count()));
    dropClient(id);
}

bool CommandServer::canServe(const Client &client) const
{
    // Checked before a line starts, not while it runs, so one line's replies may still go past the
    // limit.
    return client.socket && client.socket->bytesToWrite() < maxUnsentReplyBytes;
}

void CommandServer::scheduleNext()
{
    // Several calls within one turn of the event loop lead to one queued runNext().
    if (scheduled)
        return;
    scheduled = true;
    // One line per turn of the event loop: the serial link and polling get
    // their events between the lines of a busy client.
    QMetaObject::invokeMethod(this, &CommandServer::runNext, Qt::QueuedConnection);
}

int CommandServer::boardOf(const QList<Scpi::Command> &commands, int selected) const
{
    if (!servesChannels())
        return selected;
    for (const Scpi::Command &command : commands) {
        if (!selectsBoards(command))
            return selected;
        // Tried on a copy: the choice it makes, or the fault the line ends on.
        int chosen = selected;
        if (ScpiBoardSelection::run(command, boardNames(), &chosen).error != Scpi::Error::none)
            return -1;
        selected = chosen;
    }
    return -1;
}

int CommandServer::boardOf(const PendingLine &pending, int selected) const
{
    // A line that is not run (too long, a fault in it) takes its turn too.
    if (pending.overrun || pending.line.error != Scpi::Error::none)
        return selected;
    return boardOf(pending.line.commands, selected);
}

int CommandServer::wantedBoard(quint64 id, const Client &client) const
{
    const auto run = runs.find(id);
    if (run != runs.end())
        return run->second.wanted;
    if (client.lines.isEmpty() || client.lines.constFirst().off || !canServe(client))
        return -1;
    return boardOf(client.lines.constFirst(), client.board);
}

void CommandServer::runNext()
{
    scheduled = false;
    // First the lines that wait for no board's turn, whatever else runs: off
    // lines, and lines that only choose a board or ask which.
    QList<quint64> unturned;
    for (const auto &entry : clients) {
        const Client &client = *entry.second;
        if (client.lines.isEmpty() || runs.count(entry.first) != 0 || !canServe(client))
            continue;
        const PendingLine &pending = client.lines.constFirst();
        if (pending.off || boardOf(pending, client.board) < 0)
            unturned << entry.first;
    }
    for (const quint64 id : qAsConst(unturned)) {
        const auto it = clients.find(id);
        if (it != clients.end())
            startLine(id, *it->second, -1);
    }
    // Then the next line in turn on each board that runs none: of the
    // clients waiting for it, in the order they connected, the first after
    // the last one served.
    std::vector<std::vector<quint64>> waiting(static_cast<size_t>(boards.size()));
    for (const auto &entry : clients) {
        const int board = wantedBoard(entry.first, *entry.second);
        if (board >= 0 && board < boards.size())
            waiting[static_cast<size_t>(board)].push_back(entry.first);
    }
    for (int board = 0; board < boards.size(); ++board) {
        const std::vector<quint64> &ids = waiting[static_cast<size_t>(board)];
        if (boards.at(board).holder != 0 || ids.empty())
            continue;
        const quint64 last = boards.at(board).lastServed;
        const auto after = std::find_if(ids.begin(), ids.end(), [last](quint64 id) { return id > last; });
        const quint64 id = after != ids.end() ? *after : ids.front();
        // A line run for another board just now may have changed its wait.
        const auto it = clients.find(id);
        if (it == clients.end() || wantedBoard(id, *it->second) != board) {
            scheduleNext();
            continue;
        }
        boards[board].holder = id;
        boards[board].lastServed = id;
        const auto run = runs.find(id);
        if (run == runs.end()) {
            startLine(id, *it->second, board);
        } else {
            run->second.board = board;
            run->second.wanted = -1;
            runCommands(id);
        }
    }
}

void CommandServer::startLine(quint64 id, Client &client, int board)
{
    const PendingLine pending = client.lines.takeFirst();
    LineRun &run = runs[id];
    run = LineRun();
    run.origin = client.origin;
    run.off = pending.off;
    run.board = board;
    if (pending.overrun) {
        run.lineError = Scpi::Error::inputBufferOverrun;
        run.lineDetail = QStringLiteral("a line longer than %1 bytes was dropped").arg(ScpiLineFramer::maxLineLength);
    } else {
        // A line with a fault in it is not run at all.
        if (pending.line.error == Scpi::Error::none)
            run.remaining = pending.line.commands;
        run.lineError = pending.line.error;
        run.lineDetail = pending.line.detail;
    }
    // Room for more of its lines.
    readFrom(id);
    runCommands(id);
}

void CommandServer::runCommands(quint64 id)
{
    const auto run = runs.find(id);
    if (run == runs.end())
        return;
    LineRun &line = run->second;
    if (line.remaining.isEmpty()) {
        endLine(id);
        return;
    }
    const auto it = clients.find(id);
    if (it == clients.end()) {
        // Gone: nothing more of its line is run.
        endLine(id);
        return;
    }
    if (!line.off) {
        // Going on to another board: the turn held is given up and the
        // other board's waited for.
        const int board = boardOf(line.remaining, it->second->board);
        if (board >= 0 && board != line.board) {
            releaseTurn(id, line);
            line.wanted = board;
            scheduleNext();
            return;
        }
    }
    const Scpi::Command command = line.remaining.takeFirst();
    const QString origin = line.origin;
    const ScpiInstrument::Result result = runCommand(command, origin, *it->second);
    if (result.pending) {
        const auto still = runs.find(id);
        if (still != runs.end())
            still->second.waiting = true;
        return; // commandFinished() goes on
    }
    commandFinished(origin, result);
}

void CommandServer::commandFinished(const QString &origin, const ScpiInstrument::Result &result)
{
    quint64 id = 0;
    // The finished signal carries the origin text and not the id, so the run is found by that
    // text. An origin without a run is ignored.
    for (const auto &entry : runs) {
        if (entry.second.origin == origin) {
            id = entry.first;
            break;
        }
    }
    if (id == 0)
        return;
    LineRun &line = runs.at(id);
    line.waiting = false;
    // Replies gathered so far are kept: when the second of three commands fails, the first one's
    // reply is still sent, the error is queued and the third is dropped.
    if (result.error != Scpi::Error::none) {
        // As SCPI instruments do: the error is queued and the rest of the
        // line is not run.
        line.remaining.clear();
        line.lineError = Scpi::Error::none;
        const auto it = clients.find(id);
        if (it != clients.end())
            it->second->errors.push(result.error, result.detail);
        endLine(id);
        return;
    }
    if (result.hasReply)
        line.replies << result.reply;
    runCommands(id);
}

void CommandServer::endLine(quint64 id)
{
    const auto run = runs.find(id);
    if (run == runs.end())
        return;
    releaseTurn(id, run->second);
    const LineRun line = run->second;
    runs.erase(run);
    const auto it = clients.find(id);
    if (it != clients.end()) {
        Client &client = *it->second;
        // A fault of the line itself comes after the commands before it.
        if (line.lineError != Scpi::Error::none)
            client.errors.push(line.lineError, line.lineDetail);
        else if (!line.replies.isEmpty() && client.socket)
            client.socket->write(line.replies.join(QLatin1Char(';')).toUtf8() + '\n');
        client.idleTimer->start();
    }
    scheduleNext();
}

void CommandServer::releaseTurn(quint64 id, LineRun &line)
{
    if (line.board >= 0 && line.board < boards.size() && boards.at(line.board).holder == id)
        boards[line.board].holder = 0;
    line.board = -1;
}
