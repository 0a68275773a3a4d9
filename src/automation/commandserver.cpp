#include "automation/commandserver.h"

#include "session/devicesession.h"

#include <QTcpSocket>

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
    : QObject(parent)
    , session(session)
    , scpi(new ScpiInstrument(session, this))
{
    server.setMaxPendingConnections(maxClients);
    connect(&server, &QTcpServer::newConnection, this, &CommandServer::acceptClients);
    connect(scpi, &ScpiInstrument::finished, this, &CommandServer::commandFinished);
}

CommandServer::~CommandServer()
{
    // Quietly: the session may be going away as well.
    server.close();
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
        if (session)
            session->writeToConsoleError(QStringLiteral("Command server cannot listen on %1: %2")
                                             .arg(endpoint(address, port), server.errorString()));
        return false;
    }
    if (session) {
        session->writeToConsole(
            QStringLiteral("Command server listening on %1").arg(endpoint(server.serverAddress(), server.serverPort())));
        if (!address.isLoopback())
            session->writeToConsole(QStringLiteral("WARNING: the command server takes connections from other "
                                                   "computers on %1: whoever reaches it can switch the laser.")
                                        .arg(address.toString()));
    }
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
        if (session)
            session->writeToConsole(QStringLiteral("Command server stopped"));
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

void CommandServer::acceptClients()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        const QString peer = endpoint(socket->peerAddress(), socket->peerPort());
        if (clients.size() >= static_cast<size_t>(maxClients)) {
            if (session)
                session->writeToConsole(
                    QStringLiteral("Command client %1 refused: %2 clients are connected").arg(peer).arg(maxClients));
            socket->abort();
            socket->deleteLater();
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
        clients.emplace(id, std::move(client));
        if (session)
            session->writeToConsole(QStringLiteral("Command client %1 connected").arg(peer));
        emit clientCountChanged(clientCount());
        readFrom(id);
    }
}

void CommandServer::readFrom(quint64 id)
{
    const auto it = clients.find(id);
    if (it == clients.end() || !it->second->socket)
        return;
    Client &client = *it->second;
    bool added = false;
    // Only as much as fits the pending lines; the rest is read when lines
    // have been run.
    while (client.lines.size() < maxPendingLines && client.socket->bytesAvailable() > 0) {
        const QByteArray bytes = client.socket->read(ScpiLineFramer::maxLineLength);
        for (const ScpiLineFramer::Entry &entry : client.framer.feed(bytes)) {
            client.lines.append(entry);
            turns.append(id);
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
    turns.removeAll(id);
    if (client->socket) {
        client->socket->disconnect(this);
        client->socket->abort();
        client->socket->deleteLater();
    }
    if (session)
        session->writeToConsole(QStringLiteral("Command client %1 disconnected").arg(client->peer));
    emit clientCountChanged(clientCount());
    // A command of this client that waits for the link finishes on its own;
    // its reply goes nowhere.
}

bool CommandServer::canServe(const Client &client) const
{
    return client.socket && client.socket->bytesToWrite() < maxUnsentReplyBytes;
}

void CommandServer::scheduleNext()
{
    if (scheduled || running)
        return;
    scheduled = true;
    // One line per turn of the event loop: the serial link and polling get
    // their events between the lines of a busy client.
    QMetaObject::invokeMethod(this, &CommandServer::runNext, Qt::QueuedConnection);
}

void CommandServer::runNext()
{
    scheduled = false;
    if (running)
        return;
    for (int i = 0; i < turns.size(); ++i) {
        const quint64 id = turns.at(i);
        const auto it = clients.find(id);
        if (it == clients.end() || !canServe(*it->second))
            continue;
        Client &client = *it->second;
        turns.removeAt(i);
        const ScpiLineFramer::Entry entry = client.lines.takeFirst();
        running = true;
        runningClient = id;
        replies.clear();
        remaining.clear();
        lineError = Scpi::Error::none;
        lineDetail.clear();
        if (entry.overrun) {
            lineError = Scpi::Error::inputBufferOverrun;
            lineDetail = QStringLiteral("a line longer than %1 bytes was dropped").arg(ScpiLineFramer::maxLineLength);
        } else {
            // A line with a fault in it is not run at all.
            const Scpi::Line line = Scpi::parseLine(entry.line);
            if (line.error == Scpi::Error::none)
                remaining = line.commands;
            lineError = line.error;
            lineDetail = line.detail;
        }
        // Room for more of its lines.
        readFrom(id);
        runCommands();
        return;
    }
}

void CommandServer::runCommands()
{
    while (!remaining.isEmpty()) {
        const Scpi::Command command = remaining.takeFirst();
        const auto it = clients.find(runningClient);
        if (it == clients.end()) {
            // Gone: nothing more of its line is run.
            remaining.clear();
            break;
        }
        const ScpiInstrument::Result result = scpi->run(command, it->second->origin, &it->second->errors);
        if (result.pending)
            return; // commandFinished() goes on
        commandFinished(result);
        return;
    }
    endLine();
}

void CommandServer::commandFinished(const ScpiInstrument::Result &result)
{
    if (!running)
        return;
    if (result.error != Scpi::Error::none) {
        // As SCPI instruments do: the error is queued and the rest of the
        // line is not run.
        remaining.clear();
        lineError = Scpi::Error::none;
        const auto it = clients.find(runningClient);
        if (it != clients.end())
            it->second->errors.push(result.error, result.detail);
        endLine();
        return;
    }
    if (result.hasReply)
        replies << result.reply;
    runCommands();
}

void CommandServer::endLine()
{
    const auto it = clients.find(runningClient);
    if (it != clients.end()) {
        Client &client = *it->second;
        // A fault of the line itself comes after the commands before it.
        if (lineError != Scpi::Error::none)
            client.errors.push(lineError, lineDetail);
        else if (!replies.isEmpty() && client.socket)
            client.socket->write(replies.join(QLatin1Char(';')).toUtf8() + '\n');
    }
    running = false;
    replies.clear();
    lineError = Scpi::Error::none;
    if (!turns.isEmpty())
        scheduleNext();
}
