#include "board/virtualboard.h"
#include "boardfixture.h"
#include "link/comport.h"
#include "settings/appsettings.h"
#include "settings/storedlinesettings.h"

#include <QDir>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

constexpr qint64 nsPerMs = 1000 * 1000;
constexpr int longWait = 15000;

// A link under test with every signal recorded in the order it came. Like the
// link's owner, it hands the link the line settings as stored.
struct Link
{
    // The model's range for the commands pause.
    uint minCommandsDelay = LinkSettings::defaultMinCommandsDelayMs;
    uint maxCommandsDelay = LinkSettings::defaultMaxCommandsDelayMs;
    ComPort port{storedLineSettings(appSettings)};
    QStringList events;
    QList<QByteArray> replies;
    QStringList errors;
    QStringList console;
    // Red lines: the link's reports of settings it did not use as stored.
    QStringList reports;
    int timeouts = 0;
    int sent = 0;
    // Requests as the link reports them written or dropped, and the request
    // in flight when each reply was handed on.
    QStringList written;
    QStringList dropped;
    QStringList inFlightAtReply;

    Link()
    {
        QObject::connect(&port, &ComPort::requestWritten, [this](const QString &request) { written << request; });
        QObject::connect(&port, &ComPort::requestsDropped, [this](const QStringList &requests) { dropped << requests; });
        QObject::connect(&port, &ComPort::receivedDataSignal,
                         [this] { inFlightAtReply << port.requestInFlight(); });
        QObject::connect(&port, &ComPort::errorOccuredSignal, [this](const QString &text) {
            errors << text;
            events << QStringLiteral("error");
        });
        QObject::connect(&port, &ComPort::receivedDataSignal, [this](const QByteArray &reply) {
            replies << reply;
            events << QStringLiteral("reply ") + QString::fromLatin1(reply);
        });
        QObject::connect(&port, &ComPort::portNewState, [this](bool open) {
            events << (open ? QStringLiteral("open") : QStringLiteral("closed"));
        });
        QObject::connect(&port, &ComPort::portTimeroutOccure, [this] {
            ++timeouts;
            events << QStringLiteral("timeout");
        });
        QObject::connect(&port, &ComPort::dataIsSentSignal, [this] {
            ++sent;
            events << QStringLiteral("sent");
        });
        QObject::connect(&port, &ComPort::writeToConsoleSignal, [this](const QString &line, Qt::GlobalColor color) {
            if (color == Qt::red)
                reports << line;
            console << line;
            if (color != Qt::white)
                console << QStringLiteral("(not white)");
        });
    }

    void takeStoredSettings()
    {
        port.setLineSettings(storedLineSettings(appSettings, minCommandsDelay, maxCommandsDelay));
    }
    // A model with this range for the pause is loaded.
    void setCommandsDelayRange(uint minMs, uint maxMs)
    {
        minCommandsDelay = minMs;
        maxCommandsDelay = maxMs;
        takeStoredSettings();
    }
    // Opens the port the store names, as stored now.
    void openPort()
    {
        takeStoredSettings();
        port.setPortState(true);
    }
    bool open(const QString &portName)
    {
        appSettings.setComPort(portName);
        openPort();
        if (!errors.isEmpty())
            qWarning("%s", qPrintable(errors.join(QLatin1Char('\n'))));
        return port.isOpen() && errors.isEmpty();
    }
    bool open(const BoardFixture &board) { return open(board.portName()); }
    // Starts the board with the faults and opens the link on it, by the
    // pty's own name or by the board's link.
    bool startAndOpen(BoardFixture &board, const VirtualBoard::Faults &faults = {}, bool byLink = false)
    {
        if (!board.startWithFaults(faults)) {
            qWarning("%s", qPrintable(board.errorString()));
            return false;
        }
        return byLink ? open(board.linkedPortName()) : open(board);
    }
};

qint64 gapMs(const VirtualBoard::Request &later, qint64 earlierNs)
{
    return (later.receivedNs - earlierNs) / nsPerMs;
}

} // namespace

