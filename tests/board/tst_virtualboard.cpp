/*
 * Exercises the virtual board from the outside, as a program using a real board would: through a
 * serial port opened on the board's pseudo-terminal. A typical test prepares a board fixture
 * (profile, seed, faults or trace), starts it, opens a Client on its port name and exchanges lines
 * ended by CR, where J reads a register, P writes one, K answers and E refuses. Preparation comes
 * before the start, except where a test changes a running board on purpose. Further tests load
 * profiles without a board, and the last ones run the built executable as a separate process.
 */
#include "board/boardprofile.h"
#include "board/virtualboard.h"
#include "boardfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <unistd.h>

namespace {

// An upper bound in milliseconds for waits that end as soon as their condition holds, so a passing
// test rarely comes near it.
constexpr int longWait = 10000;

// The other end of the line: a real serial port on the board's pty.
struct Client
{
    QSerialPort port;
    // Bytes received but not yet handed out by line(). One read can bring half a line or more than
    // one, so the rest has to survive between calls.
    QByteArray pending;

    bool open(const QString &path)
    {
        port.setPortName(path);
        return port.open(QIODevice::ReadWrite);
    }

    // The write is buffered and goes out while the event loop runs, so a send needs a wait after
    // it, such as the one in line().
    void send(const QByteArray &request) { port.write(request + '\r'); }

    // The next line up to and including its CR; empty when none came in time.
    QByteArray line(int timeoutMs = longWait)
    {
        (void)QTest::qWaitFor(
            [&] {
                // The wait runs this again and again while it processes events. readAll returns at
                // once with whatever is there, so the pieces of a reply add up in pending.
                pending += port.readAll();
                return pending.contains('\r');
            },
            timeoutMs);
        // After a time-out an unfinished line stays in pending, and the next call carries on from
        // it.
        const int end = pending.indexOf('\r');
        if (end < 0)
            return QByteArray();
        // With "K0702 0A1B\rK01" pending, end is 10: the first 11 bytes are returned and "K01" is
        // kept for later.
        const QByteArray result = pending.left(end + 1);
        pending.remove(0, end + 1);
        return result;
    }

    // Returns the next line, whichever request it answers. Replies to earlier sends must have been
    // taken already, or each answer is matched with the wrong request.
    QByteArray ask(const QByteArray &request)
    {
        send(request);
        return line();
    }

    // In "K0303 1388\r" the four digits from position 6 give 0x1388 = 5000. A refusal such as
    // "E0001\r" has nothing there and reads as 0, as does a missing reply.
    quint16 read(const QByteArray &code)
    {
        return static_cast<quint16>(ask('J' + code).mid(6, 4).toUInt(nullptr, 16));
    }
};

// Model 1 with quick lags, for the behaviour tests.
BoardProfile quickProfile(double lagMs, int noise)
{
    // The change is made in the JSON text and loaded through fromJson, so the altered profile
    // passes the same checks as one from a file.
    QJsonDocument document = QJsonDocument::fromJson(BoardProfile::builtInJson());
    QJsonObject root = document.object();
    QJsonObject registers = root.value(QStringLiteral("registers")).toObject();
    for (const char *code : {"0303", "0503"}) {
        // QJsonObject is a value, so reg is a copy. It must be inserted back into registers, and
        // registers into root further down, or the changes would be lost.
        QJsonObject reg = registers.value(QLatin1String(code)).toObject();
        reg.insert(QStringLiteral("lagMs"), lagMs);
        reg.insert(QStringLiteral("noise"), noise);
        registers.insert(QLatin1String(code), reg);
    }
    root.insert(QStringLiteral("registers"), registers);
    BoardProfile profile;
    QString error;
    // QVERIFY leaves its function with a plain return and so cannot stand in one that returns a
    // value; a broken test profile ends the program instead.
    if (!BoardProfile::fromJson(QJsonDocument(root).toJson(), &profile, &error))
        qFatal("%s", qPrintable(error));
    return profile;
}

// The terminals this process holds open, as its descriptors name them: a
// pty's master is "/dev/ptmx" (or "/dev/pts/ptmx"), its other end
// "/dev/pts/N".
QStringList openTerminals()
{
    QStringList terminals;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because the entries are links to devices, pipes and the like, which
    // the filter for plain files would leave out.
    for (const QString &fd : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const QByteArray link = QFile::encodeName(descriptors.filePath(fd));
        // readlink adds no closing zero, so the text is built from the returned length. It gives
        // -1 for a descriptor closed since the listing, such as the one used for the listing
        // itself, and the path is then empty.
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        const QString path = length > 0 ? QString::fromLocal8Bit(target, static_cast<int>(length)) : QString();
        // The short prefix matches /dev/ptmx as well as /dev/pts/N. A terminal held by two
        // descriptors is listed twice, so a single leftover descriptor shows in a comparison.
        if (path.startsWith(QLatin1String("/dev/pt")))
            terminals << path;
    }
    return terminals;
}

} // namespace

