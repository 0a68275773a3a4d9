/*
 * Answers a line-based register protocol on the master side of a pseudo-terminal, driven by Qt
 * notifiers and timers. readMaster() cuts the input into lines and handleLine() brings the
 * measured values up to date, records the request, and lets a fault swallow it or passes it to
 * answer(). The reply is queued in pending with a due time, sendTimer leads to writePending(), and
 * flushOutput() writes what the pty accepts. Both descriptors, the notifiers and the queues live
 * from open() to unplug(), while register values and kept requests outlast it. advance() must run
 * before a register is read or changed, as measured values depend on elapsed time.
 */
#include "board/virtualboard.h"

#include <QSignalBlocker>
#include <QStringList>
#include <QSocketNotifier>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// 64 bits wide on purpose: an int of milliseconds times this is computed as qint64, where 5000 ms
// would already overflow 32 bits.
constexpr qint64 nsPerMs = 1000 * 1000;
// The two halves of a split reply go out this far apart, so that the reader
// sees them in separate reads.
constexpr int splitGapMs = 50;
constexpr int floodIntervalMs = 5;
// Has to stay a multiple of 16, since floodTick() builds the chunk by repeating a 16-byte string,
// here four times. At one chunk per 5 ms that is about 12800 bytes a second.
constexpr int floodChunk = 64;
// Output held while the reader does not take it; more flood is dropped.
constexpr int maxHeldOutput = 4096;

// Reads of this code are answered from the device id before the register table is looked at.
const QString identificationCode = QStringLiteral("0702");
constexpr quint16 anonymousId = 0x0115;

// Pads to four upper-case digits: 0x2A gives "2a", then "002a", then "002A".
QByteArray hex4(quint16 value)
{
    return QByteArray::number(value, 16).rightJustified(4, '0').toUpper();
}

bool isHex4(const QByteArray &text)
{
    if (text.size() != 4)
        return false;
    for (char c : text) {
        // The cast matters: isxdigit() is undefined for negative values, which a plain char above
        // 0x7F can have.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Reads errno, so it has to be called before any other system call can overwrite it.
QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

// Loads the built-in profile so that the register table is filled before a caller sets its own.
// The timers start later, in open(), scheduleNextWrite() and startFlood().
VirtualBoard::VirtualBoard(QObject *parent)
    : QObject(parent)
{
    sendTimer.setSingleShot(true);
    unplugTimer.setSingleShot(true);
    floodTimer.setInterval(floodIntervalMs);
    connect(&sendTimer, &QTimer::timeout, this, &VirtualBoard::writePending);
    connect(&floodTimer, &QTimer::timeout, this, &VirtualBoard::floodTick);
    connect(&unplugTimer, &QTimer::timeout, this, &VirtualBoard::unplug);
    setProfile(BoardProfile::builtIn());
}

VirtualBoard::~VirtualBoard()
{
    // unplug() emits unplugged() if the pty is still open; the blocker keeps that signal from
    // reaching slots while the object is being destroyed.
    const QSignalBlocker blocker(this);
    unplug();
}

// Steady clock, so a change of the system time moves no due time or lag. The epoch is arbitrary:
// compare or subtract these values, but don't read them as a date.
qint64 VirtualBoard::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rebuilds the register table from the profile, which discards values written so far. It also
// takes the anonymous flag from the profile, so setAnonymous() has to come after it to have an
// effect. If a code occurs twice, the later definition replaces the earlier one.
void VirtualBoard::setProfile(const BoardProfile &profile)
{
    currentProfile = profile;
    anonymousMode = profile.anonymous;
    registers.clear();
    const qint64 now = nowNs();
    for (const BoardRegister &definition : profile.registers) {
        RegisterState state;
        state.definition = definition;
        state.stored = definition.value;
        // Starting the lag clock here keeps the first advance() from seeing a huge elapsed time
        // and jumping straight to the target.
        state.levelNs = now;
        registers.insert(definition.code, state);
    }
    for (RegisterState &reg : registers)
        reg.level = numberOf(reg);
}

namespace {
// Truncates an existing file. *trace is replaced only after the open succeeded, so a failure
// leaves the previous trace running.
bool openTrace(const QString &path, std::unique_ptr<QFile> *trace, QString *error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file->errorString());
        return false;
    }
    *trace = std::move(file);
    return true;
}
} // namespace

