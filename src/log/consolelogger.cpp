#include "log/consolelogger.h"

#include "app/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// A literal, not a QString: the program's log file name is made during
// static initialisation, before other files' objects may exist.
constexpr char dayFormat[] = "dd.MM.yyyy";
} // namespace

consoleLogger::consoleLogger(QString fileName, QObject *parent)
    : consoleLogger(std::move(fileName), Clock(), parent)
{
}

consoleLogger::consoleLogger(QString fileName, Clock clock, QObject *parent)
    : QObject(parent)
    , dirPath(logsDirPath)
    , fileName(std::move(fileName))
    , clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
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
        writeLine(stampedLine(text));
    // Lines that came while the file could not be opened follow in order.
    while (!pending.isEmpty())
        writeLine(pending.takeFirst());
    file.flush();
    return true;
}

void consoleLogger::writeToLog(QString str)
{
    const QString line = stampedLine(str);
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

QString consoleLogger::stampedLine(const QString &text)
{
    return QLatin1Char('[') + stamp.text(clock()) + QStringLiteral("] ") + text + QStringLiteral("\r\n");
}

void consoleLogger::writeLine(const QString &line)
{
    file.write(line.toLocal8Bit());
}

void consoleLogger::removeOldLogs()
{
    const QDateTime now = clock();
    const QStringList names = QDir(dirPath).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // Judged by the day in the name: a copy or a restore from a backup
        // gives a file new times, and other files here are not ours.
        const QDate day = dayOfLogFile(name);
        if (day.isValid() && midnightsBetween(QDateTime(day, QTime(0, 0)), now) > maxAgeDays)
            QFile::remove(dirPath + name); // a file that stays is no fault
    }
}

QString consoleLogger::formatLine(const QDateTime &when, const QString &text)
{
    return QLatin1Char('[') + when.toString(dateTimeFormat) + QStringLiteral("] ") + text
           + QStringLiteral("\r\n");
}

QString consoleLogger::fileNameFor(const QDate &day)
{
    return QStringLiteral("consoleLog ") + day.toString(QLatin1String(dayFormat)) + QStringLiteral(".log");
}

QDate consoleLogger::dayOfLogFile(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^consoleLog (\\d\\d\\.\\d\\d\\.\\d{4})\\.log$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? QDate::fromString(match.captured(1), QLatin1String(dayFormat)) : QDate();
}

int consoleLogger::midnightsBetween(const QDateTime &from, const QDateTime &to)
{
    return static_cast<int>(from.toLocalTime().date().daysTo(to.toLocalTime().date()));
}
