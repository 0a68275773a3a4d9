#include "link/comport.h"

#include "protocol/protocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSignalBlocker>

#ifndef Q_OS_UNIX
#include <QSerialPortInfo>
#endif

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

namespace {
constexpr char carriageReturn = Protocol::cr;

bool isWriteRequest(QChar kind)
{
    return kind == QLatin1Char(Protocol::writeKind);
}
} // namespace

ComPort::ComPort(const LineSettings &lineSettings, QObject *parent)
    : QObject(parent)
    , line(lineSettings)
{
    replyTimer.setSingleShot(true);
    replyTimer.setInterval(replyTimeout);

    connect(&port, &QSerialPort::bytesWritten, this, &ComPort::dataIsWritten);
    connect(&port, &QSerialPort::readyRead, this, &ComPort::needToRead);
    connect(&port, &QSerialPort::errorOccurred, this, &ComPort::errorSlot);
    connect(&replyTimer, &QTimer::timeout, this, &ComPort::timeOut);
    connect(&pauseTimer, &PauseTimer::timeout, this, &ComPort::writeToPort);
    connect(&holdTimer, &PauseTimer::timeout, this, &ComPort::writeHoldOver);
}

ComPort::~ComPort()
{
    // Receivers may be half destroyed by now; close quietly.
    const QSignalBlocker blocker(this);
    if (port.isOpen())
        closePort();
}

bool ComPort::isOpen() const
{
    return port.isOpen();
}

QString ComPort::requestInFlight() const
{
    return busy ? currentCommand.left(currentCommand.size() - 1) : QString();
}

bool ComPort::holds(const QString &request) const
{
    const QString text = request + QLatin1Char(carriageReturn);
    const auto queued = [&text](const std::deque<QString> &queue) {
        return std::find(queue.begin(), queue.end(), text) != queue.end();
    };
    return (busy && currentCommand == text) || queued(offQueue) || queued(writeQueue) || queued(commandQueue);
}

void ComPort::reportOnce(QString &reported, const QString &report)
{
    if (report == reported)
        return;
    reported = report;
    if (report.isEmpty())
        return;
    // From the event loop: the pause is looked up in the middle of an
    // exchange, where receivers must not run.
    QTimer::singleShot(0, this, [this, report] { emit writeToConsoleSignal(report, Qt::red); });
}

qint32 ComPort::baudRate() const
{
    return port.isOpen() ? port.baudRate() : 0;
}

