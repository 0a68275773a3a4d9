#pragma once

#include "automation/scpierrorqueue.h"
#include "automation/scpiinstrument.h"
#include "automation/scpilineframer.h"
#include "automation/scpiparser.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <map>
#include <memory>

class DeviceSession;
class QTcpSocket;

// The instrument interface on TCP, as lab software talks to instruments on
// port 5025: newline-terminated SCPI command lines, one reply line per line
// that holds queries, errors kept per client for SYSTem:ERRor?.
//
// Clients are served in turn: one command line at a time, in the order the
// lines arrived, whichever client sent them. Each client's unread input,
// pending lines and unsent replies are bounded; a client that sends faster
// than its lines are run is simply not read from until they are (TCP holds
// it back), and one that does not read its replies is not served until it
// does. At most maxClients are connected; more are closed at once.
class CommandServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 5025;
    static constexpr int maxClients = 4;
    static constexpr int maxPendingLines = 16;
    static constexpr qint64 maxUnsentReplyBytes = 64 * 1024;
    static constexpr qint64 socketReadBufferBytes = 16 * 1024;

    explicit CommandServer(DeviceSession *session, QObject *parent = nullptr);
    ~CommandServer() override;

    ScpiInstrument *instrument() const { return scpi; }

    // Listens on address:port (port 0: any free port); reports on the
    // session's console, with a warning for an address other hosts reach.
    bool start(const QHostAddress &address, quint16 port);
    // Closes the server and every client.
    void stop();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    int clientCount() const;

signals:
    void clientCountChanged(int count);
    void listeningChanged(bool listening);

private:
    struct Client
    {
        QPointer<QTcpSocket> socket;
        QString peer;
        QString origin;
        ScpiLineFramer framer;
        QList<ScpiLineFramer::Entry> lines;
        ScpiErrorQueue errors;
    };

    void acceptClients();
    void readFrom(quint64 id);
    void dropClient(quint64 id);
    void scheduleNext();
    void runNext();
    void runCommands();
    void commandFinished(const ScpiInstrument::Result &result);
    void endLine();
    bool canServe(const Client &client) const;

    QPointer<DeviceSession> session;
    QTcpServer server;
    ScpiInstrument *scpi = nullptr;
    std::map<quint64, std::unique_ptr<Client>> clients;
    quint64 nextClientId = 1;
    // One entry per pending line, naming its client: the order of arrival.
    QList<quint64> turns;
    bool scheduled = false;

    // The line being run.
    bool running = false;
    quint64 runningClient = 0;
    QList<Scpi::Command> remaining;
    QStringList replies;
    int lineError = Scpi::Error::none;
    QString lineDetail;
};
