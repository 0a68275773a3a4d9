// The whole program from outside: the built lumatic against the built
// virtual-board, each its own process, judged by the board's request trace
// and the console log file.

#include "programrun.h"
#include "testsupport.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Start-up, loading a description and a board that stays silent all take
// far less; the machine may be busy.
constexpr int longWait = 30000;

// The sample LDD-1500 TEC's registers, in ascending code order.
const QStringList sampleRegisters{QStringLiteral("0100"), QStringLiteral("0101"), QStringLiteral("0102"), QStringLiteral("0200"), QStringLiteral("0201"), QStringLiteral("0202"), QStringLiteral("0300"), QStringLiteral("0301"),
                                  QStringLiteral("0302"), QStringLiteral("0303"), QStringLiteral("0400"), QStringLiteral("0500"), QStringLiteral("0501"), QStringLiteral("0502"), QStringLiteral("0503"), QStringLiteral("0504"),
                                  QStringLiteral("0600"), QStringLiteral("0601"), QStringLiteral("0700"), QStringLiteral("0701"), QStringLiteral("0800"), QStringLiteral("0A1A")};

const QString timeoutLine = QStringLiteral("The device didn't response. Com-port timeout: 1000ms");
const QString loadedLine = QStringLiteral("CONFIG: Config is loaded successful!");

// A QTimer may fire up to 5 % early.
double lowerBound(int pauseMs)
{
    return pauseMs * 0.95 / 1000.0;
}

