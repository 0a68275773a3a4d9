#pragma once

#include "log/logtimestamp.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The console log's folder ("logs/" in the working directory at start) and
// the name of the file the run starts with ("consoleLog dd.MM.yyyy.log").
extern const QString logsDirPath;
extern const QString consoleLogFileName;

// Mirrors the console into logs/consoleLog <date>.log under the working
// directory, and removes its own log files older than five days.
//
// A run that goes on past midnight starts the new day's file then (a service
// runs for weeks), and the clean-up runs again. A size limit for the folder
// (setFolderSizeLimit) removes the oldest of the program's own log files
// first; the file being written stays.
//
// A line the file does not take (a full disk) is reported once through
// errorOccuredSignal with the file and the system's reason; what was cut
// off is taken back out, so the file never ends in half a line. When lines
// can be written again, a line "N lines could not be written" marks the gap.
class consoleLogger : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Removes old files from the logs folder, then opens the day's file.
    explicit consoleLogger(QString fileName, QObject *parent = nullptr);
    // The same with another source of "now", for the clean-up and the time
    // stamps. A clock that gives local time has its stamps formatted as
    // given; the program's own clock gives UTC, which needs no look-up of
    // the local zone per line.
    consoleLogger(QString fileName, Clock clock, QObject *parent = nullptr);
    ~consoleLogger() override;

    // Opens the file for appending unless it is open already, writes the
    // start separators and any lines held back meanwhile. A failure is
    // reported through errorOccuredSignal; the owner calls this once more
    // after connecting, since a failure during construction reaches no one
    // (a failure to write that came before any receiver is reported then).
    bool open();
    bool isOpen() const;
    QString filePath() const;
    // Lines waiting for the file to open, oldest first.
    QStringList pendingLines() const;

    // Deletes the program's log files ("consoleLog dd.MM.yyyy.log") whose
    // date is more than maxAgeDays midnights ago. Other files of the folder
    // are the operator's and stay.
    void removeOldLogs();

    // The program's log files in the folder together may hold at most this
    // many bytes; 0 for no limit. Applied at once, at midnight and as the
    // file grows.
    void setFolderSizeLimit(qint64 bytes);
    qint64 folderSizeLimit() const { return sizeLimit; }
    // Lines that could not be written since the last one that could.
    int lostLines() const { return lost; }

    // "[dd.MM.yyyy HH:mm:ss] text\r\n"
    static QString formatLine(const QDateTime &when, const QString &text);
    // "consoleLog dd.MM.yyyy.log", the log file of a start day.
    static QString fileNameFor(const QDate &day);
    // The day in a log file's name; invalid for any other name.
    static QDate dayOfLogFile(const QString &fileName);
    // Number of midnights passed from one local time to a later one.
    static int midnightsBetween(const QDateTime &from, const QDateTime &to);

    static constexpr int maxAgeDays = 5;
    static constexpr int pendingLimit = 10;
    // The gap in a log: "N lines could not be written".
    static QString gapText(int lines);

signals:
    void errorOccuredSignal(QString);

public slots:
    void writeToLog(QString str);

private:
    QString stampedLine(const QDateTime &when, const QString &text);
    bool openWith(const QString &startText);
    void writeLine(const QDateTime &when, const QString &line);
    void report(const QString &text);
    void followDay(const QDateTime &now);
    void startDay(const QDate &day);
    void limitFolderSize();

    QString dirPath;
    QString fileName;
    QFile file;
    QStringList pending;
    Clock clock;
    LogTimeStamp stamp;
    // The day of the file written (from its name); none for another name.
    QDate fileDay;
    // When the next day's file begins (ms since the epoch).
    qint64 nextDayStartMs = 0;
    qint64 sizeLimit = 0;
    qint64 writtenSinceLimitCheck = 0;
    int lost = 0;
    bool failing = false;
    // A report that came before anyone listened.
    QString unreported;
};