bool ComPort::isPortPresent(const QString &portName)
{
    if (portName.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    // As the serial port module names them: a bare name lives in /dev.
    const QString path = portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
    return QFileInfo::exists(path);
#else
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    return std::any_of(ports.cbegin(), ports.cend(), [&portName](const QSerialPortInfo &info) {
        return info.portName() == portName || info.systemLocation() == portName;
    });
#endif
}

std::chrono::milliseconds ComPort::commandsDelay()
{
    reportOnce(reportedDelay, line.commandsDelayReport);
    return line.commandsDelay;
}

void ComPort::setLineSettings(const LineSettings &settings)
{
    const bool rangeChanged =
        settings.minCommandsDelayMs != line.minCommandsDelayMs || settings.maxCommandsDelayMs != line.maxCommandsDelayMs;
    line = settings;
    if (rangeChanged || port.isOpen())
        commandsDelay();
}

QString ComPort::takeNextRequest()
{
    std::deque<QString> &queue = !offQueue.empty() ? offQueue : !writeQueue.empty() ? writeQueue : commandQueue;
    QString request = std::move(queue.front());
    queue.pop_front();
    return request;
}

void ComPort::clearRequests(bool exchangeEnded, bool portGone)
{
    QStringList dropped;
    if (exchangeEnded && busy && writtenBytes < currentLength)
        dropped << currentCommand;
    std::deque<QString> none;
    for (const std::deque<QString> *queue : {portGone ? &offQueue : &none, &writeQueue, &commandQueue}) {
        for (const QString &request : *queue)
            dropped << request;
    }
    if (portGone)
        offQueue.clear();
    writeQueue.clear();
    commandQueue.clear();
    if (dropped.isEmpty())
        return;
    for (QString &request : dropped)
        request.chop(1);
    emit requestsDropped(dropped);
}

void ComPort::setPortState(bool open)
{
    port.setPortName(line.portName);
    if (!open) {
        closePort();
        return;
    }
    busy = false;

    replyTimer.stop();
    pauseTimer.stop();
    holdTimer.stop();
    ++exchangeNumber;
    closedByFault = false;

    // The port signals each failure itself as well; the texts below are the
    // one report of it.
    const bool wasSetup = std::exchange(portSetup, true);
    if (!port.open(QIODevice::ReadWrite)) {
        const QString text = openFaultText();
        portSetup = wasSetup;
        emit errorOccuredSignal(text);
        emit portNewState(port.isOpen());
        return;
    }
    if (!lockDevice()) {
        port.close();
        portSetup = wasSetup;
        emit errorOccuredSignal(QStringLiteral("Permission error while locking the device: %1 is open in another "
                                              "program under another name")
                                    .arg(line.portName));
        emit portNewState(port.isOpen());
        return;
    }
    // The line settings come from a store anyone can edit: a rate that
    // could not be meant has given way to the default, odd stop bits are
    // named.
    reportOnce(reportedStopBits, line.stopBitsReport);
    reportOnce(reportedBaudRate, line.baudRateReport);
    commandsDelay();
    const bool configured = port.setStopBits(line.stopBits == 1 ? QSerialPort::OneStop : QSerialPort::TwoStop)
                            && port.setParity(QSerialPort::NoParity) && port.setBaudRate(line.baudRate);
    const QString configError = configured ? QString() : port.errorString();
    // Whatever the board sent while nobody listened is no reply to us.
    port.clear(QSerialPort::Input);
    readBuffer.clear();
    portSetup = wasSetup;

    if (!configured)
        emit errorOccuredSignal(configError);
    emit portNewState(port.isOpen());
}

void ComPort::closePort()
{
    if (port.isOpen()) {
        // Closing a port whose device is gone fails in several small ways;
        // the fault that led here has been reported already.
        const bool wasSetup = std::exchange(portSetup, true);
        port.close();
        portSetup = wasSetup;
    }
    replyTimer.stop();
    pauseTimer.stop();
    holdTimer.stop();
    clearRequests(true, true);
    busy = false;
    ++exchangeNumber;
    emit portNewState(port.isOpen());
}

void ComPort::clearQueue()
{
    clearRequests();
}

void ComPort::setStopCommandDelay(uint ms)
{
    stopCommandDelay = ms;
}

void ComPort::putIntoQueue(QString str)
{
    if (!port.isOpen()) {
        qDebug() << "ComPort"
                 << "request dropped, the port is closed:" << str;
        return;
    }
    str.append(QLatin1Char(carriageReturn));
    // Writes overtake the queued reads but keep their own order.
    if (isWriteRequest(str.at(0)))
        writeQueue.push_back(std::move(str));
    else
        commandQueue.push_back(std::move(str));
    // An idle link sends at once; a pending pause still applies.
    if (queuedCount() == 1 && !busy && !pauseTimer.isActive())
        writeToPort();
}

void ComPort::putAheadOfQueue(QString str)
{
    if (!port.isOpen()) {
        qDebug() << "ComPort"
                 << "off command dropped, the port is closed:" << str;
        return;
    }
    // "P" + register: what the off command and an overridden write share.
    const QString target = str.left(5);
    QStringList overridden;
    for (auto it = writeQueue.begin(); it != writeQueue.end();) {
        if (it->startsWith(target)) {
            overridden << it->left(it->size() - 1);
            it = writeQueue.erase(it);
        } else {
            ++it;
        }
    }
    str.append(QLatin1Char(carriageReturn));
    offQueue.push_back(std::move(str));
    if (queuedCount() == 1 && !busy && !pauseTimer.isActive())
        writeToPort();
    if (!overridden.isEmpty())
        emit requestsDropped(overridden);
}

void ComPort::sendKeptOffCommands()
{
    if (!offQueue.empty())
        startToSendNextCommand();
}

void ComPort::writeToPort()
{
    if (busy || queueEmpty())
        return;
    pauseTimer.stop();
    if (!port.isOpen()) {
        clearRequests(false, true);
        return;
    }

    busy = true;
    ++exchangeNumber;
    readBuffer.clear();
    currentCommand = takeNextRequest();
    currentKind = currentCommand.at(0);
    writtenBytes = 0;
    writeReplied = false;
    holdOver = false;
    writeGraceUsed = false;
    lastSentCommand = currentCommand;

    const QByteArray bytes = currentCommand.toLocal8Bit();
    // Counted in bytes, as the port reports them: typed text need not be ASCII.
    currentLength = bytes.size();
    // Armed already here so that a request that never goes out ends too.
    replyTimer.start(replyTimeout);
    if (port.write(bytes) != bytes.size()) {
        errorTimeout();
        return;
    }
    // Out now rather than in a later turn of the event loop, where it could
    // wait behind a repaint.
    port.flush();
}

void ComPort::dataIsWritten(qint64 length)
{
    if (!busy || writtenBytes >= currentLength)
        return;
    writtenBytes += length;
    if (writtenBytes < currentLength)
        return;

    if (!reportWritten())
        return;

    if (!writeReplied)
        replyTimer.start(replyTimeout);
    if (!isWriteRequest(currentKind))
        return;

    // Nothing goes out before one commands pause has passed since the write
    // (after a stop command, the stop pause first) and the board has
    // answered the write.
    const bool stopCommand = Protocol::isStopCommand(lastSentCommand.left(lastSentCommand.size() - 1));
    const std::chrono::milliseconds hold = stopCommand
                                               ? std::chrono::milliseconds(stopCommandDelay) + commandsDelay()
                                               : commandsDelay();
    holdTimer.start(hold);
}

bool ComPort::reportWritten()
{
    const quint64 exchange = exchangeNumber;
    emit writeToConsoleSignal(Protocol::sentLine(currentCommand), Qt::white);
    if (exchange != exchangeNumber)
        return false;
    emit requestWritten(currentCommand.left(currentCommand.size() - 1));
    return exchange == exchangeNumber;
}

void ComPort::writeHoldOver()
{
    holdOver = true;
    if (busy && writeReplied)
        waitForNextCommandSlot();
}

void ComPort::waitForNextCommandSlot()
{
    // The write's exchange is over; its pause has passed already.
    busy = false;
    holdTimer.stop();
    if (queueEmpty()) {
        emit dataIsSentSignal();
        return;
    }
    writeToPort();
}

bool ComPort::startToSendNextCommand()
{
    if (busy || queueEmpty())
        return false;
    // A pause armed when the reply arrived runs on.
    if (!pauseTimer.isActive())
        pauseTimer.start(commandsDelay());
    return true;
}

void ComPort::keepWaitingForReply(bool bufferFull)
{
    // Bytes that could still become a reply restart the time-out; once the
    // buffer is full, nothing can, and the running time-out stands.
    if (!bufferFull || !replyTimer.isActive())
        replyTimer.start(replyTimeout);
}

void ComPort::needToRead()
{
    // Exactly what has come: readAll() grows a buffer in 16 KiB steps, and
    // that can cost more than the rest of the exchange.
    const QByteArray incoming = port.read(port.bytesAvailable());
    if (incoming.isEmpty())
        return;
    const int room = maxReplyBytes - readBuffer.size();
    const bool bufferFull = incoming.size() > room;
    readBuffer.append(incoming.constData(), qMax(0, qMin(room, incoming.size())));

    if (isWriteRequest(currentKind)) {
        // A write's reply is never interpreted: it only ends the exchange.
        if (!busy || writeReplied) {
            readBuffer.clear();
            return;
        }
        if (!incoming.contains(carriageReturn)) {
            keepWaitingForReply(bufferFull);
            return;
        }
        replyTimer.stop();
        readBuffer.clear();
        writeReplied = true;
        const quint64 exchange = exchangeNumber;
        emit writeAnswered(currentCommand.left(currentCommand.size() - 1));
        if (exchange != exchangeNumber || !busy)
            return;
        if (holdOver)
            waitForNextCommandSlot();
        return;
    }

    const int end = readBuffer.indexOf(carriageReturn);
    const char first = readBuffer.at(0);
    if (end < 0 || (first != Protocol::answerKind && first != Protocol::errorKind)) {
        keepWaitingForReply(bufferFull);
        return;
    }
    replyTimer.stop();
    const QByteArray reply = readBuffer.left(end + 1);
    readBuffer.clear();
    if (!busy) {
        // Nothing was asked: taking it for the answer to a later request
        // would start a second chain of requests.
        qDebug() << "ComPort"
                 << "reply without a request dropped:" << reply;
        return;
    }

    // Still busy while receivers run: what they queue goes out one pause
    // after the reply arrived, however long they take.
    const std::chrono::milliseconds pause = commandsDelay();
    pauseTimer.start(pause);
    const quint64 exchange = exchangeNumber;
    // The port reports a write one notification after it went out, so a fast
    // reply can come first. The request went out all the same: echo it
    // before its reply; the late report is then ignored.
    if (writtenBytes < currentLength) {
        writtenBytes = currentLength;
        if (!reportWritten())
            return;
    }
    emit receivedDataSignal(reply);
    if (exchange != exchangeNumber)
        return;
    busy = false;
    if (queueEmpty()) {
        // Nothing waits: the idle link sends the next request at once.
        pauseTimer.stop();
    } else if (pause.count() == 0) {
        // No pause to keep: the next request goes out from here, while the
        // loop still handles the port. Sent from a timer one turn later, it
        // cost the event loop two more wake-ups an exchange.
        writeToPort();
    } else {
        startToSendNextCommand();
    }
}

void ComPort::timeOut()
{
    // The time-out runs from the moment a request is taken for writing, but
    // the port writes it only once the event loop gets to it: a loop held up
    // (a busy machine right after start-up) can reach the time-out before
    // the request went out. The board then gets its full time once more.
    if (busy && writtenBytes < currentLength && !writeGraceUsed) {
        writeGraceUsed = true;
        replyTimer.start(replyTimeout);
        return;
    }
    clearRequests(true);
    busy = false;
    readBuffer.clear();
    pauseTimer.stop();
    holdTimer.stop();
    ++exchangeNumber;
    sendKeptOffCommands();
    emit portTimeroutOccure();
}

void ComPort::errorTimeout()
{
    const QString text = port.errorString();
    clearRequests(true);
    busy = false;
    readBuffer.clear();
    replyTimer.stop();
    pauseTimer.stop();
    holdTimer.stop();
    ++exchangeNumber;
    sendKeptOffCommands();
    emit errorOccuredSignal(QStringLiteral("Cannot send data to port: ") + text);
}

bool ComPort::lockDevice()
{
#ifdef Q_OS_UNIX
    // The serial port module locks a port by its name; the same device under
    // another name (/dev/pts/3 and a link to it, ttyUSB0 and its
    // /dev/serial/by-id name) would let two programs share the line and take
    // each other's replies. A lock on the open device itself, held until the
    // port closes, refuses the second one whatever its name.
    const int fd = port.handle();
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
#endif
    return true;
}

QString ComPort::openFaultText() const
{
    const QString text = port.errorString();
    // The system's own words ("Is a directory") do not tell the operator
    // that the port setting names a folder.
    if (text == qt_error_string(EISDIR))
        return QStringLiteral("%1 is a folder, not a serial port: choose the board's port in Port > Select port.")
            .arg(port.portName());
    return text;
}

QString ComPort::faultText(QSerialPort::SerialPortError error) const
{
    const QString text = port.errorString();
    // A pseudo-terminal whose other end closed reports end of input as a read
    // error carrying the errno of some earlier, harmless call (ENOTTY with
    // Qt 5, ENOENT with Qt 6; a read never fails with either), or no text at
    // all (the device's generic "Unknown error").
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
        && (text == qt_error_string(ENOTTY) || text == qt_error_string(ENOENT)
            || text == QCoreApplication::translate("QIODevice", "Unknown error")))
        return QStringLiteral("The device has been disconnected");
    return text;
}

void ComPort::errorSlot(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    // Opening, configuring and closing report their own failures.
    if (portSetup || !port.isOpen())
        return;
    if (error == QSerialPort::UnsupportedOperationError) {
        // An ioctl the device does not do (modem lines on a pseudo-terminal):
        // the link itself is fine.
        qDebug() << "ComPort"
                 << "ignored:" << port.errorString();
        port.clearError();
        return;
    }

    const QString text = faultText(error);
    // Still busy while receivers run: nothing goes out to a failing port,
    // and closing reports the request in flight as lost.
    closedByFault = true;
    emit errorOccuredSignal(text);
    // The receiver may have closed the port already.
    if (port.isOpen())
        closePort();
    else
        closedByFault = false;
}
