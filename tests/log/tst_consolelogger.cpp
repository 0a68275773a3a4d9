/*
 * Checks how the console logger stamps, files, holds back and clears away its lines, with real
 * files in the logs folder and a clock that the test hands in, so that expected bytes can be
 * written out in full. init() empties the folder before each test, which therefore sees no files
 * but its own. The static helpers for line format, file names and midnights are checked alone; the
 * other tests build a logger and then look at the folder while that logger is still open. Failures
 * are provoked with a file in the folder's place, a FIFO and a limit on file size.
 */
#include "log/consolelogger.h"

#include "testsupport.h"

#include <QDir>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Built without a time spec, so it counts as local time and its stamp reads 14:05:09 in whatever
// zone the test runs.
const QDateTime fixedNow(QDate(2019, 12, 3), QTime(14, 5, 9));
// What a new logger writes when it opens its file. The first two lines hold a single space as
// their text, which with the space after the bracket makes two. fullDiskAtStartIsReported relies
// on there being four lines.
const QByteArray startBlock = "[03.12.2019 14:05:09]  \r\n"
                              "[03.12.2019 14:05:09]  \r\n"
                              "[03.12.2019 14:05:09] ==========================\r\n"
                              "[03.12.2019 14:05:09] Program start.\r\n";

// The time is captured by value, so the clock stays valid after the caller's object is gone.
consoleLogger::Clock fixedClock(const QDateTime &when)
{
    return [when] { return when; };
}

// Opens the file a second time beside the logger's own handle, so it sees just what the logger has
// already flushed. A file that cannot be opened reads as empty and fails a comparison with any
// expected text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a one-byte file, cutting an existing one down to that. The folder must be there already: a
// failed open is passed over silently.
void touch(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

// Like touch(), but with an exact size, which the sums of the folder limit test depend on.
void fill(const QString &path, int bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, 'x'));
}
} // namespace

class tst_ConsoleLogger : public QObject
{
    Q_OBJECT

    const QString logPath = logsDirPath + consoleLogFileName;

private slots:
    void initTestCase()
    {
        // A zone away from UTC, so that UTC shown as local time would show.
        qputenv("TZ", "Europe/Berlin");
    }

    void init()
    {
        QDir(logsDirPath).removeRecursively();
        // pendingLinesWhileTheFileCannotOpen puts a regular file at this path. Had that test
        // stopped halfway, the file would remain, since the call above works on folders, and every
        // later logger would be unable to open.
        QFile::remove(QDir::currentPath() + QStringLiteral("/logs"));
    }

    void lineFormat()
    {
        QCOMPARE(consoleLogger::formatLine(fixedNow, QStringLiteral("-> J0702")),
                 QStringLiteral("[03.12.2019 14:05:09] -> J0702\r\n"));
        // The text goes in unchanged, markup characters and line breaks too.
        QCOMPARE(consoleLogger::formatLine(fixedNow, QStringLiteral("a<b\r")),
                 QStringLiteral("[03.12.2019 14:05:09] a<b\r\r\n"));
    }

    void startCreatesFolderAndWritesSeparators()
    {
        // Without this check a folder left from before would hide a logger that fails to create
        // it.
        QVERIFY(!QDir(logsDirPath).exists());
        consoleLogger logger(consoleLogFileName, fixedClock(fixedNow));
        QVERIFY(logger.isOpen());
        QCOMPARE(logger.filePath(), logPath);
        // The logger is still alive when the file is read next, so a flush in its destructor
        // cannot make this pass.
        logger.writeToLog(QStringLiteral("-> J0702"));
        // Flushed before writeToLog returns.
        QCOMPARE(readAll(logPath), startBlock + "[03.12.2019 14:05:09] -> J0702\r\n");
    }