class tst_VirtualBoard : public QObject
{
    Q_OBJECT

private slots:
    // The signal spy in unplug() stores the argument of errorOccurred, for which its type must be
    // known to the meta-type system by name.
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    // A refused request gets E0001, a line that is too long E0000. Hex digits may come in either
    // case and are answered in capitals, while the command letter itself must be a capital.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("model ID") << QByteArray("J0702") << QByteArray("K0702 0A1B\r");
        QTest::newRow("read") << QByteArray("J0100") << QByteArray("K0100 03E8\r");
        QTest::newRow("read, lower-case code") << QByteArray("J0a1a") << QByteArray("K0A1A 0000\r");
        // 09C4 is 2500, meaning 25.00 in hundredths of a degree. Signed values travel as plain
        // 16-bit words.
        QTest::newRow("signed register") << QByteArray("J0500") << QByteArray("K0500 09C4\r");
        QTest::newRow("write") << QByteArray("P0100 00ff") << QByteArray("K0100 00FF\r");
        QTest::newRow("unknown register") << QByteArray("J0099") << QByteArray("E0001\r");
        QTest::newRow("lower-case letter") << QByteArray("j0100") << QByteArray("E0001\r");
        QTest::newRow("short code") << QByteArray("J010") << QByteArray("E0001\r");
        QTest::newRow("long code") << QByteArray("J01000") << QByteArray("E0001\r");
        QTest::newRow("wrong separator") << QByteArray("P0100-0001") << QByteArray("E0001\r");
        QTest::newRow("short value") << QByteArray("P0100 001") << QByteArray("E0001\r");
        QTest::newRow("value not hex") << QByteArray("P0100 00G1") << QByteArray("E0001\r");
        QTest::newRow("read-only register") << QByteArray("P0101 0001") << QByteArray("E0001\r");
        QTest::newRow("model ID is read-only") << QByteArray("P0702 0001") << QByteArray("E0001\r");
        QTest::newRow("free text") << QByteArray("HELLO") << QByteArray("E0001\r");
        // Forty characters, against ten for a complete write such as "P0100 00ff".
        QTest::newRow("line too long") << QByteArray("J").repeated(40) << QByteArray("E0000\r");
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        BoardFixture board;
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        QCOMPARE(client.ask(request), reply);
        // One reply per request: the next exchange is unaffected.
        QCOMPARE(client.ask("J0702"), QByteArray("K0702 0A1B\r"));
    }

    void writesAreStored()
    {
        BoardFixture board;
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        QCOMPARE(client.ask("P0100 0200"), QByteArray("K0100 0200\r"));
        QCOMPARE(client.ask("J0100"), QByteArray("K0100 0200\r"));
        // A refused write changes nothing.
        QCOMPARE(client.ask("P0101 0001"), QByteArray("E0001\r"));
        QCOMPARE(client.ask("J0101"), QByteArray("K0101 000A\r"));
        // The same value read inside the process, past the serial line: the write reached the
        // board's register and was not merely echoed.
        QCOMPARE(board.board().registerValue(QStringLiteral("0100")), quint16(0x0200));
    }

    void stateWords_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("laser") << QByteArray("0700");
        QTest::newRow("tec") << QByteArray("0A1A");
    }
    void stateWords()
    {
        QFETCH(QByteArray, code);
        BoardFixture board;
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        // Command and state differ. The reply repeats the command word, 0008 for on or 0010 for
        // off, but a later read gives 0002 while running and 0000 when stopped.
        QCOMPARE(client.ask("P" + code + " 0008"), "K" + code + " 0008\r");
        QCOMPARE(client.ask("J" + code), "K" + code + " 0002\r");
        QCOMPARE(client.ask("P" + code + " 0010"), "K" + code + " 0010\r");
        QCOMPARE(client.ask("J" + code), "K" + code + " 0000\r");
    }

    // Option bits that two options share (0800 of model 1): each option's
    // command changes its own bit only, the high byte naming the bit; a
    // write with a high byte of 00 sets the whole register (a preset).
    void sharedOptionBits_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QByteArray>("read");
        QTest::newRow("one option on") << QList<QByteArray>{"0101"} << QByteArray("0001");
        // 0101 names bit 0 and sets it, 0404 names bit 2 and sets it; together they read 0005.
        QTest::newRow("both on") << QList<QByteArray>{"0101", "0404"} << QByteArray("0005");
        // 0400 names bit 2 with the value 0, which clears that bit and leaves bit 0 from the first
        // write.
        QTest::newRow("soft start keeps external modulation") << QList<QByteArray>{"0101", "0404", "0400"}
                                                              << QByteArray("0001");
        QTest::newRow("whole register") << QList<QByteArray>{"0101", "0004"} << QByteArray("0004");
        // 0005 has a high byte of 00 and sets both bits at once; 0100 then clears bit 0, so 0004
        // remains.
        QTest::newRow("whole register, then an option") << QList<QByteArray>{"0005", "0100"} << QByteArray("0004");
    }
    void sharedOptionBits()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QByteArray, read);
        BoardFixture board;
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        for (const QByteArray &value : writes)
            QCOMPARE(client.ask("P0800 " + value), "K0800 " + value + '\r');
        // The replies to the writes repeat the written word with its high byte, so the combined
        // result shows in this read alone.
        QCOMPARE(client.ask("J0800"), "K0800 " + read + '\r');
    }

    void anonymousModel()
    {
        BoardFixture board;
        board.board().setAnonymous(true);
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        // The register that otherwise answers 0A1B now gives 0115; the board still replies and
        // does not refuse the read.
        QCOMPARE(client.ask("J0702"), QByteArray("K0702 0115\r"));
    }

    // Measured values follow their set-point while their state word runs,
    // and settle at their idle value otherwise.
    void measuredValuesFollow()
    {
        BoardFixture board;
        // A lag of 50 ms is long enough to see the value on its way and short enough to wait for.
        // Without noise the set-point is reached exactly.
        board.board().setProfile(quickProfile(50, 0));
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));

        QCOMPARE(client.read("0303"), quint16(0));
        QCOMPARE(client.ask("P0700 0008"), QByteArray("K0700 0008\r"));
        const quint16 first = client.read("0303");
        QVERIFY2(first < 5000, qPrintable(QString::number(first))); // lags behind
        // Each try is a full exchange over the line. 5000 is the current set-point, 500.0 mA in
        // tenths.
        QTRY_COMPARE_WITH_TIMEOUT(client.read("0303"), quint16(5000), longWait);

        // Signed: a set-point below zero.
        QCOMPARE(client.ask("P0500 FF38"), QByteArray("K0500 FF38\r")); // -2.00
        QCOMPARE(client.read("0503"), quint16(2500)); // TEC off: idle value
        client.ask("P0A1A 0008");
        // FF38 is 65336, or -200 as a signed word. The client reads words without a sign, so the
        // expected value is written in hex.
        QTRY_COMPARE_WITH_TIMEOUT(client.read("0503"), quint16(0xFF38), longWait);

        client.ask("P0700 0010");
        QTRY_COMPARE_WITH_TIMEOUT(client.read("0303"), quint16(0), longWait);
    }

    void noiseStaysWithinItsAmplitude()
    {
        BoardFixture board;
        // With no lag the value stands at its set-point from the first read, so any distance from
        // 5000 is noise.
        board.board().setProfile(quickProfile(0, 5));
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        client.ask("P0700 0008");
        QSet<quint16> seen;
        for (int i = 0; i < 40; ++i) {
            const quint16 value = client.read("0303");
            QVERIFY2(value >= 4995 && value <= 5005, qPrintable(QString::number(value)));
            seen << value;
        }
        // Forty equal values would mean that no noise was added at all.
        QVERIFY(seen.size() > 1);
        // Clamped at the bottom of an unsigned register.
        client.ask("P0700 0010");
        // The idle value is 0, so noise may pull it down to -5. Stored unclamped in 16 bits, -1
        // would read as 65535 and fail here.
        for (int i = 0; i < 20; ++i)
            QVERIFY(client.read("0303") <= 5);
    }

    // Two fresh boards get the same seed and the same requests in the same order. The lag is 0, so
    // elapsed time does not enter the values, and with an amplitude of 200 ten equal readings by
    // chance are very unlikely.
    void sameSeedSameValues()
    {
        QList<quint16> runs[2];
        // The reference is needed: with a copy the readings would be lost and two empty lists
        // would compare equal.
        for (auto &values : runs) {
            BoardFixture board;
            board.board().setProfile(quickProfile(0, 200));
            board.board().setSeed(7);
            QVERIFY2(board.start(), qPrintable(board.errorString()));
            Client client;
            QVERIFY(client.open(board.portName()));
            client.ask("P0700 0008");
            for (int i = 0; i < 10; ++i)
                values << client.read("0303");
        }
        QCOMPARE(runs[0], runs[1]);
    }

    void statusBits()
    {
        BoardFixture board;
        board.board().setProfile(quickProfile(0, 0));
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));

        QCOMPARE(client.read("0701"), quint16(0));
        // Current limit reached: measured current at or above the limit.
        client.ask("P0400 1388"); // 500.0 mA, the set-point
        client.ask("P0700 0008");
        // The measured 5000 equals the limit 0x1388 = 5000, and equality already counts as
        // reached.
        QCOMPARE(client.read("0701"), quint16(0x0004));
        // 0x1389 is 5001, one above the measured value, and the bit goes out again: it is worked
        // out from the present values and not kept.
        client.ask("P0400 1389");
        QCOMPARE(client.read("0701"), quint16(0));
        // Over-temperature, signed: measured 25.00 above a limit of -1.00.
        client.ask("P0504 FF9C");
        // FF9C is -100, or -1.00 degrees. Compared without a sign it would be 65436, far above the
        // measured 2500, and the bit would stay off.
        QCOMPARE(client.read("0701"), quint16(0x0002));
        client.ask("P0504 1388");
        // Stored bits (interlock open) are kept beside the derived ones.
        QVERIFY(board.board().setRegister(QStringLiteral("0701"), 0x0001));
        // The limits no longer produce a bit here, so the stored one appears alone.
        QCOMPARE(client.read("0701"), quint16(0x0001));
    }

    void laserFaults_data()
    {
        // The code is the register in which the fault shows: a status bit for overheat and
        // interlock, the measured temperature for tec-runaway.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("overheat") << "overheat" << QByteArray("0701");
        QTest::newRow("interlock") << "interlock" << QByteArray("0701");
        QTest::newRow("tec-runaway") << "tec-runaway" << QByteArray("0503");
    }
    void laserFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, code);
        // Picks the delay field that belongs to the row's fault. It returns a reference, so the
        // same lambda can set the delay to a minute first and to zero later.
        const auto after = [&fault](VirtualBoard::Faults &faults) -> int & {
            return fault == QLatin1String("overheat")    ? faults.overheatAfterMs
                   : fault == QLatin1String("interlock") ? faults.interlockAfterMs
                                                         : faults.tecRunawayAfterMs;
        };
        BoardFixture board;
        board.board().setProfile(quickProfile(0, 0));
        VirtualBoard::Faults later;
        // Not due for a minute: the board is as it was.
        after(later) = 60000;
        QVERIFY2(board.startWithFaults(later), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        QCOMPARE(client.read("0701"), quint16(0));
        // The TEC is off, so this is the idle value of 25.00 degrees, from which the drift below
        // starts.
        QCOMPARE(client.read("0503"), quint16(2500));

        // Due now (the time counts from the opening): the fault shows and stays.
        VirtualBoard::Faults now = later;
        // A delay of 0 has already passed on a board that is open, so the fault is due as soon as
        // setFaults hands it to the running board.
        after(now) = 0;
        board.board().setFaults(now);
        if (code == "0701") {
            const quint16 bit = fault == QLatin1String("overheat") ? VirtualBoard::overheatBit
                                                                   : VirtualBoard::interlockBit;
            QCOMPARE(client.read("0701"), bit);
            // The second read shows that reading does not clear the bit.
            QCOMPARE(client.read("0701"), bit);
        } else {
            // The measured temperature drifts away from its set-point upwards,
            // and the board's own over-temperature rule sees it once it passes
            // the limit (0504: 50.00 °C).
            const quint16 first = client.read("0503");
            QVERIFY2(first >= 2500, qPrintable(QString::number(first)));
            // The value has to climb more than 0.10 degrees past the first reading, which tells a
            // drift from a fixed offset.
            QTRY_VERIFY_WITH_TIMEOUT(client.read("0503") > first + 10, longWait);
            QCOMPARE(board.board().registerValue(QStringLiteral("0500")), quint16(2500));
            // Lowering the limit from 50.00 to 26.00 degrees lets the drift cross it sooner.
            QVERIFY(board.board().setRegister(QStringLiteral("0504"), 2600));
            // The mask leaves other status bits out of the comparison. The result of & is an int,
            // hence the cast on the expected side.
            QTRY_COMPARE_WITH_TIMEOUT(client.read("0701") & VirtualBoard::overheatBit, int(VirtualBoard::overheatBit),
                                      longWait);
        }
    }

    void replyFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("lower case") << "lowercase" << QByteArray("J0702")
                                    << QList<QByteArray>{"K0702 0a1b\r"};
        // The extra byte arrives in front of the reply within the same line, not as a line of its
        // own.
        QTest::newRow("stray byte") << "stray" << QByteArray("J0702") << QList<QByteArray>{"~K0702 0A1B\r"};
        // The expected line is a normal one: the pieces are joined by line(), which waits for the
        // CR.
        QTest::newRow("split") << "split" << QByteArray("J0702") << QList<QByteArray>{"K0702 0A1B\r"};
        QTest::newRow("error to a read") << "error" << QByteArray("J0702") << QList<QByteArray>{"E0001\r"};
        QTest::newRow("error to a write") << "error" << QByteArray("P0100 0001") << QList<QByteArray>{"E0001\r"};
    }
    void replyFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, lines);
        VirtualBoard::Faults faults;
        faults.lowerCase = fault == QStringLiteral("lowercase");
        // A rate of 1 means that the fault strikes with certainty, so the rows do not depend on
        // chance.
        faults.strayRate = fault == QStringLiteral("stray") ? 1 : 0;
        faults.splitRate = fault == QStringLiteral("split") ? 1 : 0;
        faults.errorRate = fault == QStringLiteral("error") ? 1 : 0;
        BoardFixture board;
        QVERIFY2(board.startWithFaults(faults), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        client.send(request);
        for (const QByteArray &expected : lines)
            QCOMPARE(client.line(), expected);
        // A write refused by the error fault is not stored.
        QCOMPARE(board.board().registerValue(QStringLiteral("0100")), quint16(1000));
    }

    void garbageLineBeforeTheReply()
    {
        VirtualBoard::Faults faults;
        faults.garbageRate = 1;
        BoardFixture board;
        QVERIFY2(board.startWithFaults(faults), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        client.send("J0702");
        // The garbage is a complete line with its own CR. That is why the request is sent with
        // send() and two lines are taken, where ask() would return the garbage as the answer.
        const QByteArray garbage = client.line();
        QVERIFY2(garbage.startsWith('#') && garbage.endsWith('\r'), garbage.constData());
        QCOMPARE(client.line(), QByteArray("K0702 0A1B\r"));
    }

    void delayedReplies()
    {
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 100;
        faults.writeReplyDelayMs = 300;
        BoardFixture board;
        QVERIFY2(board.startWithFaults(faults), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        QCOMPARE(client.ask("J0702"), QByteArray("K0702 0A1B\r"));
        QCOMPARE(client.ask("P0100 0001"), QByteArray("K0100 0001\r"));
        const auto requests = board.requests();
        // The stamps are in nanoseconds, 1000000 to the millisecond. Just the lower bound is
        // checked, since a busy machine may answer later than asked.
        QVERIFY(requests[0].repliedNs - requests[0].receivedNs >= 100 * 1000000LL);
        QVERIFY(requests[1].repliedNs - requests[1].receivedNs >= 300 * 1000000LL);
    }

    void silenceForAWhile()
    {
        VirtualBoard::Faults faults;
        // Two requests are answered; the third, requests[2], starts the silence.
        faults.silentAfter = 2;
        faults.silentForMs = 400;
        BoardFixture board;
        QVERIFY2(board.startWithFaults(faults), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        QCOMPARE(client.ask("J0100"), QByteArray("K0100 03E8\r"));
        QCOMPARE(client.ask("J0100"), QByteArray("K0100 03E8\r"));
        // Ask until it answers again.
        QByteArray reply;
        // Up to 100 tries of 50 ms each, about 5 s, leave ample room for 400 ms of silence. J0200
        // differs from the earlier requests, so its reply cannot be mistaken for one of theirs.
        for (int attempt = 0; attempt < 100 && reply.isEmpty(); ++attempt) {
            client.send("J0200");
            reply = client.line(50);
        }
        QCOMPARE(reply, QByteArray("K0200 0064\r"));
        const auto requests = board.requests();
        QVERIFY(requests.size() > 3);
        // Unanswered requests are recorded too, with -1 as the time of the reply.
        QCOMPARE(requests[2].repliedNs, -1);
        // The silence runs from the first unanswered request, so the one that ended the loop must
        // have come at least 400 ms after it.
        QVERIFY(requests.constLast().receivedNs - requests[2].receivedNs >= 400 * 1000000LL);
    }

    void floodWithoutLineEnd()
    {
        VirtualBoard::Faults faults;
        faults.floodAfter = 1;
        BoardFixture board;
        QVERIFY2(board.startWithFaults(faults), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        QCOMPARE(client.ask("J0702"), QByteArray("K0702 0A1B\r"));
        client.send("J0100");
        QByteArray flood;
        // Reads the port directly, because line() would wait for a CR that does not come.
        QVERIFY(QTest::qWaitFor(
            [&] {
                flood += client.port.readAll();
                return flood.size() > 4000;
            },
            longWait));
        // The flood begins like a normal reply, so a reader cannot tell it from one by the first
        // byte.
        QVERIFY(flood.startsWith('K'));
        QVERIFY(!flood.contains('\r'));
    }

    void unplug_data()
    {
        QTest::addColumn<int>("afterRequests");
        QTest::addColumn<int>("afterMs");
        // -1 switches a trigger off, so each row tests one of the two by itself.
        QTest::newRow("after requests") << 1 << -1;
        QTest::newRow("after time") << -1 << 200;
    }
    void unplug()
    {
        QFETCH(int, afterRequests);
        QFETCH(int, afterMs);
        VirtualBoard::Faults faults;
        faults.unplugAfter = afterRequests;
        faults.unplugAfterMs = afterMs;
        // Taken before the board and the client open their ends, as the state to which the process
        // must return.
        const QStringList terminalsBefore = openTerminals();
        BoardFixture board;
        // The spy is set up before the start so that an early unplugging is not missed.
        QSignalSpy unplugged(&board.board(), &VirtualBoard::unplugged);
        QVERIFY(unplugged.isValid());
        QVERIFY2(board.startWithFaults(faults), qPrintable(board.errorString()));
        // Kept now, while the board is open and has a port to name.
        const QString path = board.portName();
        Client client;
        QVERIFY(client.open(path));
        // Shows that openTerminals does see the client's end; otherwise the comparison at the end
        // could pass without proving anything.
        QVERIFY2(openTerminals().contains(path), qPrintable(openTerminals().join(QLatin1Char(' '))));
        QSignalSpy portErrors(&client.port, &QSerialPort::errorOccurred);
        QVERIFY(portErrors.isValid());
        if (afterRequests >= 0) {
            QCOMPARE(client.ask("J0702"), QByteArray("K0702 0A1B\r"));
            // This second request pulls the plug, so it is sent without waiting for an answer.
            client.send("J0100");
        }
        // wait() looks for a further signal and would run into its time-out if the one expected
        // had already come, so the count is checked first.
        QVERIFY(unplugged.count() == 1 || unplugged.wait(longWait));
        QVERIFY(!board.board().isOpen());
        // The client notices: its reads fail.
        QTRY_VERIFY_WITH_TIMEOUT(!portErrors.isEmpty(), longWait);
        // The client's own descriptor has to go before the comparison. The board object still
        // exists at that point, so its end must have been closed by the unplugging and not by a
        // destructor.
        client.port.close();
        // Nothing holds the pty any more, so the system has freed it. Its
        // path says nothing: the number goes to the next program asking.
        QCOMPARE(openTerminals(), terminalsBefore);
    }

    void traceFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trace.txt"));
        BoardFixture board;
        // Set before the start, so that the trace begins with the first request.
        QVERIFY(board.board().setTraceFile(path));
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        Client client;
        QVERIFY(client.open(board.portName()));
        client.ask("J0702");
        client.ask("P0100 0001");
        client.ask("J0100");

        // The board is still running, so the lines must have reached the file without waiting for
        // it to be closed.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the empty rest
        QStringList texts;
        double previous = 0;
        for (int i = 0; i < 3; ++i) {
            // A line is the time in seconds, a blank and the request. The cut is made at the first
            // blank, as a request like "P0100 0001" contains one itself.
            const int blank = lines[i].indexOf(' ');
            bool ok = false;
            const double stamp = lines[i].left(blank).toDouble(&ok);
            QVERIFY(ok);
            QVERIFY(stamp >= previous);
            previous = stamp;
            texts << QString::fromLatin1(lines[i].mid(blank + 1));
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("J0702"), QStringLiteral("P0100 0001"), QStringLiteral("J0100")}));
        // The same clock as the in-process record (to the microsecond).
        QVERIFY(qAbs(qRound64(previous * 1e6) - board.requests().constLast().receivedNs / 1000) <= 1);
    }

    // Every profile in the tree loads, and the built-in one is model 1's file.
    void profilesInTheTree()
    {
        const QDir dir(TestSupport::sourceDir() + QStringLiteral("/profiles"));
        const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
        // Without this, an empty or wrong folder would let the loop below pass with nothing
        // checked.
        QVERIFY(files.contains(QStringLiteral("ldd-1500-tec.json")));
        for (const QString &name : files) {
            BoardProfile profile;
            QString error;
            QVERIFY2(BoardProfile::fromFile(dir.filePath(name), &profile, &error), qPrintable(error));
            // A profile is looked up by a file name made from the model's name, so the name inside
            // the file has to lead back to that file.
            QCOMPARE(BoardProfile::fileNameForModel(profile.name), name);
        }

        QFile file(dir.filePath(QStringLiteral("ldd-1500-tec.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parsed documents are compared, so layout and the order of keys may differ between the
        // two.
        QCOMPARE(QJsonDocument::fromJson(BoardProfile::builtInJson()), QJsonDocument::fromJson(file.readAll()));
        const BoardProfile builtIn = BoardProfile::builtIn();
        QCOMPARE(builtIn.name, QStringLiteral("LDD-1500 TEC"));
        QCOMPARE(builtIn.deviceId, quint16(0x0A1B));
    }

    void badProfiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        // A fragment the error has to contain, mostly the offending register code or key, so that
        // the author of a profile can find the place.
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("{") << "not JSON";
        QTest::newRow("no ID") << QByteArray(R"({"registers": {}})") << "deviceId";
        // Codes in a profile must be in capitals, although a request over the line may use small
        // letters.
        QTest::newRow("lower-case code") << QByteArray(R"({"deviceId": "0001", "registers": {"0a1a": {}}})")
                                         << "0a1a";
        // The model ID is given by deviceId and may not be listed as a register as well.
        QTest::newRow("model ID listed") << QByteArray(R"({"deviceId": "0001", "registers": {"0702": {}}})")
                                         << "0702";
        // Five hex digits do not fit a 16-bit register.
        QTest::newRow("bad value") << QByteArray(R"({"deviceId": "0001", "registers": {"0100": {"value": "12345"}}})")
                                   << "0100";
        QTest::newRow("follows nothing")
            << QByteArray(R"({"deviceId": "0001", "registers": {"0303": {"follows": "0300"}}})") << "0300";
        // 0300 exists this time, so "follows" is satisfied and the row reaches the check of
        // "while", which needs a state register.
        QTest::newRow("while no state")
            << QByteArray(R"({"deviceId": "0001", "registers": {"0300": {}, "0303": {"follows": "0300", "while": "0300"}}})")
            << "no state register";
        QTest::newRow("rule without op")
            << QByteArray(R"({"deviceId": "0001", "registers": {"0701": {"status": [{"mask": "0001", "register": "0701", "thanValue": 1}]}}})")
            << "op";
    }
    void badProfiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        BoardProfile profile;
        QString error;
        QVERIFY(!BoardProfile::fromJson(json, &profile, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void modelFileNames()
    {
        // Capitals become small letters and blanks become hyphens; a name already in that form,
        // like tec-300, just gains the extension.
        QCOMPARE(BoardProfile::fileNameForModel(QStringLiteral("LDD-1500 TEC")), QStringLiteral("ldd-1500-tec.json"));
        QCOMPARE(BoardProfile::fileNameForModel(QStringLiteral("tec-300")), QStringLiteral("tec-300.json"));
        QCOMPARE(BoardProfile::fileNameForModel(QStringLiteral("LDD-700 OEM")), QStringLiteral("ldd-700-oem.json"));
    }

    // The executable: first line the pty, a link while it runs, gone after SIGTERM.
    void executable()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyBOARD"));
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        QProcess process;
        process.start(TestSupport::builtProgram(QStringLiteral("virtual-board")),
                      {QStringLiteral("--model"), QStringLiteral("LDD-1500 TEC"), QStringLiteral("--profiles-dir"), TestSupport::sourceDir() + QStringLiteral("/profiles"), QStringLiteral("--link"),
                       link, QStringLiteral("--trace"), trace, QStringLiteral("--set"), QStringLiteral("0100=0123"), QStringLiteral("--fault"), QStringLiteral("lowercase")});
        QVERIFY(process.waitForStarted());
        // The path is the signal that the board is ready, so the test waits for the whole line
        // before it opens anything.
        QVERIFY(QTest::qWaitFor([&] { return process.canReadLine(); }, longWait));
        const QString slave = QString::fromLocal8Bit(process.readLine()).trimmed();
        QVERIFY2(slave.startsWith(QStringLiteral("/dev/")), qPrintable(slave));
        QCOMPARE(QFileInfo(link).symLinkTarget(), slave);

        Client client;
        QVERIFY(client.open(link));
        QCOMPARE(client.ask("J0A1A"), QByteArray("K0a1a 0000\r"));
        // 0123 comes from --set and replaces the profile's own 03E8.
        QCOMPARE(client.ask("J0100"), QByteArray("K0100 0123\r"));
        client.port.close();

        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(longWait));
        // A process that SIGTERM simply kills is reported as crashed, so a normal exit with code 0
        // shows that the signal was handled.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // isSymLink looks at the link itself. exists() would follow it and report a link left
        // dangling as gone.
        QVERIFY(!QFileInfo(link).isSymLink());
        QFile traceFile(trace);
        QVERIFY(traceFile.open(QIODevice::ReadOnly));
        // One line for each of the two requests sent above.
        QCOMPARE(traceFile.readAll().count('\n'), 2);
    }

    void executableRefusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown fault") << QStringList{QStringLiteral("--fault"), QStringLiteral("meteor")};
        QTest::newRow("rate out of range") << QStringList{QStringLiteral("--error-rate"), QStringLiteral("2")};
        QTest::newRow("model as path") << QStringList{QStringLiteral("--model"), QStringLiteral("../secret")};
        QTest::newRow("missing profile") << QStringList{QStringLiteral("--profile"), QStringLiteral("/nonexistent.json")};
        QTest::newRow("unknown register") << QStringList{QStringLiteral("--set"), QStringLiteral("0999=0001")};
        // A fault the model cannot show would look like a board without it.
        QTest::newRow("fault without its register")
            << QStringList{QStringLiteral("--model"), QStringLiteral("ldd-700-oem"), QStringLiteral("--profiles-dir"),
                           TestSupport::sourceDir() + QStringLiteral("/profiles"), QStringLiteral("--fault"),
                           QStringLiteral("tec-runaway")};
    }
    void executableRefusesBadOptions()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(TestSupport::builtProgram(QStringLiteral("virtual-board")), arguments);
        QVERIFY(process.waitForFinished(longWait));
        QCOMPARE(process.exitCode(), 1);
        // Standard output must stay empty on a refusal, because its first line is taken for the
        // path of the pty; the reason goes to standard error.
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(!process.readAllStandardError().isEmpty());
    }

    void linkRefusesToReplaceAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("precious"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        // Closing writes the text out, so the program meets a file with content, and the same
        // object can be opened for reading afterwards.
        file.close();
        QProcess process;
        process.start(TestSupport::builtProgram(QStringLiteral("virtual-board")), {QStringLiteral("--link"), path});
        QVERIFY(process.waitForFinished(longWait));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The exit code alone would not show whether the file had been replaced before the program
        // gave up.
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
};

QTEST_GUILESS_MAIN(tst_VirtualBoard)
#include "tst_virtualboard.moc"
