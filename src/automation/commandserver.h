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

#include <QTimer>

#include <chrono>
#include <map>
#include <memory>

class DeviceSession;
class QTcpSocket;

// The instrument interface on TCP, as lab software talks to instruments on
// port 5025: newline-terminated SCPI command lines, one reply line per line
// that holds queries, errors kept per client for SYSTem:ERRor?.
//
// Clients are served in turn: each board runs one command line at a time,
// one line of each client that has one for it in every round, so that a
// client sending line after line delays another by one line at most. A
// line that only switches the laser or the TEC off (with *OPC? at most
// beside it) does not wait for its turn: it runs as soon as its client has
// nothing else running, beside the line of another client. Each client's
// unread input, pending lines and unsent replies are bounded; a client that
// sends faster than its lines are run is simply not read from until they
// are (TCP holds it back), and one that does not read its replies is not
// served until it does. A client that sends no complete line for the idle
// time-out (while nothing of it waits or runs) is dropped. At most
// maxClients for each board are connected (clientLimit()); one more gets an
// error line and is closed.
//
// One server may serve several boards, each through its own instrument:
// SCPI's INSTrument commands (ScpiBoardSelection) choose the board a
// client's commands go to, the first one until it chooses. Each board takes
// its own turns, as above; lines for different boards run side by side, so
// that a board that does not answer holds up only the lines for it. A line
// waits for the turn of the board its first command for a board goes to; a
// line that goes on to another board gives the turn it holds up and waits
// for the other board's. A line of INSTrument commands alone needs no turn,
// and an off line may choose its board first (INST "left";LAS OFF). A
// server whose only board has no name (the window's) knows no INSTrument
// commands.
//
// Its own console lines (listening, clients coming and going) go to the
// session it was made with, and out as consoleLine() and errorLine() in any
// case (a server of several boards has no one session).
class CommandServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 5025;
    // Per board served: a rack takes a script and a few watchers for each.
    static constexpr int maxClients = 4;
    static constexpr int maxPendingLines = 16;
    static constexpr qint64 maxUnsentReplyBytes = 64 * 1024;
    static constexpr qint64 socketReadBufferBytes = 16 * 1024;
    static constexpr std::chrono::seconds defaultIdleTimeout{60};

    // One board with an instrument of its own.
    explicit CommandServer(DeviceSession *session, QObject *parent = nullptr);
    // One board through the instrument given (none: boards come with
    // addBoard()); session may be null.
    CommandServer(DeviceSession *session, ScpiInstrument *instrument, QObject *parent = nullptr);
    ~CommandServer() override;

    // The first board's instrument.
    ScpiInstrument *instrument() const;
    // Another board, after those there are; instrument outlives the server
    // or goes after stop().
    void addBoard(const QString &name, ScpiInstrument *instrument);
    void setBoardName(int index, const QString &name);
    QStringList boardNames() const;

    // How long a client may go without a complete line; applies to clients
    // connecting from then on.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds idleTimeout() const { return idleTime; }

    // Listens on address:port (port 0: any free port); reports on the
    // session's console, with a warning for an address other hosts reach.
    bool start(const QHostAddress &address, quint16 port);
    // Closes the server and every client.
    void stop();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    int clientCount() const;
    // How many clients may be connected at once: maxClients for each board.
    int clientLimit() const;

signals:
    void clientCountChanged(int count);
    void listeningChanged(bool listening);
    void consoleLine(QString text);
    void errorLine(QString text);

private:
    // A command line read from a client, taken apart.
    struct PendingLine
    {
        Scpi::Line line;
        bool overrun = false;
        bool off = false; // goes ahead of the other clients' lines
    };

    // A line being run for a client. It outlives a client that leaves while
    // a command of it waits for the link: the next line in turn waits too.
    struct LineRun
    {
        QString origin;
        bool off = false;
        QList<Scpi::Command> remaining;
        QStringList replies;
        int lineError = Scpi::Error::none;
        QString lineDetail;
        bool waiting = false; // a command waits for the instrument
        int board = -1;       // the board whose turn it holds (-1: none)
        int wanted = -1;      // the board whose turn it waits for, going on
    };

    struct Client
    {
        QPointer<QTcpSocket> socket;
        QString peer;
        QString origin;
        ScpiLineFramer framer;
        QList<PendingLine> lines;
        ScpiErrorQueue errors;
        // The board its commands go to (INSTrument:SELect).
        int board = 0;
        // Released later: it may be the one timing the client out.
        QTimer *idleTimer = nullptr;
    };

    void acceptClients();
    void refuse(QTcpSocket *socket, const QString &peer);
    void readFrom(quint64 id);
    void dropClient(quint64 id);
    void idleTimedOut(quint64 id);
    void scheduleNext();
    void runNext();
    void startLine(quint64 id, Client &client, int board);
    void runCommands(quint64 id);
    void commandFinished(const QString &origin, const ScpiInstrument::Result &result);
    void endLine(quint64 id);
    void releaseTurn(quint64 id, LineRun &line);
    bool canServe(const Client &client) const;
    // The board whose turn a client waits for (-1: none).
    int wantedBoard(quint64 id, const Client &client) const;
    // The board that the first of these commands for a board goes to, run
    // from the selection given on; -1 when none is for a board (INSTrument
    // commands only, or one that fails first).
    int boardOf(const QList<Scpi::Command> &commands, int selected) const;
    int boardOf(const PendingLine &pending, int selected) const;
    // Whether the boards have names, and so INSTrument commands.
    bool servesChannels() const;
    bool selectsBoards(const Scpi::Command &command) const;
    // An off line, also with INSTrument commands beside its off commands.
    bool isOffLine(const Scpi::Line &line) const;
    ScpiInstrument::Result runCommand(const Scpi::Command &command, const QString &origin, Client &client);
    void note(const QString &text);
    void noteError(const QString &text);

    struct Board
    {
        QString name;
        QPointer<ScpiInstrument> instrument;
        // The client whose line holds its turn (0: none), and the last one
        // served.
        quint64 holder = 0;
        quint64 lastServed = 0;
    };

    QTcpServer server;
    QList<Board> boards;
    std::map<quint64, std::unique_ptr<Client>> clients;
    quint64 nextClientId = 1;
    std::chrono::milliseconds idleTime = defaultIdleTimeout;
    bool scheduled = false;

    // The lines being run, by client: those holding or waiting for a
    // board's turn, and off lines.
    std::map<quint64, LineRun> runs;
};
