#pragma once

#include "link/linesettings.h"
#include "link/linkdefaults.h"
#include "link/pausetimer.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>

// The program's only access to the board: one serial port, a queue of
// requests with at most one exchange in flight, paced by the commands pause,
// replies framed at CR, and a reply time-out.
//
// The line (port, rate, stop bits, the pause) comes from the owner as a
// LineSettings value, handed over again whenever the operator changes it.
//
// An exchange is one request and its reply. A read request (or free text)
// ends with a reply beginning with 'K' or 'E', which is handed on; a write
// request ends with the board's reply to it, which is consumed unread. Either
// ends early with the reply time-out. The next request goes out one commands
// pause after a read's reply, and after a write no sooner than one commands
// pause (a stop command: the stop pause plus the commands pause) after the
// write went out and never before the write's reply.
//
// Off commands (the laser's and the TEC's) go ahead of every queued request:
// they wait only for the exchange in flight and its pause. Emptying the queue
// (a time-out, a write failure, a new identification) keeps them; only
// closing the port drops them.
class ComPort : public QObject
{
    Q_OBJECT
public:
    // No complete reply within this time after the request went out, or
    // after the last bytes that could still become a reply.
    static constexpr std::chrono::milliseconds replyTimeout{1000};
    // Pause after a stop command until the device's own delay is set.
    static constexpr std::chrono::milliseconds defaultStopCommandDelay = LinkDefaults::stopCommandDelay;
    // A reply is 11 bytes; a buffer this full can only hold noise. Bytes
    // beyond it are dropped and no longer hold off the reply time-out.
    static constexpr int maxReplyBytes = 256;

    explicit ComPort(const LineSettings &lineSettings = LineSettings(), QObject *parent = nullptr);
    ~ComPort() override;

    bool isOpen() const;
    const LineSettings &lineSettings() const { return line; }
    // Bytes kept of the reply being received; never more than maxReplyBytes.
    int bufferedReplyBytes() const { return readBuffer.size(); }
    // The request of the exchange in flight, without its CR; empty when
    // none. A reply handed on (receivedDataSignal) is the answer to it.
    QString requestInFlight() const;
    // The commands pause in force (its report, if any, is made where the
    // link uses it).
    std::chrono::milliseconds commandsPause() const { return line.commandsDelay; }
    // The baud rate the open port runs at; 0 while closed.
    qint32 baudRate() const;
    // The port closed itself on a fault (a device gone, a read error), not
    // because it was asked to; cleared when it opens again.
    bool lostByFault() const { return closedByFault; }
    // Whether a port of this name is there to be opened: on Unix its device
    // file exists (a name without a folder is looked for in /dev). Cheap
    // enough to ask once a second.
    static bool isPortPresent(const QString &portName);
    // Whether the request (without its CR) still waits in a queue or is
    // the one in flight.
    bool holds(const QString &request) const;

signals:
    void errorOccuredSignal(QString);
    void receivedDataSignal(QByteArray);
    void portNewState(bool);
    void portTimeroutOccure();
    void dataIsSentSignal();
    void writeToConsoleSignal(QString, Qt::GlobalColor);
    // A request has gone out completely (without its CR); follows its
    // console echo.
    void requestWritten(QString request);
    // The board answered a write (without its CR): whatever the write set
    // is in force on the board by now. May come before requestWritten, as
    // the port reports written bytes a turn of the event loop later.
    void writeAnswered(QString request);
    // Requests that will never go out (without their CR), in the order they
    // would have: the queue was emptied (clearQueue, a time-out, a write
    // failure, the port closing), or the request taken for writing had not
    // gone out when the exchange ended.
    void requestsDropped(QStringList requests);

public slots:
    void needToRead();
    void putIntoQueue(QString str);
    // An off command: written before everything queued, after the off
    // commands queued before it. Writes to the same register still waiting
    // are dropped (reported), as the off command overrides them: a switch-on
    // queued before it must not follow it out.
    void putAheadOfQueue(QString str);
    void setPortState(bool);
    // The pause applies from the next exchange on; the port, rate and stop
    // bits from the next opening (an open port stays as it is). While the
    // port is open, or when the model's range for the pause changed, a pause
    // not used as stored is reported (once) now, as it is in use from here.
    void setLineSettings(const LineSettings &settings);
    void clearQueue();
    void setStopCommandDelay(uint);

private slots:
    void timeOut();
    void errorTimeout();
    void dataIsWritten(qint64 length);
    void errorSlot(QSerialPort::SerialPortError);
    void writeToPort();
    bool startToSendNextCommand();
    void waitForNextCommandSlot();

private:
    void closePort();
    void writeHoldOver();
    void keepWaitingForReply(bool bufferFull);
    std::chrono::milliseconds commandsDelay();
    void reportOnce(QString &reported, const QString &report);
    bool queueEmpty() const { return offQueue.empty() && writeQueue.empty() && commandQueue.empty(); }
    std::size_t queuedCount() const { return offQueue.size() + writeQueue.size() + commandQueue.size(); }
    QString takeNextRequest();
    // Empties the queue but for the off commands and reports what it held;
    // with the exchange ended early, the request in flight too when it had
    // not gone out. With the port gone, the off commands go as well.
    void clearRequests(bool exchangeEnded = false, bool portGone = false);
    // After the queue was emptied with the link idle: off commands kept go
    // out one pause later.
    void sendKeptOffCommands();
    // Echoes the request just written; false when a receiver started
    // something new meanwhile.
    bool reportWritten();
    QString faultText(QSerialPort::SerialPortError error) const;
    QString openFaultText() const;
    // False when another program holds the device open under another name.
    bool lockDevice();

    // As the owner last handed them over.
    LineSettings line;
    QSerialPort port;
    QByteArray readBuffer;
    QString currentCommand;
    qint64 currentLength = 0;
    QChar currentKind;
    QString lastSentCommand;
    // Off commands go out first, then writes before every queued read, each
    // in arrival order; kept apart so that queueing costs the same however
    // many requests wait.
    std::deque<QString> offQueue;
    std::deque<QString> writeQueue;
    std::deque<QString> commandQueue;
    bool busy = false;
    QTimer replyTimer;
    uint stopCommandDelay = defaultStopCommandDelay.count();
    // The last report of each setting, so that each is reported once.
    QString reportedDelay;
    QString reportedBaudRate;
    QString reportedStopBits;

    // The commands pause before the next queued request.
    PauseTimer pauseTimer;
    // After a write: the time before anything else may go out.
    PauseTimer holdTimer;
    qint64 writtenBytes = 0;
    bool writeReplied = false;
    bool holdOver = false;
    // A request not yet written when its time-out came got its time again.
    bool writeGraceUsed = false;
    // Counts exchanges and port sessions, so that code resuming after a
    // signal can tell that its receiver started something new meanwhile.
    quint64 exchangeNumber = 0;
    // While opening, configuring or closing, the port's own error signals
    // repeat what the calling code reports itself.
    bool portSetup = false;
    bool closedByFault = false;
};