    void twoStartsOfOneDayShareTheFile()
    {
        {
            // The inner scope ends the first logger before the second starts, as with two runs of
            // the program.
            consoleLogger first(consoleLogFileName, fixedClock(fixedNow));
            first.writeToLog(QStringLiteral("first run"));
        }
        // The second logger has to append and to write a start block of its own; truncating would
        // lose the first run's lines.
        consoleLogger second(consoleLogFileName, fixedClock(fixedNow));
        second.writeToLog(QStringLiteral("second run"));
        QCOMPARE(readAll(logPath), startBlock + "[03.12.2019 14:05:09] first run\r\n" + startBlock
                                       + "[03.12.2019 14:05:09] second run\r\n");
    }

    void midnights_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("midnights");
        const QDate d(2020, 3, 5);
        QTest::newRow("same day") << QDateTime(d, QTime(0, 0)) << QDateTime(d, QTime(23, 59)) << 0;
        // Two minutes apart, yet one midnight lies between: dates are counted, not spans of 24
        // hours.
        QTest::newRow("two minutes over midnight") << QDateTime(d, QTime(23, 59)) << QDateTime(d.addDays(1), QTime(0, 1)) << 1;
        // From 00:01 to 00:00 five days on is 4 days, 23 hours and 59 minutes. Dividing by 24
        // hours would give 4, while the dates differ by 5.
        QTest::newRow("five days less a minute") << QDateTime(d, QTime(0, 1)) << QDateTime(d.addDays(5), QTime(0, 0)) << 5;
        // 2020 is a leap year, so the dates entered are 28 and 29 February and 1 to 4 March: six
        // midnights.
        QTest::newRow("over the month end") << QDateTime(QDate(2020, 2, 27), QTime(12, 0)) << QDateTime(QDate(2020, 3, 4), QTime(8, 0)) << 6;
    }
    void midnights()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(int, midnights);
        QCOMPARE(consoleLogger::midnightsBetween(from, to), midnights);
    }

    void oldLogsRemovedAtStart_data()
    {
        // "Now" lies nowOffset days after today, when the test made its
        // files; the log is named after a day nameAge days before "now".
        QTest::addColumn<int>("nowOffset");
        QTest::addColumn<int>("nameAge");
        QTest::addColumn<bool>("removed");
        QTest::newRow("today") << 0 << 0 << false;
        QTest::newRow("five midnights") << 5 << 5 << false;
        // The limit lies between this row and the one before: a log stays through five midnights
        // and goes at the sixth.
        QTest::newRow("six midnights") << 6 << 6 << true;
        QTest::newRow("a month") << 31 << 31 << true;
        // Copied or restored files get new times: the name tells the day.
        QTest::newRow("new file, named six days ago") << 0 << 6 << true;
        QTest::newRow("week-old file, named today") << 7 << 0 << false;
    }
    void oldLogsRemovedAtStart()
    {
        QFETCH(int, nowOffset);
        QFETCH(int, nameAge);
        QFETCH(bool, removed);
        // Counted from the real date because touch() gives the files the real present time. With
        // offsets 6 and 6 the name carries today's date, while the logger believes it is six days
        // later.
        const QDateTime now(QDate::currentDate().addDays(nowOffset), QTime(12, 0));
        const QString day = now.date().addDays(-nameAge).toString(QStringLiteral("dd.MM.yyyy"));
        // Making the subfolder makes the logs folder too, which touch() needs.
        QVERIFY(QDir().mkpath(logsDirPath + QStringLiteral("sub")));
        const QString log = logsDirPath + QStringLiteral("consoleLog %1.log").arg(day);
        // The operator's files, and names that are not quite the program's,
        // stay whatever their age.
        const QStringList kept{
            logsDirPath + QStringLiteral("notes.txt"),
            logsDirPath + QStringLiteral("measurements-2026.csv"),
            logsDirPath + QStringLiteral(".keep"),
            logsDirPath + QStringLiteral("sub/consoleLog 01.01.2000.log"),
            logsDirPath + QStringLiteral("consoleLog 01.01.2000.log.bak"),
            logsDirPath + QStringLiteral("consoleLog 31.02.2000.log"),
            logsDirPath + QStringLiteral("old consoleLog 01.01.2000.log"),
        };
        // The kept names test the edges of the pattern: text before or after it, a day that does
        // not exist, and a matching name one folder down, which the clean-up must not enter.
        for (const QString &path : kept + QStringList{log})
            touch(path);

        // The clean-up runs in the constructor. This name has no date in it, so the logger's own
        // file cannot be the one under test, even in the rows where that is named after the day of
        // "now".
        consoleLogger logger(QStringLiteral("consoleLog today.log"), fixedClock(now));

        QCOMPARE(QFile::exists(log), !removed);
        for (const QString &path : kept)
            QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(logger.isOpen());
    }

    void logFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("day");
        QTest::newRow("the program's") << "consoleLog 03.12.2019.log" << QDate(2019, 12, 3);
        // The digits fit the pattern but give no day, so the answer is an invalid QDate, as for a
        // foreign file.
        QTest::newRow("no such day") << "consoleLog 30.02.2019.log" << QDate();
        // fileNameFor pads the day to two digits, so a name without the padding is not one of the
        // program's.
        QTest::newRow("single digits") << "consoleLog 3.12.2019.log" << QDate();
        QTest::newRow("other extension") << "consoleLog 03.12.2019.txt" << QDate();
        QTest::newRow("other file") << "notes.txt" << QDate();
    }
    void logFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QDate, day);
        QCOMPARE(consoleLogger::dayOfLogFile(name), day);
        // The two functions must be each other's inverse. An invalid day has no name to go back
        // to.
        if (day.isValid())
            QCOMPARE(consoleLogger::fileNameFor(day), name);
    }

    void stampsOfTheProgramClockAreLocalTime()
    {
        // The program's own clock gives UTC; the file shows local time.
        const QDateTime utc(QDate(2019, 12, 3), QTime(14, 5, 9, 500), Qt::UTC);
        QDateTime now = utc;
        // The clock reads the variable by reference, so the test moves time on by assigning to it.
        consoleLogger logger(consoleLogFileName, [&now] { return now; });
        logger.writeToLog(QStringLiteral("first"));
        now = now.addMSecs(600); // the next second
        logger.writeToLog(QStringLiteral("second"));
        const QByteArray log = readAll(logPath);
        // The expected text comes from Qt's own conversion, so the check follows whatever zone is
        // in force.
        const auto local = [](const QDateTime &t) {
            return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toLatin1();
        };
        QVERIFY(log.endsWith("[" + local(utc) + "] first\r\n[" + local(now) + "] second\r\n"));
        // 09.500 plus 600 ms is 10.100, so the stamps must differ; if they were equal, a stamp
        // that got stuck would go unnoticed.
        QVERIFY(local(utc) != local(now));
    }

    void pendingLinesWhileTheFileCannotOpen()
    {
        // A regular file where the folder belongs makes the log unopenable.
        touch(QDir::currentPath() + QStringLiteral("/logs"));
        consoleLogger logger(consoleLogFileName, fixedClock(fixedNow));
        QVERIFY(!logger.isOpen());

        // The constructor has already tried and failed by now, so the single signal counted below
        // comes from the explicit open().
        QSignalSpy errors(&logger, &consoleLogger::errorOccuredSignal);
        QVERIFY(errors.isValid());
        QVERIFY(!logger.open());
        QCOMPARE(errors.count(), 1);
        QVERIFY(!errors.first().first().toString().isEmpty());

        for (int i = 1; i <= 15; ++i)
            logger.writeToLog(QStringLiteral("line %1").arg(i));
        const QStringList pending = logger.pendingLines();
        QCOMPARE(pending.size(), 10);
        // The lines are held with their stamp, so they show when they were logged and not when the
        // file opened.
        QCOMPARE(pending.first(), QStringLiteral("[03.12.2019 14:05:09] line 6\r\n"));
        QCOMPARE(pending.last(), QStringLiteral("[03.12.2019 14:05:09] line 15\r\n"));

        // Once the file can be opened the held lines follow the start marks.
        QVERIFY(QFile::remove(QDir::currentPath() + QStringLiteral("/logs")));
        QVERIFY(logger.open());
        // Still one: neither the fifteen held lines nor the open that worked gave a signal.
        QCOMPARE(errors.count(), 1);
        QVERIFY(logger.pendingLines().isEmpty());
        QByteArray expected = startBlock;
        for (int i = 6; i <= 15; ++i)
            expected += "[03.12.2019 14:05:09] line " + QByteArray::number(i) + "\r\n";
        QCOMPARE(readAll(logPath), expected);
    }

    // A run past midnight goes on in the new day's file, and the clean-up
    // runs then: a file that was five midnights old at the start is six
    // the next day.
    void newDayStartsANewFile()
    {
        QDateTime now(QDate(2019, 12, 3), QTime(23, 59, 59));
        // From 28 November to 3 December are five midnights, so the file outlives the start; on 4
        // December it is six and goes.
        const QString fiveDaysOld = logsDirPath + QStringLiteral("consoleLog 28.11.2019.log");
        QVERIFY(QDir().mkpath(logsDirPath));
        touch(fiveDaysOld);
        consoleLogger logger(consoleLogger::fileNameFor(now.date()), [&now] { return now; });
        logger.writeToLog(QStringLiteral("before midnight"));
        QVERIFY(QFile::exists(fiveDaysOld));

        now = QDateTime(QDate(2019, 12, 4), QTime(0, 0, 1));
        // The change of file happens inside this call, when the clock shows another date than that
        // of the open file.
        logger.writeToLog(QStringLiteral("after midnight"));
        const QString first = logsDirPath + QStringLiteral("consoleLog 03.12.2019.log");
        const QString second = logsDirPath + QStringLiteral("consoleLog 04.12.2019.log");
        QCOMPARE(logger.filePath(), second);
        QVERIFY(readAll(first).endsWith("[03.12.2019 23:59:59] before midnight\r\n"));
        // A continued run is marked with the name of the file before it in place of "Program
        // start.", so a reader can follow it back.
        QCOMPARE(readAll(second), QByteArray("[04.12.2019 00:00:01]  \r\n"
                                             "[04.12.2019 00:00:01]  \r\n"
                                             "[04.12.2019 00:00:01] ==========================\r\n"
                                             "[04.12.2019 00:00:01] Continued from consoleLog 03.12.2019.log.\r\n"
                                             "[04.12.2019 00:00:01] after midnight\r\n"));
        QVERIFY(!QFile::exists(fiveDaysOld));

        // The next line stays in the day's file.
        now = now.addSecs(3600);
        logger.writeToLog(QStringLiteral("an hour later"));
        QVERIFY(readAll(second).endsWith("[04.12.2019 01:00:01] an hour later\r\n"));
    }

    // The folder's limit removes the oldest of the program's own files
    // until the rest fits; the day's file and the operator's files stay.
    void folderSizeLimitRemovesOldestLogsFirst()
    {
        QVERIFY(QDir().mkpath(logsDirPath));
        const QString oldest = logsDirPath + QStringLiteral("consoleLog 01.12.2019.log");
        const QString older = logsDirPath + QStringLiteral("consoleLog 02.12.2019.log");
        const QString notes = logsDirPath + QStringLiteral("notes.txt");
        fill(oldest, 300);
        fill(older, 300);
        // Far larger than the limit set below. If it were counted, both old logs would have to go
        // at once.
        fill(notes, 10000);
        consoleLogger logger(consoleLogger::fileNameFor(fixedNow.date()), fixedClock(fixedNow));
        const qint64 today = QFileInfo(logger.filePath()).size();
        QVERIFY(today > 0 && today < 400);
        // One byte less than the three logs together. Removing the oldest frees 300 bytes, which
        // is enough, so the next one stays. The limit takes effect within this call.
        logger.setFolderSizeLimit(today + 600 - 1);
        QVERIFY(!QFile::exists(oldest));
        QVERIFY(QFile::exists(older));
        QVERIFY(QFile::exists(notes));

        // Growing past the limit, the next oldest goes too; the day's file
        // itself never.
        for (int i = 0; i < 40; ++i)
            logger.writeToLog(QStringLiteral("line %1").arg(i));
        // Beside the older log there was room for 299 more bytes, and ten lines of 30 bytes
        // already pass that. By the end the day's file is over the limit by itself and still
        // stays.
        QVERIFY(!QFile::exists(older));
        QVERIFY(QFile::exists(logger.filePath()));
        QVERIFY(QFile::exists(notes));
    }

    // A full disk: the failure is said once, with the file and the system's
    // reason; the file keeps ending on a whole line; when lines can be
    // written again the gap is marked.
    void fullDiskMarksTheGap()
    {
        consoleLogger logger(consoleLogger::fileNameFor(fixedNow.date()), fixedClock(fixedNow));
        QSignalSpy errors(&logger, &consoleLogger::errorOccuredSignal);
        logger.writeToLog(QStringLiteral("before"));
        const QByteArray before = readAll(logger.filePath());
        {
            // Ten bytes fit but a line such as "lost 1" takes 30, so a write can break off
            // partway. The file must still equal its former content, without a torn line at the
            // end.
            TestSupport::FileSizeLimit full(before.size() + 10);
            QVERIFY(full.isActive());
            for (int i = 1; i <= 3; ++i)
                logger.writeToLog(QStringLiteral("lost %1").arg(i));
        }
        // Three lines failed in a row, but a signal for each would flood the console.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QStringLiteral("Cannot write %1: %2").arg(logger.filePath(), qt_error_string(EFBIG)));
        QCOMPARE(readAll(logger.filePath()), before);
        QCOMPARE(logger.lostLines(), 3);

        // The first write that works again puts the count of lost lines ahead of its own line and
        // sets the counter back to zero.
        logger.writeToLog(QStringLiteral("back"));
        QCOMPARE(readAll(logger.filePath()), before + "[03.12.2019 14:05:09] 3 lines could not be written\r\n"
                                                      "[03.12.2019 14:05:09] back\r\n");
        QCOMPARE(logger.lostLines(), 0);
        QCOMPARE(errors.count(), 1);
    }

    // Started on a full disk: said as soon as someone listens.
    void fullDiskAtStartIsReported()
    {
        // Held by pointer so that it can be built under the limit and used after the limit has
        // ended.
        std::unique_ptr<consoleLogger> logger;
        {
            TestSupport::FileSizeLimit full(0);
            QVERIFY(full.isActive());
            logger = std::make_unique<consoleLogger>(consoleLogger::fileNameFor(fixedNow.date()), fixedClock(fixedNow));
        }
        // Nobody can be connected while the constructor runs, so the failure has to be kept until
        // open() is called.
        QSignalSpy errors(logger.get(), &consoleLogger::errorOccuredSignal);
        QVERIFY(logger->open());
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.first().first().toString().endsWith(qt_error_string(EFBIG)));
        // The four lines of the start block, none of which could be written.
        QCOMPARE(logger->lostLines(), 4);
    }

    // A FIFO under the log's name is refused at once instead of holding the
    // program up in open().
    void fifoIsNoLogFile()
    {
        QVERIFY(QDir().mkpath(logsDirPath));
        QCOMPARE(::mkfifo(QFile::encodeName(logPath).constData(), 0600), 0);
        // Opening a FIFO for writing waits for a reader, and there is none: getting past this line
        // is already part of the check.
        consoleLogger logger(consoleLogFileName, fixedClock(fixedNow));
        QVERIFY(!logger.isOpen());
        QSignalSpy errors(&logger, &consoleLogger::errorOccuredSignal);
        QVERIFY(!logger.open());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QStringLiteral("Cannot write %1: Not a regular file (a FIFO)").arg(logPath));
    }
};

QTEST_GUILESS_MAIN(tst_ConsoleLogger)
#include "tst_consolelogger.moc"
