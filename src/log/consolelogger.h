#pragma once

#include "log/logtimestamp.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Mirrors the console into logs/consoleLog <start date>.log under the working
// directory at start-up, and removes its own log files older than five days.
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
    // after connecting, since a failure during construction reaches no one.
    bool open();
    bool isOpen() const;
    QString filePath() const;
    // Lines waiting for the file to open, oldest first.
    QStringList pendingLines() const;

    // Deletes the program's log files ("consoleLog dd.MM.yyyy.log") whose
    // date is more than maxAgeDays midnights ago. Other files of the folder
    // are the operator's and stay.
    void removeOldLogs();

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

signals:
    void errorOccuredSignal(QString);

public slots:
    void writeToLog(QString str);

private:
    QString stampedLine(const QString &text);
    void writeLine(const QString &line);

    QString dirPath;
    QString fileName;
    QFile file;
    QStringList pending;
    Clock clock;
    LogTimeStamp stamp;
};