bool VirtualBoard::setTraceFile(const QString &path, QString *error)
{
    return openTrace(path, &trace, error);
}

bool VirtualBoard::setReplyTraceFile(const QString &path, QString *error)
{
    return openTrace(path, &replyTrace, error);
}

// Does nothing but report success when already open. Each failing step goes through fail(), which
// releases what was acquired so far; once the master exists, that also emits unplugged(). Requests
// kept from an earlier session remain in the list.
bool VirtualBoard::open(QString *error)
{
    const auto fail = [&](const char *what) {
        // The text is built before unplug(), whose close() calls may change errno.
        if (error)
            *error = errnoText(what);
        unplug();
        return false;
    };
    if (isOpen())
        return true;

    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (masterFd < 0)
        return fail("posix_openpt");
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    if (::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0)
        return fail("grantpt/unlockpt");
    char name[128] = {};
    if (::ptsname_r(masterFd, name, sizeof name) != 0)
        return fail("ptsname");
    slaveName = QString::fromLocal8Bit(name);

    // Held open by the board itself, so that the pty does not hang up
    // whenever the client closes its side.
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return fail("open slave");
    // Raw mode is needed on the slave: with the default settings the terminal would echo replies
    // back to the master, where they would be read as requests, and would translate CR.
    termios attributes{};
    if (::tcgetattr(slaveFd, &attributes) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&attributes);
    if (::tcsetattr(slaveFd, TCSANOW, &attributes) != 0)
        return fail("tcsetattr");

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &VirtualBoard::readMaster);
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    // A pty master is writable nearly all the time, so an enabled write notifier would fire
    // without pause. flushOutput() switches it on while output is left over.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &VirtualBoard::flushOutput);

    // The count-based and time-based faults are measured from here, so each open() starts them
    // afresh.
    requestCount = 0;
    silenceStartNs = -1;
    openedNs = nowNs();
    lastDueNs = 0;
    inputLine.clear();
    discardingLine = false;
    if (currentFaults.unplugAfterMs >= 0)
        unplugTimer.start(currentFaults.unplugAfterMs);
    return true;
}

