#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QFileInfo;

// Mirrors the console into logs/consoleLog <start date>.log under the working
// directory at start-up, and removes log files older than five days.
class consoleLogger : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Removes old files from the logs folder, then opens the day's file.
    explicit consoleLogger(QString fileName, QObject *parent = nullptr);
    // The same with another source of "now", for the clean-up and the time
    // stamps.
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

    // Deletes every regular, non-hidden file of the logs folder that is more
    // than maxAgeDays midnights old.
    void removeOldLogs();

    // "[dd.MM.yyyy HH:mm:ss] text\r\n"
    static QString formatLine(const QDateTime &when, const QString &text);
    // When the file came into being: its birth time, or its last
    // modification where the file system keeps no birth time.
    static QDateTime fileTimeStamp(const QFileInfo &info);
    // Number of midnights passed from one local time to a later one.
    static int midnightsBetween(const QDateTime &from, const QDateTime &to);

    static constexpr int maxAgeDays = 5;
    static constexpr int pendingLimit = 10;

signals:
    void errorOccuredSignal(QString);

public slots:
    void writeToLog(QString str);

private:
    void writeLine(const QString &line);

    QString dirPath;
    QString fileName;
    QFile file;
    QStringList pending;
    Clock clock;
};
