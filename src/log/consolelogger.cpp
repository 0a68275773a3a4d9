#include "log/consolelogger.h"

#include "app/globals.h"

#include <QDir>
#include <QFileInfo>

consoleLogger::consoleLogger(QString fileName, QObject *parent)
    : consoleLogger(std::move(fileName), Clock(), parent)
{
}

consoleLogger::consoleLogger(QString fileName, Clock clock, QObject *parent)
    : QObject(parent)
    , dirPath(logsDirPath)
    , fileName(std::move(fileName))
    , clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    file.setFileName(filePath());
    removeOldLogs();
    open();
}

consoleLogger::~consoleLogger()
{
    file.close();
}

QString consoleLogger::filePath() const
{
    return dirPath + fileName;
}

bool consoleLogger::isOpen() const
{
    return file.isOpen();
}

QStringList consoleLogger::pendingLines() const
{
    return pending;
}

bool consoleLogger::open()
{
    if (file.isOpen())
        return true;
    QDir().mkpath(dirPath);
    // Binary append: the CR LF of each entry is written as it stands.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        emit errorOccuredSignal(file.errorString());
        return false;
    }
    // Runs of the same day share the file; mark where this one starts.
    const QStringList separators{QStringLiteral(" "), QStringLiteral(" "),
                                 QString(26, QLatin1Char('=')), QStringLiteral("Program start.")};
    for (const QString &text : separators)
        writeLine(formatLine(clock(), text));
    // Lines that came while the file could not be opened follow in order.
    while (!pending.isEmpty())
        writeLine(pending.takeFirst());
    file.flush();
    return true;
}

void consoleLogger::writeToLog(QString str)
{
    const QString line = formatLine(clock(), str);
    if (!file.isOpen()) {
        while (pending.size() >= pendingLimit)
            pending.removeFirst();
        pending.append(line);
        return;
    }
    while (!pending.isEmpty())
        writeLine(pending.takeFirst());
    writeLine(line);
    file.flush();
}

void consoleLogger::writeLine(const QString &line)
{
    file.write(line.toLocal8Bit());
}

void consoleLogger::removeOldLogs()
{
    const QDateTime now = clock();
    const QFileInfoList files = QDir(dirPath).entryInfoList(QDir::Files | QDir::NoDotAndDotDot,
                                                            QDir::Time);
    for (const QFileInfo &info : files) {
        if (midnightsBetween(fileTimeStamp(info), now) > maxAgeDays)
            QFile::remove(info.absoluteFilePath()); // a file that stays is no fault
    }
}

QString consoleLogger::formatLine(const QDateTime &when, const QString &text)
{
    return QLatin1Char('[') + when.toString(dateTimeFormat) + QStringLiteral("] ") + text
           + QStringLiteral("\r\n");
}

QDateTime consoleLogger::fileTimeStamp(const QFileInfo &info)
{
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

int consoleLogger::midnightsBetween(const QDateTime &from, const QDateTime &to)
{
    return static_cast<int>(from.toLocalTime().date().daysTo(to.toLocalTime().date()));
}