// The sample profile of model 1 with changes, written next to the run.
QString writeProfile(const ProgramRun &run, const std::function<void(QJsonObject &)> &change)
{
    QFile source(TestSupport::sourceDir() + QStringLiteral("/profiles/ldd-1500-tec.json"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject profile = QJsonDocument::fromJson(source.readAll()).object();
    change(profile);
    const QString path = run.path(QStringLiteral("profile.json"));
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return QString();
    target.write(QJsonDocument(profile).toJson());
    return path;
}

} // namespace

class tst_System : public QObject
{
    Q_OBJECT

private slots:
    // Auto-connect at start-up: the model is asked for, its description
    // loaded, and every register read in ascending code order, one commands
    // pause after the previous reply.
    void startupIdentifiesThenPollsInCodeOrder_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("setPause");
        QTest::newRow("default pause") << 150 << false;
        QTest::newRow("pause of 300 ms") << 300 << true;
    }
    void startupIdentifiesThenPollsInCodeOrder()
    {
        QFETCH(int, pauseMs);
        QFETCH(bool, setPause);
        ProgramRun run;
        if (setPause)
            run.setSetting(QStringLiteral("userSettings/comPort/commandsDelay"), pauseMs);
        QVERIFY2(run.startBoard(), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));

        const int firstPass = 1 + sampleRegisters.size();
        QTRY_VERIFY2_WITH_TIMEOUT(run.traceRequests().size() > firstPass, qPrintable(run.diagnostics()), longWait);
        const QStringList requests = run.traceRequests();
        const QList<double> times = run.traceTimes();

        QStringList expected{QStringLiteral("J0702")};
        for (const QString &code : sampleRegisters)
            expected << QLatin1Char('J') + code;
        QCOMPARE(requests.mid(0, firstPass), expected);
        // The next pass starts again at the first register (interval 1).
        QCOMPARE(requests.at(firstPass), QStringLiteral("J0100"));
        for (int i = 1; i <= firstPass; ++i) {
            QVERIFY2(times.at(i) - times.at(i - 1) >= lowerBound(pauseMs),
                     qPrintable(QStringLiteral("%1 came %2 ms after %3")
                                    .arg(requests.at(i))
                                    .arg((times.at(i) - times.at(i - 1)) * 1000, 0, 'f', 1)
                                    .arg(requests.at(i - 1))));
        }

        // The console, and so the log, shows every exchange: each reply
        // right after its own request, however fast the board answers.
        QString request;
        int replies = 0;
        for (const QString &text : run.logTexts()) {
            if (text.startsWith(QLatin1String("-> "))) {
                QVERIFY2(request.isEmpty(), qPrintable(QStringLiteral("no reply shown for ") + request));
                request = text;
            } else if (text.startsWith(QLatin1String("<- "))) {
                QVERIFY2(!request.isEmpty(), qPrintable(QStringLiteral("no request shown for ") + text));
                QCOMPARE(text.mid(4, 4), request.mid(4, 4));
                request.clear();
                ++replies;
            }
        }
        QVERIFY(replies >= firstPass);
        // One request in flight: none reached the board before the previous
        // one was answered.
        QVERIFY2(run.overlappingRequests().isEmpty(), qPrintable(run.overlappingRequests().join(QLatin1Char('\n'))));
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // A board that falls silent: the reply time-out is reported, the model
    // asked for again, and once the board answers the same model the panel
    // goes on polling without loading the description again.
    void silentBoardTimesOutAndIdentifiesAgain()
    {
        ProgramRun run;
        const int answered = 30;
        QVERIFY2(run.startBoard({QStringLiteral("--silent-after"), QString::number(answered),
                                 QStringLiteral("--silent-for"), QStringLiteral("2500")}),
                 qPrintable(run.errorString()));
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));

        QTRY_VERIFY2_WITH_TIMEOUT(run.logTexts().contains(timeoutLine), qPrintable(run.diagnostics()), longWait);
        // The first unanswered request, then the model asked for again.
        QTRY_VERIFY2_WITH_TIMEOUT(run.traceRequests().indexOf(QStringLiteral("J0702"), answered) > answered,
                                  qPrintable(run.diagnostics()), longWait);
        const QStringList requests = run.traceRequests();
        const QList<double> times = run.traceTimes();
        const int again = requests.indexOf(QStringLiteral("J0702"), answered);
        // Timed from the last reply the board sent, not from when it read the
        // unanswered request, which a board held up by a busy machine reads
        // late: the panel sends that request one commands pause after the
        // reply and waits out the 1 s time-out (a timer may fire up to 5 %
        // early) before it asks again. Asking without waiting would come one
        // pause after the reply.
        const QList<double> replies = run.replyTimes();
        QVERIFY(replies.size() >= answered);
        QVERIFY2(times.at(again) - replies.at(answered - 1) >= 0.95,
                 qPrintable(QStringLiteral("the model was asked for again %1 s after the last reply")
                                .arg(times.at(again) - replies.at(answered - 1))));

        // The log may have its line of the request a moment after the board
        // read it.
        const auto askedAgainAfterTimeout = [&run] {
            const QStringList log = run.logTexts();
            const int timeout = log.indexOf(timeoutLine);
            return log.indexOf(QStringLiteral("-> J0702\r"), timeout) > timeout;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(askedAgainAfterTimeout(), qPrintable(run.diagnostics()), longWait);

        // Recovery: the board answers again, polling goes on.
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const QStringList now = run.traceRequests();
                return now.size() > again + 1 && now.constLast() != QStringLiteral("J0702")
                       && now.lastIndexOf(QStringLiteral("J0702")) > 0;
            }(),
            qPrintable(run.diagnostics()), longWait);
        QCOMPARE(run.logTexts().count(loadedLine), 1);
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // An 'E' reply during polling: the reply and the error text in the
    // console and the log, then the model is asked for again.
    void errorReplyIdentifiesAgain()
    {
        ProgramRun run;
        // A board without register 0200 answers its read with E0001.
        const QString profile = writeProfile(run, [](QJsonObject &p) {
            QJsonObject registers = p.value(QStringLiteral("registers")).toObject();
            registers.remove(QStringLiteral("0200"));
            p.insert(QStringLiteral("registers"), registers);
        });
        QVERIFY(!profile.isEmpty());
        QVERIFY2(run.startBoard({QStringLiteral("--profile"), profile}), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));

        QTRY_VERIFY2_WITH_TIMEOUT(run.traceRequests().indexOf(QStringLiteral("J0200")) >= 0
                                      && run.traceRequests().size()
                                             > run.traceRequests().indexOf(QStringLiteral("J0200")) + 1,
                                  qPrintable(run.diagnostics()), longWait);
        const QStringList requests = run.traceRequests();
        QCOMPARE(requests.at(requests.indexOf(QStringLiteral("J0200")) + 1), QStringLiteral("J0702"));

        QTRY_VERIFY2_WITH_TIMEOUT(run.indexOfLogText(QStringLiteral("<- E0001\r")) >= 0, qPrintable(run.diagnostics()),
                                  longWait);
        QStringList log = run.logTexts();
        const int reply = log.indexOf(QStringLiteral("<- E0001\r"));
        QVERIFY(reply > log.indexOf(QStringLiteral("-> J0200\r")));
        QTRY_VERIFY_WITH_TIMEOUT(run.logTexts().size() > reply + 1, longWait);
        log = run.logTexts();
        QCOMPARE(log.at(reply + 1), QStringLiteral("[Error]:Device received wrong command E0001\r"));
        QTRY_VERIFY2_WITH_TIMEOUT(run.indexOfLogText(QStringLiteral("-> J0702\r"), reply) > reply,
                                  qPrintable(run.diagnostics()), longWait);
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // The board goes away mid-exchange: one error saying so, then the port
    // is closed; the program runs on.
    void unpluggedBoardClosesThePort()
    {
        ProgramRun run;
        const int answered = 30;
        QVERIFY2(run.startBoard({QStringLiteral("--unplug-after"), QString::number(answered)}),
                 qPrintable(run.errorString()));
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));

        const QString closed = run.boardLink() + QStringLiteral(" is close!\n");
        QTRY_VERIFY2_WITH_TIMEOUT(run.indexOfLogText(closed) >= 0, qPrintable(run.diagnostics()), longWait);
        QTRY_COMPARE_WITH_TIMEOUT(run.board().state(), QProcess::NotRunning, longWait);
        const QStringList log = run.logTexts();
        const QStringList errors = log.filter(QRegularExpression(QStringLiteral("^COM \\[ERROR\\]: ")));
        QCOMPARE(errors, QStringList{QStringLiteral("COM [ERROR]: The device has been disconnected")});
        QVERIFY(log.indexOf(errors.constFirst()) < log.indexOf(closed));
        QCOMPARE(run.traceRequests().size(), answered + 1);
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // A model the configuration does not describe, and a board that does
    // not tell its model: a message, and no polling.
    void identificationWithoutDescription_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("anonymous");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown model") << QStringLiteral("0D0D") << false << QStringLiteral("<- K0702 0D0D\r")
                                       << QStringLiteral("CONFIG: The device hasn't found!");
        QTest::newRow("model not told") << QStringLiteral("0A1B") << true << QStringLiteral("<- K0702 0115\r")
                                        << QStringLiteral("Please, select deivce model.");
    }
    void identificationWithoutDescription()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, anonymous);
        QFETCH(QString, reply);
        QFETCH(QString, message);
        ProgramRun run;
        const QString profile = writeProfile(run, [&](QJsonObject &p) {
            p.insert(QStringLiteral("deviceId"), deviceId);
            p.insert(QStringLiteral("anonymous"), anonymous);
        });
        QVERIFY(!profile.isEmpty());
        QStringList boardArguments{QStringLiteral("--profile"), profile};
        QVERIFY2(run.startBoard(boardArguments), qPrintable(run.errorString()));
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));

        QTRY_VERIFY2_WITH_TIMEOUT(run.indexOfLogText(message) >= 0, qPrintable(run.diagnostics()), longWait);
        const QStringList log = run.logTexts();
        QVERIFY2(log.indexOf(reply) >= 0 && log.indexOf(reply) < log.indexOf(message), qPrintable(run.diagnostics()));
        QVERIFY(!log.contains(loadedLine));
        QCOMPARE(run.traceRequests(), QStringList{QStringLiteral("J0702")});
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // A port the user may not open: the error, then one hint that names the
    // group that owns serial ports.
    void permissionDeniedHintsAtDialout()
    {
        ProgramRun run;
        // A file of our own without permissions stops anyone but root; sysfs
        // refuses writing a read-only attribute even to root.
        const QString locked = run.path(QStringLiteral("ttyLOCKED"));
        QFile file(locked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        QString port;
        for (const QString &candidate : {locked, QStringLiteral("/sys/devices/system/cpu/online")}) {
            const int fd = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            } else if (errno == EACCES) {
                port = candidate;
                break;
            }
        }
        if (port.isEmpty())
            QSKIP("no file here refuses opening with a permission error");
        run.setSetting(QStringLiteral("userSettings/comPort/port"), port);
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));

        const auto hintAt = [&] {
            const QStringList log = run.logTexts();
            for (int i = 0; i < log.size(); ++i) {
                if (log.at(i).contains(QLatin1String("dialout")))
                    return i;
            }
            return -1;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(hintAt() >= 0, qPrintable(run.diagnostics()), longWait);
        const QStringList log = run.logTexts();
        const int hint = hintAt();
        QVERIFY(hint > 0);
        QVERIFY2(log.at(hint - 1).startsWith(QLatin1String("COM [ERROR]: ")), qPrintable(log.at(hint - 1)));
        QCOMPARE(log.filter(QStringLiteral("dialout")).size(), 1);
        QCOMPARE(run.panel().state(), QProcess::Running);
    }

    // The log file: one per start day, appended by every start, each start
    // marked by its separator entries, every entry time-stamped and ended
    // with CR LF, texts as the console shows them.
    void logFileEntries()
    {
        ProgramRun run;
        QVERIFY2(run.startBoard(), qPrintable(run.errorString()));
        const QDate startDay = QDate::currentDate();
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(run.indexOfLogText(QStringLiteral("<- K0100 03E8\r")) >= 0,
                                  qPrintable(run.diagnostics()), longWait);
        run.stopPanel();
        const QByteArray firstRun = run.logBytes();

        // The file name carries the day of the start.
        const QString name = QFileInfo(run.logFile()).fileName();
        const QRegularExpressionMatch day =
            QRegularExpression(QStringLiteral("^consoleLog (\\d\\d\\.\\d\\d\\.\\d{4})\\.log$")).match(name);
        QVERIFY2(day.hasMatch(), qPrintable(name));
        const QDate fileDay = QDate::fromString(day.captured(1), QStringLiteral("dd.MM.yyyy"));
        QVERIFY(fileDay >= startDay && fileDay <= startDay.addDays(1));

        const QStringList separator{QStringLiteral(" "), QStringLiteral(" "), QString(26, QLatin1Char('=')),
                                    QStringLiteral("Program start.")};
        QStringList log = run.logTexts();
        QCOMPARE(log.mid(0, 4), separator);
        // The console's lines in the order they happened.
        const QStringList sequence{QStringLiteral("Program config is loaded success!"),
                                   run.boardLink() + QStringLiteral(" is open!\n"),
                                   QStringLiteral("-> J0702\r"),
                                   QStringLiteral("<- K0702 0A1B\r"),
                                   loadedLine,
                                   QStringLiteral("-> J0100\r"),
                                   QStringLiteral("<- K0100 03E8\r")};
        int at = 3;
        for (const QString &text : sequence) {
            const int next = log.indexOf(text, at + 1);
            QVERIFY2(next > at, qPrintable(QStringLiteral("missing or out of order: ") + text + run.diagnostics()));
            at = next;
        }

        // A second start on the same day appends to the same file.
        QVERIFY2(run.startPanel(), qPrintable(run.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(run.logTexts().count(QStringLiteral("Program start.")) == 2
                                      && run.logTexts().count(loadedLine) == 2,
                                  qPrintable(run.diagnostics()), longWait);
        run.stopPanel();
        if (QFileInfo(run.logFile()).fileName() != name)
            QSKIP("the day changed between the two starts");
        const QByteArray bothRuns = run.logBytes();
        QVERIFY(bothRuns.startsWith(firstRun));
        QVERIFY(bothRuns.endsWith("\r\n"));
        log = run.logTexts();
        const int second = log.lastIndexOf(QStringLiteral("Program start."));
        QVERIFY(second > 4);
        QCOMPARE(log.mid(second - 3, 4), separator);

        // Every entry: "[dd.MM.yyyy HH:mm:ss] " and the text; the stamps
        // never go back.
        const QRegularExpression stamp(QStringLiteral("^\\[(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)\\] "));
        QDateTime previous;
        const QStringList entries = run.logEntries();
        QCOMPARE(entries.size(), log.size());
        for (const QString &entry : entries) {
            const QRegularExpressionMatch match = stamp.match(entry);
            QVERIFY2(match.hasMatch(), qPrintable(entry));
            const QDateTime when = QDateTime::fromString(match.captured(1), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            QVERIFY2(when.isValid(), qPrintable(entry));
            QVERIFY2(!previous.isValid() || when >= previous, qPrintable(entry));
            previous = when;
        }
        QCOMPARE(QDateTime::fromString(stamp.match(entries.constFirst()).captured(1),
                                       QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                     .date(),
                 fileDay);
    }
};

QTEST_GUILESS_MAIN(tst_System)
#include "tst_system.moc"