class tst_ComPort : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        appSettings.store().clear();
        appSettings.setComCommandsDelay(LinkSettings::defaultMinCommandsDelayMs);
    }

    void openExchangeAndClose()
    {
        // A pause this long would show if the first request waited for it.
        appSettings.setComCommandsDelay(LinkSettings::defaultMaxCommandsDelayMs);
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        // Written at once, before the event loop runs again: no pause first.
        QCOMPARE(link.port.requestInFlight(), QStringLiteral("J0702"));
        QVERIFY(board.waitForRequests(1, longWait));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        QCOMPARE(board.requestTexts(), QStringList{QStringLiteral("J0702")});
        QCOMPARE(link.replies.constFirst(), QByteArray("K0702 0A1B\r"));
        QCOMPARE(link.console, QStringList{QStringLiteral("-> J0702\r")});

        link.port.setPortState(false);
        QVERIFY(!link.port.isOpen());
        QCOMPARE(link.events, (QStringList{QStringLiteral("open"), QStringLiteral("reply K0702 0A1B\r"), QStringLiteral("closed")}));
        QVERIFY(link.errors.isEmpty()); // no pty ioctl noise on open or close
    }

    // Writes overtake the queued reads and keep their order among themselves.
    void writesOvertakeReadsInArrivalOrder()
    {
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 300;
        faults.writeReplyDelayMs = 0;
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QVERIFY(board.waitForRequests(1));
        link.port.putIntoQueue(QStringLiteral("J0100"));
        link.port.putIntoQueue(QStringLiteral("P0100 0001"));
        link.port.putIntoQueue(QStringLiteral("P0200 0002"));

        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);
        QCOMPARE(board.requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("P0100 0001"), QStringLiteral("P0200 0002"), QStringLiteral("J0100")}));
        // Replies to writes are not handed on; the read sees the write's effect.
        QCOMPARE(link.replies, (QList<QByteArray>{"K0702 0A1B\r", "K0100 0001\r"}));
        QCOMPARE(link.sent, 0); // something was always queued after each write
        QCOMPARE(link.console, (QStringList{QStringLiteral("-> J0702\r"), QStringLiteral("-> P0100 0001\r"), QStringLiteral("-> P0200 0002\r"), QStringLiteral("-> J0100\r")}));
    }

    // The laser's and the TEC's off commands go ahead of every queued
    // request, writes included, in their own order; a switch-on queued
    // before an off command of its register never follows it out.
    void offCommandsGoAheadOfEverythingQueued()
    {
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 300;
        faults.writeReplyDelayMs = 0;
        BoardFixture board;
        Link link;
        link.port.setStopCommandDelay(0);
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QVERIFY(board.waitForRequests(1));
        link.port.putIntoQueue(QStringLiteral("J0100"));
        link.port.putIntoQueue(QStringLiteral("P0100 0001"));
        link.port.putIntoQueue(QStringLiteral("P0700 0008"));
        link.port.putAheadOfQueue(QStringLiteral("P0A1A 0010"));
        link.port.putAheadOfQueue(QStringLiteral("P0700 0010"));
        QCOMPARE(link.dropped, QStringList{QStringLiteral("P0700 0008")});
        QVERIFY(link.port.holds(QStringLiteral("P0700 0010")));

        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);
        QCOMPARE(board.requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("P0A1A 0010"), QStringLiteral("P0700 0010"),
                                                    QStringLiteral("P0100 0001"), QStringLiteral("J0100")}));
        QCOMPARE(link.dropped, QStringList{QStringLiteral("P0700 0008")});
    }

    // Emptying the queue (polling switched, an error reply, a time-out)
    // keeps the off commands; only closing the port drops them.
    void offCommandsOutlastAnEmptiedQueue_data()
    {
        QTest::addColumn<bool>("timeOut"); // else clearQueue()
        QTest::newRow("queue cleared") << false;
        QTest::newRow("reply time-out") << true;
    }
    void offCommandsOutlastAnEmptiedQueue()
    {
        QFETCH(bool, timeOut);
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 300;
        if (timeOut) {
            faults.silentAfter = 1;
            faults.silentForMs = 1200;
        }
        BoardFixture board;
        Link link;
        link.port.setStopCommandDelay(0);
        QVERIFY(link.startAndOpen(board, faults));
        link.port.putIntoQueue(QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);

        // J0100 in flight (and, with the time-out, never answered).
        link.port.putIntoQueue(QStringLiteral("J0100"));
        QVERIFY(board.waitForRequests(2));
        link.port.putIntoQueue(QStringLiteral("J0200"));
        link.port.putAheadOfQueue(QStringLiteral("P0700 0010"));
        if (timeOut)
            QTRY_COMPARE_WITH_TIMEOUT(link.timeouts, 1, longWait);
        else
            link.port.clearQueue();
        QCOMPARE(link.dropped, QStringList{QStringLiteral("J0200")});
        QVERIFY(board.waitForRequests(3, longWait));
        QCOMPARE(board.requestTexts().at(2), QStringLiteral("P0700 0010"));
        QTRY_VERIFY_WITH_TIMEOUT(link.written.contains(QStringLiteral("P0700 0010")), longWait);

        // Closing drops them, as everything else.
        link.dropped.clear();
        link.port.putIntoQueue(QStringLiteral("J0300"));
        link.port.putAheadOfQueue(QStringLiteral("P0A1A 0010"));
        link.port.setPortState(false);
        QVERIFY(link.dropped.contains(QStringLiteral("P0A1A 0010")));
    }

    // Every request waits one commands pause after the previous reply (after
    // a write: after the write) and never goes before that reply.
    void pacingBetweenExchanges()
    {
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 100;
        const int pause = 150;
        appSettings.setComCommandsDelay(pause);
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QVERIFY(board.waitForRequests(1));
        link.port.putIntoQueue(QStringLiteral("J0100"));
        link.port.putIntoQueue(QStringLiteral("P0100 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);

        const auto requests = board.requests();
        QCOMPARE(board.requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("P0100 0001"), QStringLiteral("J0100")}));
        QVERIFY(gapMs(requests[1], requests[0].repliedNs) >= pause);
        QVERIFY(gapMs(requests[2], requests[1].receivedNs) >= pause);
        QVERIFY(requests[2].receivedNs >= requests[1].repliedNs);
    }

    // The pause counts from the reply's arrival: receivers that take long
    // do not lengthen it, and the next request never goes sooner.
    void pauseRunsWhileReceiversWork()
    {
        const int pause = 300;
        appSettings.setComCommandsDelay(pause);
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board));
        qint64 receiverDoneNs = -1;
        QObject::connect(&link.port, &ComPort::receivedDataSignal, [&] {
            if (receiverDoneNs >= 0)
                return;
            link.port.putIntoQueue(QStringLiteral("J0100"));
            // Stands for receivers whose work outlasts the pause.
            QElapsedTimer working;
            working.start();
            while (working.elapsed() <= pause) {
            }
            receiverDoneNs = VirtualBoard::nowNs();
        });

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);
        const auto requests = board.requests();
        QCOMPARE(board.requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("J0100")}));
        QVERIFY(gapMs(requests[1], requests[0].repliedNs) >= pause);
        // A pause started only after the receivers would put it here or later.
        QVERIFY2(gapMs(requests[1], receiverDoneNs) < pause,
                 qPrintable(QString::number(gapMs(requests[1], receiverDoneNs))));

        // Nothing was queued after that reply: the idle link sends at once,
        // whatever is left of the pause, before the event loop runs again.
        link.port.putIntoQueue(QStringLiteral("J0200"));
        QCOMPARE(link.port.requestInFlight(), QStringLiteral("J0200"));
        QVERIFY(board.waitForRequests(3));
    }

    void stopCommandPause_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("queueReadAfterMs"); // -1: queued together with the write
        QTest::addColumn<bool>("stop");
        QTest::newRow("laser stop, read waiting") << QStringLiteral("P0700 0010") << -1 << true;
        QTest::newRow("tec stop, read waiting") << QStringLiteral("P0A1A 0010") << -1 << true;
        QTest::newRow("laser stop, read queued after the reply") << QStringLiteral("P0700 0010") << 300 << true;
        QTest::newRow("laser start") << QStringLiteral("P0700 0008") << -1 << false;
        QTest::newRow("other write") << QStringLiteral("P0100 0001") << -1 << false;
    }
    void stopCommandPause()
    {
        QFETCH(QString, write);
        QFETCH(int, queueReadAfterMs);
        QFETCH(bool, stop);

        const int pause = 50;
        const int stopDelay = 2000;
        appSettings.setComCommandsDelay(pause);
        BoardFixture board;
        Link link;
        link.port.setStopCommandDelay(stopDelay);
        QVERIFY(link.startAndOpen(board));

        link.port.putIntoQueue(write);
        if (queueReadAfterMs < 0)
            link.port.putIntoQueue(QStringLiteral("J0100"));
        else
            QTimer::singleShot(queueReadAfterMs, &link.port, [&] { link.port.putIntoQueue(QStringLiteral("J0100")); });
        QVERIFY(board.waitForRequests(2, longWait));

        const auto requests = board.requests();
        QCOMPARE(QString::fromLatin1(requests[1].text), QStringLiteral("J0100"));
        const qint64 gap = gapMs(requests[1], requests[0].receivedNs);
        if (stop) {
            QVERIFY2(gap >= stopDelay + pause, qPrintable(QString::number(gap)));
        } else {
            QVERIFY2(gap >= pause, qPrintable(QString::number(gap)));
            QVERIFY2(gap < stopDelay, qPrintable(QString::number(gap)));
        }
    }

    void splitReplies()
    {
        VirtualBoard::Faults faults;
        faults.splitRate = 1;
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        link.port.putIntoQueue(QStringLiteral("P0100 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(link.sent, 1, longWait);
        link.port.putIntoQueue(QStringLiteral("J0100"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);

        QCOMPARE(link.replies, (QList<QByteArray>{"K0702 0A1B\r", "K0100 0001\r"}));
        QCOMPARE(link.timeouts, 0);
        QVERIFY(link.errors.isEmpty());
    }

    void replyIsCutAtItsCarriageReturn()
    {
        VirtualBoard::Faults faults;
        faults.silentAfter = 0; // the test answers by hand
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0100"));
        QVERIFY(board.waitForRequests(1));
        board.board().sendRaw("K0100 1234\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        QCOMPARE(link.replies.constFirst(), QByteArray("K0100 1234\r"));

        // A byte alone after a complete reply: the time-out path runs.
        board.board().sendRaw("~");
        QTRY_COMPARE_WITH_TIMEOUT(link.timeouts, 1, longWait);
        QCOMPARE(link.replies.size(), 1);
    }

    void errorReplies()
    {
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board));

        // To a read (unknown register): handed on like any reply.
        link.port.putIntoQueue(QStringLiteral("J0099"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        QCOMPARE(link.replies.constFirst(), QByteArray("E0001\r"));

        // To a write (read-only register): discarded.
        link.port.putIntoQueue(QStringLiteral("P0101 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(link.sent, 1, longWait);
        QCOMPARE(board.requests().at(1).reply, QByteArray("E0001\r"));

        // Free text too long for the board: E0000, handed on.
        link.port.putIntoQueue(QStringLiteral("J").repeated(40));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);
        QCOMPARE(link.replies.at(1), QByteArray("E0000\r"));
        QCOMPARE(link.timeouts, 0);
    }

    void clearQueueLetsTheExchangeFinish()
    {
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 300;
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QVERIFY(board.waitForRequests(1));
        link.port.putIntoQueue(QStringLiteral("J0100"));
        link.port.putIntoQueue(QStringLiteral("P0100 0001"));
        link.port.clearQueue();
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        QCOMPARE(link.replies.constFirst(), QByteArray("K0702 0A1B\r"));

        // The link is idle again: the next request goes out.
        link.port.putIntoQueue(QStringLiteral("J0200"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);
        QCOMPARE(board.requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("J0200")}));
    }

    // New line settings: the rate and stop bits apply from the next opening
    // (an open port stays as it is), the pause from the next exchange.
    void lineSettingsChange_data()
    {
        QTest::addColumn<bool>("baud");
        QTest::addColumn<int>("value");
        QTest::newRow("baud rate") << true << 9600;
        QTest::newRow("two stop bits") << false << 2;
        QTest::newRow("one stop bit") << false << 1;
    }
    void lineSettingsChange()
    {
        QFETCH(bool, baud);
        QFETCH(int, value);
        BoardFixture board;
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        const auto onTheLine = [&] {
            return baud ? board.board().lineSettings().baudRate : board.board().lineSettings().stopBits;
        };
        LineSettings before;
        before.portName = board.portName();
        before.baudRate = 115200;
        before.stopBits = value == 2 ? 1 : 2;
        LineSettings after = before;
        (baud ? after.baudRate : after.stopBits) = value;
        Link link;

        // Closed: only the value changes.
        link.port.setLineSettings(after);
        QVERIFY(link.events.isEmpty());
        link.port.setLineSettings(before);

        link.port.setPortState(true);
        QVERIFY(link.port.isOpen());
        const int old = onTheLine();
        QVERIFY(old != value);
        link.events.clear();
        link.port.setLineSettings(after);
        QVERIFY(link.events.isEmpty());
        QCOMPARE(onTheLine(), old);

        // Opened again, the line runs at the new value and still works.
        link.port.setPortState(false);
        link.port.setPortState(true);
        QCOMPARE(onTheLine(), value);
        QCOMPARE(link.events, (QStringList{QStringLiteral("closed"), QStringLiteral("open")}));
        link.port.putIntoQueue(QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        QVERIFY(link.errors.isEmpty());
    }

    // A pause handed over during an exchange already paces the request
    // that follows it.
    void newPauseAppliesFromTheNextExchange()
    {
        constexpr int longPause = 600;
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 200;
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));
        QCOMPARE(link.port.commandsPause(), std::chrono::milliseconds(LinkSettings::defaultMinCommandsDelayMs));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        link.port.putIntoQueue(QStringLiteral("J0100"));
        QVERIFY(board.waitForRequests(1, longWait));
        LineSettings slower = link.port.lineSettings();
        slower.commandsDelay = std::chrono::milliseconds(longPause);
        link.port.setLineSettings(slower);
        QCOMPARE(link.port.commandsPause(), std::chrono::milliseconds(longPause));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);

        const auto requests = board.requests();
        QCOMPARE(board.requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("J0100")}));
        const qint64 gap = gapMs(requests[1], requests[0].repliedNs);
        QVERIFY2(gap >= longPause, qPrintable(QString::number(gap)));
        QVERIFY(link.reports.isEmpty());
    }

    void openFails_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("no such device") << false;
        QTest::newRow("a folder") << true;
    }
    void openFails()
    {
        QFETCH(bool, folder);
        QString name = QStringLiteral("/nonexistent/ttyLUMATIC");
        if (folder) {
            QVERIFY(QDir().mkpath(QStringLiteral("ports/ttyFOLDER")));
            name = QDir().absoluteFilePath(QStringLiteral("ports/ttyFOLDER"));
        }
        Link link;
        appSettings.setComPort(name);
        link.openPort();
        QVERIFY(!link.port.isOpen());
        QCOMPARE(link.events, (QStringList{QStringLiteral("error"), QStringLiteral("closed")}));
        QVERIFY(!link.errors.constFirst().isEmpty());
        // The system's "Is a directory" does not tell what to do about it.
        if (folder)
            QCOMPARE(link.errors.constFirst(),
                     name + QStringLiteral(" is a folder, not a serial port: choose the board's port in Port > Select port."));
        else
            QVERIFY(!link.errors.constFirst().contains(QLatin1String("folder")));
    }

    // The same device under two names (its link and /dev/pts/N): the second
    // link is refused as it is under the same name, so that two programs
    // never share the line and take each other's replies. Once the first
    // closes, the other name opens.
    void sameDeviceUnderAnotherNameIsRefused_data()
    {
        QTest::addColumn<bool>("linkFirst");
        QTest::newRow("link, then device") << true;
        QTest::newRow("device, then link") << false;
    }
    void sameDeviceUnderAnotherNameIsRefused()
    {
        QFETCH(bool, linkFirst);
        BoardFixture board;
        QVERIFY2(board.start(), qPrintable(board.errorString()));
        const QString device = QFileInfo(board.portName()).canonicalFilePath();
        const QString link = QDir().absoluteFilePath(QStringLiteral("board-tty"));
        QFile::remove(link);
        QVERIFY(QFile::link(device, link));
        const QString firstName = linkFirst ? link : device;
        const QString secondName = linkFirst ? device : link;

        Link first;
        appSettings.setComPort(firstName);
        first.openPort();
        QVERIFY(first.port.isOpen());
        Link second;
        appSettings.setComPort(secondName);
        second.openPort();
        QVERIFY(!second.port.isOpen());
        QCOMPARE(second.events, (QStringList{QStringLiteral("error"), QStringLiteral("closed")}));
        QCOMPARE(second.errors.constFirst(),
                 QStringLiteral("Permission error while locking the device: %1 is open in another program under "
                                "another name")
                     .arg(secondName));

        first.port.setPortState(false);
        second.port.setPortState(true);
        QVERIFY(second.port.isOpen());
        QFile::remove(link);
    }

    // Line settings from the store are used when they can be meant; a rate
    // that cannot gives way to the default and stop bits other than 1 are
    // two, as they always were. Each odd value is named on the console once.
    void storedLineSettingsAreChecked_data()
    {
        QTest::addColumn<QVariant>("baud");     // invalid: nothing stored
        QTest::addColumn<QVariant>("stopBits"); // invalid: nothing stored
        QTest::addColumn<int>("lineBaud");      // as the board's end of the line sees it
        QTest::addColumn<int>("lineStopBits");
        QTest::addColumn<int>("reports");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << 115200 << 1 << 0;
        QTest::newRow("19200, two stop bits") << QVariant(19200u) << QVariant(2) << 19200 << 2 << 0;
        QTest::newRow("rate not a number") << QVariant(QStringLiteral("fast")) << QVariant() << 115200 << 1 << 1;
        QTest::newRow("rate 0") << QVariant(0u) << QVariant(1) << 115200 << 1 << 1;
        QTest::newRow("largest number as rate") << QVariant(4294967295u) << QVariant(1) << 115200 << 1 << 1;
        QTest::newRow("stop bits 7") << QVariant(9600u) << QVariant(7) << 9600 << 2 << 1;
        QTest::newRow("both") << QVariant(QStringLiteral("fast")) << QVariant(QStringLiteral("x")) << 115200 << 2 << 2;
    }
    void storedLineSettingsAreChecked()
    {
        QFETCH(QVariant, baud);
        QFETCH(QVariant, stopBits);
        QFETCH(int, lineBaud);
        QFETCH(int, lineStopBits);
        QFETCH(int, reports);
        if (baud.isValid())
            appSettings.store().setValue(QLatin1String(SettingsKeys::comBaudRate), baud);
        if (stopBits.isValid())
            appSettings.store().setValue(QLatin1String(SettingsKeys::comStopBits), stopBits);
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board));
        QCOMPARE(link.events, QStringList{QStringLiteral("open")});
        QCOMPARE(board.board().lineSettings().baudRate, lineBaud);
        QCOMPARE(board.board().lineSettings().stopBits, lineStopBits);

        // Reopened with the same values: nothing new to say.
        link.port.setPortState(false);
        link.port.setPortState(true);
        link.port.putIntoQueue(QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        QCOMPARE(link.reports.size(), reports);
        for (const QString &report : qAsConst(link.reports))
            QVERIFY2(report.contains(QLatin1String(" from the settings, \"")), qPrintable(report));
        QVERIFY(link.errors.isEmpty());
        // The store keeps what the operator had.
        QCOMPARE(appSettings.store().value(QLatin1String(SettingsKeys::comBaudRate)), baud);
    }

    // The pause in force is the stored one clamped into the model's range
    // (before a model is known, the range of a description without one);
    // a stored pause outside is named once.
    void commandsDelayIsClamped_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("min"); // -1: no model range set
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("pause"); // the least gap the board must see
        QTest::addColumn<bool>("reported");
        QTest::newRow("inside") << QVariant(120u) << -1 << -1 << 120 << false;
        QTest::newRow("0 before a model") << QVariant(0u) << -1 << -1 << 50 << true;
        QTest::newRow("-1 before a model") << QVariant(QStringLiteral("-1")) << -1 << -1 << 50 << true;
        QTest::newRow("below the model's minimum") << QVariant(20u) << 200 << 400 << 200 << true;
        QTest::newRow("largest number, model maximum 300") << QVariant(4294967295u) << 50 << 300 << 300 << true;
    }
    void commandsDelayIsClamped()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, pause);
        QFETCH(bool, reported);
        appSettings.store().setValue(QLatin1String(SettingsKeys::comCommandsDelay), stored);
        BoardFixture board;
        Link link;
        if (min >= 0)
            link.setCommandsDelayRange(uint(min), uint(max));
        QVERIFY(link.startAndOpen(board));

        // Read, write, read, queued together: each pause after the first
        // request looks the setting up again.
        link.port.putIntoQueue(QStringLiteral("J0702"));
        link.port.putIntoQueue(QStringLiteral("J0100"));
        link.port.putIntoQueue(QStringLiteral("P0100 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);

        const auto requests = board.requests();
        QCOMPARE(board.requestTexts(), (QStringList{QStringLiteral("J0702"), QStringLiteral("P0100 0001"), QStringLiteral("J0100")}));
        const qint64 afterRead = gapMs(requests[1], requests[0].repliedNs);
        const qint64 afterWrite = gapMs(requests[2], requests[1].receivedNs);
        QVERIFY2(afterRead >= pause, qPrintable(QString::number(afterRead)));
        QVERIFY2(afterWrite >= pause, qPrintable(QString::number(afterWrite)));
        QCOMPARE(link.reports.size(), reported ? 1 : 0);
        if (reported)
            QVERIFY2(link.reports.constFirst().endsWith(QStringLiteral(": %1 ms is used.").arg(pause)),
                     qPrintable(link.reports.constFirst()));
    }

    // Writes go ahead of the reads waiting with them, in the order they came,
    // however many wait (the queue takes each one in constant time; see
    // bench/bench_queue for the figures).
    void manyWritesKeepTheirOrderAheadOfReads()
    {
        appSettings.setComCommandsDelay(0);
        BoardFixture board;
        Link link;
        link.setCommandsDelayRange(0, 1000);
        QVERIFY(link.startAndOpen(board));

        // Queued behind one request in flight.
        link.port.putIntoQueue(QStringLiteral("J0702"));
        QStringList writes;
        QStringList reads;
        const QStringList readCodes{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("0500")};
        for (int i = 0; i < 300; ++i) {
            const QString write = QStringLiteral("P0200 %1").arg(i, 4, 16, QLatin1Char('0')).toUpper();
            link.port.putIntoQueue(write);
            writes << write;
            if (i % 5 == 0) {
                const QString read = QLatin1Char('J') + readCodes.at((i / 5) % readCodes.size());
                link.port.putIntoQueue(read);
                reads << read;
            }
        }
        QVERIFY(board.waitForRequests(1 + writes.size() + reads.size(), 120000));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1 + reads.size(), longWait);
        QCOMPARE(board.requestTexts(), QStringList{QStringLiteral("J0702")} + writes + reads);
        QCOMPARE(link.timeouts, 0);
    }

    void unplugClosesThePortWithOneError()
    {
        VirtualBoard::Faults faults;
        faults.unplugAfter = 1;
        BoardFixture board;
        Link link;
        // By the board's link, which goes with it as a pulled device's name:
        // the pty's number may be another program's at once.
        QVERIFY(link.startAndOpen(board, faults, true));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        link.port.putIntoQueue(QStringLiteral("J0100")); // the board is pulled mid-exchange
        link.port.putIntoQueue(QStringLiteral("J0200"));
        QTRY_VERIFY_WITH_TIMEOUT(!link.port.isOpen(), longWait);

        QCOMPARE(link.events, (QStringList{QStringLiteral("open"), QStringLiteral("reply K0702 0A1B\r"), QStringLiteral("error"), QStringLiteral("closed")}));
        QVERIFY2(!link.errors.constFirst().contains(QLatin1String("ioctl")), qPrintable(link.errors.constFirst()));
        QCOMPARE(link.timeouts, 0);

        // The device is gone: opening again fails once.
        link.events.clear();
        link.port.setPortState(true);
        QCOMPARE(link.events, (QStringList{QStringLiteral("error"), QStringLiteral("closed")}));
    }

    void unansweredRequestTimesOut_data()
    {
        QTest::addColumn<bool>("stray");
        QTest::addColumn<QString>("first");
        QTest::newRow("read, no reply") << false << "J0702";
        QTest::newRow("read, reply behind a stray byte") << true << "J0702";
        QTest::newRow("write, no reply") << false << "P0100 0001";
    }
    void unansweredRequestTimesOut()
    {
        QFETCH(bool, stray);
        QFETCH(QString, first);
        VirtualBoard::Faults faults;
        if (stray)
            faults.strayRate = 1;
        else
            faults.silentAfter = 0;
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(first);
        link.port.putIntoQueue(QStringLiteral("J0100"));
        QTRY_COMPARE_WITH_TIMEOUT(link.timeouts, 1, longWait);
        QVERIFY(link.replies.isEmpty());
        QCOMPARE(link.sent, 0);

        // The queue was emptied; the next request goes out at once.
        link.port.putIntoQueue(QStringLiteral("J0200"));
        QTRY_COMPARE_WITH_TIMEOUT(link.timeouts, 2, longWait);
        QCOMPARE(board.requestTexts(), (QStringList{first, QStringLiteral("J0200")}));
        QVERIFY(link.errors.isEmpty());
        QVERIFY(link.port.isOpen());
    }

    // Bytes without an end of line no longer hold off the time-out once the
    // reply buffer is full, and the buffer stays bounded.
    void floodEndsInTimeOut()
    {
        VirtualBoard::Faults faults;
        faults.floodAfter = 1;
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0702"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        int largest = 0;
        const auto watch = [&](int timeouts) {
            return QTest::qWaitFor(
                [&] {
                    largest = qMax(largest, link.port.bufferedReplyBytes());
                    return link.timeouts == timeouts;
                },
                longWait);
        };
        link.port.putIntoQueue(QStringLiteral("J0100"));
        QVERIFY(watch(1));
        link.port.putIntoQueue(QStringLiteral("J0200"));
        QVERIFY(watch(2));

        QVERIFY(largest > 0);
        QVERIFY2(largest <= ComPort::maxReplyBytes, qPrintable(QString::number(largest)));
        QCOMPARE(link.replies.size(), 1);
    }

    // The board answers writes later than the commands pause; polling runs
    // as the main window drives it (next read on every reply and whenever the
    // link falls idle after a write) with 100 writes in between. Judged from
    // the board's side: no request before the previous one was answered.
    void oneExchangeInFlightWithSlowWriteReplies()
    {
        VirtualBoard::Faults faults;
        faults.writeReplyDelayMs = 70;
        const int pause = 20;
        appSettings.setComCommandsDelay(pause);
        BoardFixture board;
        Link link;
        link.setCommandsDelayRange(10, 1000); // a model that allows it
        QVERIFY(link.startAndOpen(board, faults));

        const QStringList codes{QStringLiteral("0100"), QStringLiteral("0200"), QStringLiteral("0300"), QStringLiteral("0500"), QStringLiteral("0700")};
        int nextCode = 0;
        QStringList expectedReplies;
        int writesLeft = 100;
        int replyCount = 0;
        bool polling = true;
        int mismatches = 0;
        const auto pollNext = [&] {
            if (!polling)
                return;
            const QString code = codes.at(nextCode++ % codes.size());
            expectedReplies << code;
            link.port.putIntoQueue(QStringLiteral("J") + code);
        };
        QObject::connect(&link.port, &ComPort::receivedDataSignal, &link.port, [&](const QByteArray &reply) {
            if (expectedReplies.isEmpty() || reply.mid(1, 4) != expectedReplies.takeFirst().toLatin1())
                ++mismatches;
            if (writesLeft > 0) {
                link.port.putIntoQueue(QStringLiteral("P0200 %1").arg(writesLeft--, 4, 16, QLatin1Char('0')));
                // Every other write goes alone: the next read then follows
                // the link's "write over, nothing queued".
                if (++replyCount % 2 == 0)
                    return;
            }
            pollNext();
        });
        QObject::connect(&link.port, &ComPort::dataIsSentSignal, &link.port, pollNext);

        pollNext();
        const auto writesAnswered = [&] {
            int count = 0;
            for (const auto &request : board.requests())
                count += request.text.startsWith('P') && request.repliedNs >= 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(writesAnswered(), 100, 120000);
        polling = false;
        QTRY_VERIFY_WITH_TIMEOUT(expectedReplies.isEmpty(), longWait);

        QCOMPARE(link.timeouts, 0);
        QVERIFY(link.errors.isEmpty());
        QCOMPARE(mismatches, 0);
        QVERIFY(link.sent >= 40); // the idle-after-write path was taken

        const auto requests = board.requests();
        int writes = 0;
        int reads = 0;
        for (int i = 0; i < requests.size(); ++i) {
            const auto &request = requests.at(i);
            QVERIFY2(request.repliedNs >= 0, request.text.constData());
            if (request.text.startsWith('P')) {
                // In the order they were queued: 100 down to 1.
                QCOMPARE(request.text, QStringLiteral("P0200 %1").arg(100 - writes, 4, 16, QLatin1Char('0')).toLatin1());
                ++writes;
            } else {
                ++reads;
            }
            if (i == 0)
                continue;
            const auto &previous = requests.at(i - 1);
            QVERIFY2(request.receivedNs >= previous.repliedNs,
                     qPrintable(QStringLiteral("%1 before the reply to %2")
                                    .arg(QString::fromLatin1(request.text), QString::fromLatin1(previous.text))));
            if (previous.text.startsWith('P'))
                QVERIFY(gapMs(request, previous.receivedNs) >= pause);
        }
        QCOMPARE(writes, 100);
        QVERIFY(reads >= 100);
    }

    // Each request is reported once written, in the order it went out; a
    // reply is handed on with its own request still in flight; what the
    // queue held when it was emptied, or when the port closed, is reported
    // as dropped; an exchange already in flight goes on.
    void writtenAndDroppedRequestsAreReported()
    {
        VirtualBoard::Faults faults;
        faults.replyDelayMs = 100;
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board, faults));

        link.port.putIntoQueue(QStringLiteral("J0100"));
        link.port.putIntoQueue(QStringLiteral("J0200"));
        link.port.putIntoQueue(QStringLiteral("P0100 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 2, longWait);
        QTRY_VERIFY_WITH_TIMEOUT(link.port.requestInFlight().isEmpty(), longWait);
        QCOMPARE(link.written, (QStringList{QStringLiteral("J0100"), QStringLiteral("P0100 0001"), QStringLiteral("J0200")}));
        QCOMPARE(link.inFlightAtReply, (QStringList{QStringLiteral("J0100"), QStringLiteral("J0200")}));
        QVERIFY(link.dropped.isEmpty());

        link.port.putIntoQueue(QStringLiteral("J0300"));
        link.port.putIntoQueue(QStringLiteral("J0400"));
        link.port.putIntoQueue(QStringLiteral("P0300 0001"));
        QCOMPARE(link.port.requestInFlight(), QStringLiteral("J0300"));
        link.port.clearQueue();
        QCOMPARE(link.dropped, (QStringList{QStringLiteral("P0300 0001"), QStringLiteral("J0400")}));
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 3, longWait);
        QCOMPARE(link.written.last(), QStringLiteral("J0300"));

        link.dropped.clear();
        link.port.putIntoQueue(QStringLiteral("J0500"));
        link.port.putIntoQueue(QStringLiteral("P0500 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(link.written.last(), QStringLiteral("J0500"), longWait);
        link.port.setPortState(false);
        QCOMPARE(link.dropped, QStringList{QStringLiteral("P0500 0001")});
        QVERIFY(link.port.requestInFlight().isEmpty());
    }

    // The event loop held up right after a request was taken for writing,
    // past the reply time-out (a busy machine starting the program): the
    // request goes out when the loop runs again, and the board still gets
    // its time to answer.
    void heldUpLoopDoesNotTimeOutTheRequest()
    {
        BoardFixture board;
        Link link;
        QVERIFY(link.startAndOpen(board));
        link.port.putIntoQueue(QStringLiteral("J0702"));
        // The hold-up itself: nothing runs, the board (in this thread) neither.
        QThread::msleep(ComPort::replyTimeout.count() + 300);
        QTRY_COMPARE_WITH_TIMEOUT(link.replies.size(), 1, longWait);
        QCOMPARE(link.timeouts, 0);
        QCOMPARE(board.requestTexts(), QStringList{QStringLiteral("J0702")});
        QCOMPARE(link.written, QStringList{QStringLiteral("J0702")});
    }

    // The rate in force, as the port reports it.
    void baudRateInUse()
    {
        BoardFixture board;
        Link link;
        QCOMPARE(link.port.baudRate(), 0);
        appSettings.store().setValue(QLatin1String(SettingsKeys::comBaudRate), QStringLiteral("fast"));
        QVERIFY(link.startAndOpen(board));
        QCOMPARE(link.port.baudRate(), 115200);
    }
};

QTEST_GUILESS_MAIN(tst_ComPort)
#include "tst_comport.moc"