// Can be called in any state, including a half-finished open(). The signal comes last, when the
// descriptors are already -1, so a slot sees a closed board and may call open() again.
void VirtualBoard::unplug()
{
    const bool wasOpen = isOpen();
    // The notifiers may be the very senders that led here.
    for (QSocketNotifier **notifier : {&readNotifier, &writeNotifier}) {
        // Notifiers are disabled before the descriptors are closed below, because the system may
        // hand the same numbers to the next file opened.
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    sendTimer.stop();
    floodTimer.stop();
    unplugTimer.stop();
    pending.clear();
    output.clear();
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (masterFd >= 0)
        ::close(masterFd);
    slaveFd = masterFd = -1;
    if (wasOpen)
        emit unplugged();
}

// Takes at most one buffer per activation; if more is waiting, the notifier fires again. An
// unfinished line stays in inputLine until a later read completes it.
void VirtualBoard::readMaster()
{
    char buffer[4096];
    const ssize_t count = ::read(masterFd, buffer, sizeof buffer);
    if (count <= 0)
        return; // EAGAIN, or no reader: nothing to take
    // handleLine() may unplug the board, in which case the rest of the buffer is dropped.
    for (ssize_t i = 0; i < count && isOpen(); ++i) {
        const char c = buffer[i];
        // Either character ends a line and empty lines are skipped, so CR LF counts as one
        // request, not two.
        if (c == '\r' || c == '\n') {
            if (!discardingLine && !inputLine.isEmpty())
                handleLine(inputLine, false);
            inputLine.clear();
            discardingLine = false;
            continue;
        }
        if (discardingLine)
            continue;
        inputLine.append(c);
        // A line of 32 bytes is still accepted. The 33rd byte triggers the overflow reply at once,
        // and everything up to the next line end is then ignored, so an overlong line is answered
        // once.
        if (inputLine.size() > maxLineLength) {
            handleLine(inputLine, true);
            inputLine.clear();
            discardingLine = true;
        }
    }
}

int VirtualBoard::record(const QByteArray &text, qint64 now)
{
    ++requestCount;
    if (trace) {
        trace->write(QByteArray::number(static_cast<double>(now) / 1e9, 'f', 6) + ' ' + text + '\n');
        trace->flush();
    }
    int index = -1;
    if (keepRequests) {
        Request request;
        request.receivedNs = now;
        request.text = text;
        received.append(request);
        index = received.size() - 1;
    }
    emit requestReceived(text);
    return index;
}

bool VirtualBoard::chance(double rate)
{
    // Drawn only when the fault is on, so that one fault's draws do not
    // shift another's sequence.
    return rate > 0 && random.generateDouble() < rate;
}

// The silence begins with the first request past silentAfter, not at open(), and happens once per
// session. With silentAfter 2 and silentForMs 500, requests 1 and 2 are answered, request 3 starts
// the window, and one arriving 500 ms after it is answered again. If just silentForMs is set, the
// first request starts it.
bool VirtualBoard::silentNow(int requestNumber, qint64 now)
{
    if (currentFaults.silentAfter < 0 && currentFaults.silentForMs < 0)
        return false;
    if (requestNumber <= qMax(0, currentFaults.silentAfter))
        return false;
    if (silenceStartNs < 0)
        silenceStartNs = now;
    return currentFaults.silentForMs < 0 || now - silenceStartNs < currentFaults.silentForMs * nsPerMs;
}

void VirtualBoard::handleLine(const QByteArray &line, bool overflow)
{
    const qint64 now = nowNs();
    // Has to precede answer(): a write may change the target of a measured value, and the time up
    // to now still belongs to the old target.
    advance(now);
    const int index = record(line, now);
    const int number = requestCount;

    // Strictly greater, so with 3 the fourth request closes the pty. Requests swallowed by this or
    // the checks below are recorded but never reach answer(), so their writes are not stored.
    if (currentFaults.unplugAfter >= 0 && number > currentFaults.unplugAfter) {
        unplug();
        return;
    }
    // A flood lasts until unplug(), which stops this timer.
    if (floodTimer.isActive())
        return;
    if (currentFaults.floodAfter >= 0 && number > currentFaults.floodAfter) {
        startFlood();
        return;
    }
    if (silentNow(number, now))
        return;

    // An overlong line skips answer(), so the first letter alone decides whether the write delay
    // applies; otherwise answer() overwrites this guess.
    bool isWrite = !line.isEmpty() && line.at(0) == 'P';
    const QByteArray reply = overflow ? QByteArrayLiteral("E0000\r") : answer(line, &isWrite);
    scheduleReply(index, reply, isWrite, now);
}

// Accepts exactly two forms, such as "J0503" to read and "P0503 1F40" to write, with hex digits in
// either case. The result includes the closing CR.
QByteArray VirtualBoard::answer(const QByteArray &line, bool *isWrite)
{
    static const QByteArray wrongCommand = QByteArrayLiteral("E0001\r");
    const bool read = line.size() == 5 && line.at(0) == 'J' && isHex4(line.mid(1, 4));
    const bool write = line.size() == 10 && line.at(0) == 'P' && isHex4(line.mid(1, 4)) && line.at(5) == ' '
                       && isHex4(line.mid(6, 4));
    *isWrite = write;
    // Drawn before anything is stored, so a write refused here leaves its register untouched.
    if (chance(currentFaults.errorRate))
        return wrongCommand;
    if (!read && !write)
        return wrongCommand;

    const QString code = QString::fromLatin1(line.mid(1, 4)).toUpper();
    const QByteArray head = 'K' + code.toLatin1() + ' ';
    // Checked ahead of the identification and the table, so it also works for codes the profile
    // lacks.
    if (read && currentFaults.answerReadsWith.contains(code))
        return currentFaults.answerReadsWith.value(code) + '\r';
    if (read) {
        if (code == identificationCode)
            return head + hex4(anonymousMode ? anonymousId : currentProfile.deviceId) + '\r';
        const auto it = registers.find(code);
        if (it == registers.end())
            return wrongCommand;
        return head + hex4(readRegister(*it)) + '\r';
    }

    const auto it = registers.find(code);
    if (it == registers.end() || it->definition.readOnly)
        return wrongCommand;
    const quint16 value = static_cast<quint16>(line.mid(6, 4).toUInt(nullptr, 16));
    RegisterState &reg = *it;
    // A state word turns its running bits on or off by two agreed values. In a masked write the
    // high byte selects bits and the low byte supplies them: with 0x0005 stored, writing 0x0302
    // clears bits 0 and 1, giving 0x0004, then sets bit 1, giving 0x0006. With a zero high byte
    // the low byte replaces the whole value.
    if (reg.definition.isState && value == reg.definition.onValue)
        reg.stored |= reg.definition.runningMask;
    else if (reg.definition.isState && value == reg.definition.offValue)
        reg.stored &= static_cast<quint16>(~reg.definition.runningMask);
    else if (reg.definition.maskedWrites && (value >> 8) != 0)
        reg.stored = static_cast<quint16>((reg.stored & ~(value >> 8)) | (value & (value >> 8) & 0xFF));
    else if (reg.definition.maskedWrites)
        reg.stored = value & 0xFF;
    else
        reg.stored = value;
    // Moves the lag's level too, so the written value shows at once and then drifts towards the
    // target.
    if (reg.definition.isMeasured())
        reg.level = numberOf(reg);
    // Echoes the value as sent, which after a masked write differs from what is stored: 0302 comes
    // back while the register holds 0006.
    return head + hex4(value) + '\r';
}

// Queues the reply with its due time, never earlier than the previous reply's. If one is due at
// 100 ms and jitter would put the next at 80 ms, that one goes out at 100 ms as well. This keeps
// pending sorted, which scheduleNextWrite() and writePending() rely on.
void VirtualBoard::scheduleReply(int requestIndex, QByteArray reply, bool isWrite, qint64 now)
{
    int delayMs = isWrite && currentFaults.writeReplyDelayMs >= 0 ? currentFaults.writeReplyDelayMs
                                                                   : currentFaults.replyDelayMs;
    // bounded() excludes its upper limit, hence the + 1 to make jitterMs itself possible.
    if (currentFaults.jitterMs > 0)
        delayMs += static_cast<int>(random.bounded(currentFaults.jitterMs + 1));
    // Replies leave in the order of their requests.
    const qint64 due = qMax(now + qMax(0, delayMs) * nsPerMs, lastDueNs);

    // The leading letter keeps its case: "K0701 00FF" becomes "K0701 00ff".
    if (currentFaults.lowerCase)
        reply = reply.left(1) + reply.mid(1).toLower();
    if (chance(currentFaults.garbageRate)) {
        const QByteArray garbage = "#NOISE " + hex4(static_cast<quint16>(random.generate())) + '\r';
        // Not marked as last, so the request counts as replied to only when the real reply has
        // left.
        pending.append({due, garbage, requestIndex, false});
    }
    if (chance(currentFaults.strayRate))
        reply.prepend('~');
    if (chance(currentFaults.splitRate)) {
        // "K0701 00FF" with its CR has 11 bytes, so it splits into "K0701" and " 00FF" plus CR.
        const int half = reply.size() / 2;
        pending.append({due, reply.left(half), requestIndex, false});
        pending.append({due + splitGapMs * nsPerMs, reply.mid(half), requestIndex, true});
        // Taking the second half's time keeps the next reply from landing between the two halves.
        lastDueNs = due + splitGapMs * nsPerMs;
    } else {
        pending.append({due, reply, requestIndex, true});
        lastDueNs = due;
    }
    scheduleNextWrite();
}

void VirtualBoard::scheduleNextWrite()
{
    if (pending.isEmpty()) {
        sendTimer.stop();
        return;
    }
    const qint64 waitNs = pending.first().dueNs - nowNs();
    // Rounds up to whole milliseconds: 1.2 ms waits 2. Rounding down would wake the timer before
    // the part is due, to find nothing to send.
    sendTimer.start(static_cast<int>(qMax<qint64>(0, (waitNs + nsPerMs - 1) / nsPerMs)));
}

void VirtualBoard::writePending()
{
    const qint64 now = nowNs();
    while (!pending.isEmpty() && pending.first().dueNs <= now) {
        const Outgoing part = pending.takeFirst();
        output.append(part.bytes);
        flushOutput();
        if (!isOpen())
            return;
        // The index is -1 for a request that was not kept, and clearRequests() can empty the list
        // while a reply is waiting.
        if (part.requestIndex >= 0 && part.requestIndex < received.size()) {
            Request &request = received[part.requestIndex];
            request.reply += part.bytes;
            if (part.last)
                request.repliedNs = nowNs();
        }
        if (part.last && replyTrace) {
            replyTrace->write(QByteArray::number(static_cast<double>(nowNs()) / 1e9, 'f', 6) + ' '
                              + part.bytes.trimmed() + '\n');
            replyTrace->flush();
        }
        if (part.last)
            emit replySent(part.requestIndex >= 0 && part.requestIndex < received.size()
                               ? received.at(part.requestIndex).reply
                               : part.bytes);
    }
    scheduleNextWrite();
}

// Writes until output is empty or the pty is full. A partial write removes just the bytes taken;
// on EAGAIN the rest stays, and the write notifier calls back here when there is room.
void VirtualBoard::flushOutput()
{
    while (!output.isEmpty() && masterFd >= 0) {
        const ssize_t written = ::write(masterFd, output.constData(), static_cast<size_t>(output.size()));
        if (written > 0) {
            output.remove(0, static_cast<int>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            output.clear(); // nobody can take it
        break;
    }
    // Must be off once output is empty, or it would keep firing. It is null while the board is
    // closed.
    if (writeNotifier)
        writeNotifier->setEnabled(!output.isEmpty());
}

// Terminal settings belong to the device, not to a descriptor, so the slave descriptor held here
// shows what the client set through its own.
VirtualBoard::LineSettings VirtualBoard::lineSettings() const
{
    LineSettings settings;
    termios attributes{};
    if (slaveFd < 0 || ::tcgetattr(slaveFd, &attributes) != 0)
        return settings;
    // The B constants are codes that need not equal the rate they name, so they are looked up. A
    // speed not listed leaves baudRate at 0.
    static const struct
    {
        speed_t speed;
        qint32 rate;
    } rates[] = {{B50, 50},         {B75, 75},         {B110, 110},         {B134, 134},         {B150, 150},
                 {B200, 200},       {B300, 300},       {B600, 600},         {B1200, 1200},       {B1800, 1800},
                 {B2400, 2400},     {B4800, 4800},     {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
                 {B57600, 57600},   {B115200, 115200}, {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
                 {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
                 {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
                 {B4000000, 4000000}};
    const speed_t speed = ::cfgetospeed(&attributes);
    for (const auto &entry : rates) {
        if (entry.speed == speed)
            settings.baudRate = entry.rate;
    }
    settings.stopBits = (attributes.c_cflag & CSTOPB) ? 2 : 1;
    return settings;
}

// Bypasses pending, so these bytes can overtake replies still waiting, and they appear in neither
// the kept requests nor the traces.
void VirtualBoard::sendRaw(const QByteArray &bytes)
{
    output.append(bytes);
    flushOutput();
}

// Drops replies not yet due and starts like a normal one with 'K', but no CR ever follows, so the
// reader's line does not end.
void VirtualBoard::startFlood()
{
    pending.clear();
    sendTimer.stop();
    output.append('K');
    floodTimer.start();
    floodTick();
}

void VirtualBoard::floodTick()
{
    static const QByteArray chunk = QByteArray("0123456789ABCDEF").repeated(floodChunk / 16);
    // Checked before appending, so output can exceed the limit by less than one chunk: 4095 held
    // bytes grow to 4159.
    if (output.size() < maxHeldOutput)
        output.append(chunk);
    flushOutput();
}

// The same bits read by signedness: 0xFFFF is -1 when signed, 65535 otherwise.
int VirtualBoard::numberOf(const RegisterState &reg) const
{
    return reg.definition.isSigned ? static_cast<qint16>(reg.stored) : reg.stored;
}

// The number that rules and followers work with. An unknown code counts as 0. Status bits are left
// out, so a rule that refers to a status word cannot recurse.
int VirtualBoard::currentNumber(const QString &code) const
{
    const auto it = registers.constFind(code);
    if (it == registers.constEnd())
        return 0;
    if (it->definition.isMeasured())
        return static_cast<int>(std::lround(it->level + faultDrift(*it)));
    return numberOf(*it);
}

// A negative time means off and 0 means from open() on. While the board is closed no such fault
// shows.
bool VirtualBoard::faultDue(int afterMs) const
{
    return afterMs >= 0 && isOpen() && nowNs() - openedNs >= afterMs * nsPerMs;
}

// Computed at each read and not stored, so a write cannot clear these bits and they vanish when
// the fault is switched off.
quint16 VirtualBoard::faultBits(const RegisterState &reg) const
{
    if (reg.definition.code != QLatin1String(statusCode))
        return 0;
    quint16 bits = 0;
    if (faultDue(currentFaults.overheatAfterMs))
        bits |= overheatBit;
    if (faultDue(currentFaults.interlockAfterMs))
        bits |= interlockBit;
    return bits;
}

// Added on top of level rather than into it, since advance() would otherwise pull the drift back
// to the target. At 300 per second, starting after 1000 ms, a read 3000 ms after open() gets 600
// extra.
double VirtualBoard::faultDrift(const RegisterState &reg) const
{
    if (reg.definition.code != QLatin1String(tecTemperatureCode) || !faultDue(currentFaults.tecRunawayAfterMs))
        return 0;
    const double seconds =
        static_cast<double>(nowNs() - openedNs - currentFaults.tecRunawayAfterMs * nsPerMs) / (1000 * nsPerMs);
    return currentFaults.tecRunawayRawPerSecond * seconds;
}

// Looks just at faults that are switched on, and checks that the code exists, not what kind of
// register it is.
QString VirtualBoard::missingFaultRegisters() const
{
    QStringList missing;
    const bool status = currentFaults.overheatAfterMs >= 0 || currentFaults.interlockAfterMs >= 0;
    if (status && !registers.contains(QLatin1String(statusCode)))
        missing << QStringLiteral("the status word %1").arg(QLatin1String(statusCode));
    if (currentFaults.tecRunawayAfterMs >= 0 && !registers.contains(QLatin1String(tecTemperatureCode)))
        missing << QStringLiteral("the measured TEC temperature %1").arg(QLatin1String(tecTemperatureCode));
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("%1 has no %2").arg(currentProfile.name, missing.join(QStringLiteral(" and no ")));
}

// One bit of the mask is enough. An unknown code or an empty mask counts as not running.
bool VirtualBoard::isRunning(const QString &stateCode) const
{
    const auto it = registers.constFind(stateCode);
    return it != registers.constEnd() && (it->stored & it->definition.runningMask) != 0;
}

// Moves each measured value towards its target by exponential decay. From 0 towards 100 with a lag
// of 200 ms, it stands at about 63 after 200 ms. With a steady target, many short steps give the
// same result as one long one, so the polling rate does not matter. The present target is applied
// to the whole elapsed time, so call this before changing a register that others follow.
void VirtualBoard::advance(qint64 now)
{
    for (RegisterState &reg : registers) {
        if (!reg.definition.isMeasured())
            continue;
        // Without a whileCode the register follows its source all the time; with one, it falls
        // back to its idle value while that state word is off.
        const bool following = reg.definition.whileCode.isEmpty() || isRunning(reg.definition.whileCode);
        const double target = following ? currentNumber(reg.definition.follows)
                                         : (reg.definition.isSigned ? static_cast<qint16>(reg.definition.idle) : reg.definition.idle);
        const double elapsedMs = static_cast<double>(now - reg.levelNs) / nsPerMs;
        // Also avoids dividing by a zero lag.
        if (reg.definition.lagMs <= 0)
            reg.level = target;
        else
            reg.level = target + (reg.level - target) * std::exp(-qMax(0.0, elapsedMs) / reg.definition.lagMs);
        reg.levelNs = now;
    }
}

// Saturates instead of wrapping: 70000 unsigned becomes 65535, and -5 becomes 0 unsigned but
// 0xFFFB signed.
quint16 VirtualBoard::clampToRegister(double number, bool isSigned)
{
    const double low = isSigned ? -32768 : 0;
    const double high = isSigned ? 32767 : 65535;
    const long rounded = std::lround(qBound(low, number, high));
    return static_cast<quint16>(rounded & 0xFFFF);
}

bool VirtualBoard::ruleHolds(const BoardStatusRule &rule) const
{
    const int left = currentNumber(rule.code);
    const int right = rule.thanCode.isEmpty() ? rule.thanValue : currentNumber(rule.thanCode);
    switch (rule.op) {
    case BoardStatusRule::Op::Greater:
        return left > right;
    case BoardStatusRule::Op::GreaterOrEqual:
        return left >= right;
    case BoardStatusRule::Op::Less:
        return left < right;
    case BoardStatusRule::Op::LessOrEqual:
        return left <= right;
    case BoardStatusRule::Op::Equal:
        return left == right;
    case BoardStatusRule::Op::NotEqual:
        return left != right;
    }
    // Reached if op holds none of the listed values; the rule then adds no bits.
    return false;
}

// What a read yields before noise. Rules and faults can add bits but not clear stored ones, and
// since nothing is stored, a bit disappears once its rule fails. It does not move time on; callers
// run advance() first.
quint16 VirtualBoard::valueOf(const RegisterState &reg) const
{
    if (reg.definition.isMeasured())
        return clampToRegister(reg.level + faultDrift(reg), reg.definition.isSigned);
    quint16 value = reg.stored | faultBits(reg);
    for (const BoardStatusRule &rule : reg.definition.status) {
        if (ruleHolds(rule))
            value |= rule.mask;
    }
    return value;
}

quint16 VirtualBoard::readRegister(RegisterState &reg)
{
    if (!reg.definition.isMeasured() || reg.definition.noise <= 0)
        return valueOf(reg);
    // Evenly spread over -noise..+noise: for 3, bounded(7) gives 0..6, shifted to -3..3. The
    // generator is shared with the fault draws, so reading a noisy register moves their sequence
    // on.
    const int noise = static_cast<int>(random.bounded(2 * reg.definition.noise + 1)) - reg.definition.noise;
    return clampToRegister(std::round(reg.level + faultDrift(reg)) + noise, reg.definition.isSigned);
}

// Stores the value as it is, ignoring readOnly, masked writes and on/off values. A measured
// register starts from it and then lags towards its target again. Returns false for an unknown
// code.
bool VirtualBoard::setRegister(const QString &code, quint16 value)
{
    const auto it = registers.find(code.toUpper());
    if (it == registers.end())
        return false;
    it->stored = value;
    if (it->definition.isMeasured()) {
        it->level = numberOf(*it);
        it->levelNs = nowNs();
    }
    return true;
}

void VirtualBoard::switchOnStateWords()
{
    // Settles the time so far with the states still off, so measured values start to follow from
    // this moment.
    advance(nowNs());
    for (RegisterState &reg : registers) {
        if (reg.definition.isState)
            reg.stored |= reg.definition.runningMask;
    }
}

// Returns 0 for an unknown code, which looks the same as a register holding 0. Not const, because
// it moves the measured values on to the present.
quint16 VirtualBoard::registerValue(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper == identificationCode)
        return anonymousMode ? anonymousId : currentProfile.deviceId;
    const auto it = registers.find(upper);
    if (it == registers.end())
        return 0;
    advance(nowNs());
    return valueOf(*it);
}
