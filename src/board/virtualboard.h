#pragma once

#include "board/boardprofile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// A stand-in for the laser driver board on a pseudo-terminal: it answers the
// board's line protocol from a profile (registers, state words, measured
// values, status bits) and injects faults on demand. Runs in the caller's
// event loop; open() creates a fresh pty whose slave path a serial port can
// open.
class VirtualBoard : public QObject
{
    Q_OBJECT
public:
    // Fault injection. Rates are probabilities 0..1 per reply, drawn from the
    // seeded generator; counts are requests received since open().
    struct Faults
    {
        int replyDelayMs = 0;      // before every reply
        int jitterMs = 0;          // plus 0..jitterMs, evenly drawn
        int writeReplyDelayMs = -1; // replaces replyDelayMs for writes; -1: the same
        int silentAfter = -1;      // answer this many requests, then fall silent
        int silentForMs = -1;      // length of the silence; -1: for good
        double strayRate = 0;      // a stray byte before the reply
        double splitRate = 0;      // the reply in two writes, a moment apart
        double garbageRate = 0;    // a garbage line before the reply
        double errorRate = 0;      // "E0001" instead of the reply (a write is not stored)
        int floodAfter = -1;       // answer this many requests, then stream bytes without CR for good
        int unplugAfter = -1;      // answer this many requests, then close the pty at the next one
        int unplugAfterMs = -1;    // close the pty this long after open()
        bool lowerCase = false;    // hex digits of replies in lower case
        // A read of a register (its code, upper case) answered with this
        // line instead (CR added): a board answering for another register,
        // or with a value that is no number.
        QMap<QString, QByteArray> answerReadsWith;
        // Faults of the laser and its cooling, coming on this long after
        // open() (-1: never) and staying: the status word's over-temperature
        // bit, its open-interlock bit, and the measured TEC temperature
        // drifting upwards by tecRunawayRawPerSecond.
        int overheatAfterMs = -1;
        int interlockAfterMs = -1;
        int tecRunawayAfterMs = -1;
        double tecRunawayRawPerSecond = 300; // 3 °C/s at the sample's divider of 100
    };

    // Where the faults above show: the board family's status word and its
    // bits, and the measured TEC temperature.
    static constexpr char statusCode[] = "0701";
    static constexpr quint16 interlockBit = 0x0001;
    static constexpr quint16 overheatBit = 0x0002;
    static constexpr char tecTemperatureCode[] = "0503";
    // The registers the faults set lack in the profile, as a message; empty
    // when every fault set can show.
    QString missingFaultRegisters() const;

    // One request as the board received it (line end not included).
    struct Request
    {
        qint64 receivedNs = 0; // steady (monotonic) clock
        QByteArray text;
        QByteArray reply;      // all bytes sent for it, empty when not answered
        qint64 repliedNs = -1; // when its last byte went out; -1 when not answered
    };

    // The longest request line; longer ones are answered "E0000".
    static constexpr int maxLineLength = 32;

    explicit VirtualBoard(QObject *parent = nullptr);
    ~VirtualBoard() override;

    // Profile and settings take effect at once, also while open.
    void setProfile(const BoardProfile &profile);
    const BoardProfile &profile() const { return currentProfile; }
    void setAnonymous(bool anonymous) { anonymousMode = anonymous; }
    void setSeed(quint32 seed) { random.seed(seed); }
    void setFaults(const Faults &faults) { currentFaults = faults; }
    const Faults &faults() const { return currentFaults; }
    // Every request as a line "<monotonic seconds> <request>" (flushed per line).
    bool setTraceFile(const QString &path, QString *error = nullptr);
    // Every reply as a line "<monotonic seconds> <reply>" once its last byte
    // went out, on the same clock: with the request trace it shows whether
    // a request came before the previous one was answered.
    bool setReplyTraceFile(const QString &path, QString *error = nullptr);

    // Creates the pty pair (raw mode) and starts answering.
    bool open(QString *error = nullptr);
    bool isOpen() const { return masterFd >= 0; }
    QString slavePath() const { return slaveName; }
    // Closes the pty, as if the cable were pulled; the slave path goes away.
    void unplug();

    // Bytes straight onto the line, outside any exchange (tests).
    void sendRaw(const QByteArray &bytes);

    // The line settings the program set on the port: the baud rate (0 when
    // it is none of the rates the system names) and the stop bits; zeros
    // while the board is closed.
    struct LineSettings
    {
        qint32 baudRate = 0;
        int stopBits = 0;
    };
    LineSettings lineSettings() const;

    // Register access for tests and the command line (--set). The value read
    // is what a read request would answer, without the noise.
    bool setRegister(const QString &code, quint16 value);
    // Every state word (laser, TEC) running, as if switched on before.
    void switchOnStateWords();
    quint16 registerValue(const QString &code);

    // Requests are kept for inspection unless switched off (a long-running
    // board process has no use for them).
    void setKeepRequests(bool keep) { keepRequests = keep; }
    QList<Request> requests() const { return received; }
    void clearRequests() { received.clear(); }

    static qint64 nowNs();

signals:
    void requestReceived(const QByteArray &request);
    void replySent(const QByteArray &reply);
    void unplugged();

private:
    struct RegisterState
    {
        BoardRegister definition;
        quint16 stored = 0;
        double level = 0;   // measured values: the lag's current level
        qint64 levelNs = 0; // when level was last advanced
    };

    struct Outgoing
    {
        qint64 dueNs = 0;
        QByteArray bytes;
        int requestIndex = -1; // in received, -1 when not kept
        bool last = false;     // the last part of a reply
    };

    void readMaster();
    void writePending();
    void flushOutput();
    void handleLine(const QByteArray &line, bool overflow);
    int record(const QByteArray &text, qint64 now);
    QByteArray answer(const QByteArray &line, bool *isWrite);
    void scheduleReply(int requestIndex, QByteArray reply, bool isWrite, qint64 now);
    void startFlood();
    void floodTick();
    void scheduleNextWrite();
    bool silentNow(int requestNumber, qint64 now);
    bool chance(double rate);

    void advance(qint64 now);
    int numberOf(const RegisterState &reg) const;
    int currentNumber(const QString &code) const;
    quint16 valueOf(const RegisterState &reg) const;
    // What the faults add: status bits, and the drift of a measured value.
    quint16 faultBits(const RegisterState &reg) const;
    double faultDrift(const RegisterState &reg) const;
    bool faultDue(int afterMs) const;
    quint16 readRegister(RegisterState &reg);
    bool ruleHolds(const BoardStatusRule &rule) const;
    bool isRunning(const QString &stateCode) const;
    static quint16 clampToRegister(double number, bool isSigned);

    BoardProfile currentProfile;
    QMap<QString, RegisterState> registers;
    bool anonymousMode = false;
    Faults currentFaults;
    QRandomGenerator random{1};

    int masterFd = -1;
    int slaveFd = -1; // held so that the pty stays up while no client has it open
    QString slaveName;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QByteArray inputLine;
    bool discardingLine = false;
    QByteArray output;

    QList<Outgoing> pending;
    qint64 lastDueNs = 0;
    QTimer sendTimer;
    QTimer floodTimer;
    QTimer unplugTimer;
    int requestCount = 0;
    qint64 silenceStartNs = -1;
    qint64 openedNs = 0;

    bool keepRequests = true;
    QList<Request> received;
    std::unique_ptr<QFile> trace;
    std::unique_ptr<QFile> replyTrace;
};
