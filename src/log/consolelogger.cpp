#include "log/consolelogger.h"

#include "files/filewrite.h"
#include "files/userfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {
// A literal, not a QString: the program's log file name is made during
// static initialisation, before other files' objects may exist.
constexpr char dayFormat[] = "dd.MM.yyyy";
} // namespace

// Paths follow the working directory at start-up, not the executable's folder.
const QString logsDirPath = QDir::currentPath() + QStringLiteral("/logs/");
const QString consoleLogFileName = consoleLogger::fileNameFor(QDate::currentDate());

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
    fileDay = dayOfLogFile(this->fileName);
    if (fileDay.isValid())
        nextDayStartMs = QDateTime(fileDay.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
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
    if (file.isOpen()) {
        if (!unreported.isEmpty())
            report(std::exchange(unreported, QString()));
        return true;
    }
    return openWith(QStringLiteral("Program start."));
}

bool consoleLogger::openWith(const QString &startText)
{
    QDir().mkpath(dirPath);
    // Only a regular file, opened without blocking (a FIFO of that name
    // would hold the program up), for appending; binary, so the CR LF of
    // each entry is written as it stands.
    QString reason;
    file.setFileName(filePath());
    if (UserFile::openForAppending(file, &reason) != UserFile::Outcome::Opened) {
        unreported.clear();
        emit errorOccuredSignal(FileWrite::failureText(filePath(), reason));
        return false;
    }
    const QDateTime now = clock();
    // Runs of the same day share the file; mark where this one starts.
    const QStringList separators{QStringLiteral(" "), QStringLiteral(" "), QString(26, QLatin1Char('=')), startText};
    for (const QString &text : separators)
        writeLine(now, stampedLine(now, text));
    // Lines that came while the file could not be opened follow in order.
    while (!pending.isEmpty())
        writeLine(now, pending.takeFirst());
    return true;
}

void consoleLogger::writeToLog(QString str)
{
    const QDateTime now = clock();
    if (fileDay.isValid() && now.toMSecsSinceEpoch() >= nextDayStartMs)
        followDay(now);
    const QString line = stampedLine(now, str);
    if (!file.isOpen()) {
        while (pending.size() >= pendingLimit)
            pending.removeFirst();
        pending.append(line);
        return;
    }
    writeLine(now, line);
}

QString consoleLogger::stampedLine(const QDateTime &when, const QString &text)
{
    return QLatin1Char('[') + stamp.text(when) + QStringLiteral("] ") + text + QStringLiteral("\r\n");
}

QString consoleLogger::gapText(int lines)
{
    return QStringLiteral("%1 lines could not be written").arg(lines);
}

void consoleLogger::writeLine(const QDateTime &when, const QString &line)
{
    QByteArray bytes;
    if (lost > 0)
        bytes = stampedLine(when, gapText(lost)).toLocal8Bit();
    bytes += line.toLocal8Bit();
    QString reason;
    qint64 written = 0;
    if (FileWrite::writeAll(file, bytes, &reason, &written)) {
        lost = 0;
        failing = false;
        writtenSinceLimitCheck += bytes.size();
        if (sizeLimit > 0 && writtenSinceLimitCheck >= sizeLimit / 20)
            limitFolderSize();
        return;
    }
    // What the disk took of the line goes again, so that the file ends on
    // a whole line; the gap is marked once lines can be written again.
    if (written > 0)
        file.resize(file.size() - written);
    ++lost;
    if (!failing) {
        failing = true;
        // Reported once per gap; the report's own log line counts as lost.
        report(FileWrite::failureText(filePath(), reason));
    }
}

void consoleLogger::report(const QString &text)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&consoleLogger::errorOccuredSignal)))
        emit errorOccuredSignal(text);
    else
        unreported = text;
}

void consoleLogger::followDay(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    if (today <= fileDay)
        return;
    startDay(today);
}

void consoleLogger::startDay(const QDate &day)
{
    const QString previous = fileName;
    file.close();
    fileDay = day;
    nextDayStartMs = QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    fileName = fileNameFor(day);
    removeOldLogs();
    limitFolderSize();
    openWith(QStringLiteral("Continued from %1.").arg(previous));
}

void consoleLogger::setFolderSizeLimit(qint64 bytes)
{
    sizeLimit = std::max<qint64>(0, bytes);
    limitFolderSize();
}

void consoleLogger::limitFolderSize()
{
    writtenSinceLimitCheck = 0;
    if (sizeLimit <= 0)
        return;
    struct LogFile
    {
        QDate day;
        QString name;
        qint64 size;
    };
    QList<LogFile> older;
    qint64 total = 0;
    const QFileInfoList entries = QDir(dirPath).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // Only the program's own files count and go, never the one written.
        const QDate day = dayOfLogFile(entry.fileName());
        if (!day.isValid())
            continue;
        total += entry.size();
        if (entry.fileName() != fileName)
            older << LogFile{day, entry.fileName(), entry.size()};
    }
    std::sort(older.begin(), older.end(), [](const LogFile &a, const LogFile &b) { return a.day < b.day; });
    for (const LogFile &old : qAsConst(older)) {
        if (total <= sizeLimit)
            break;
        if (QFile::remove(dirPath + old.name))
            total -= old.size;
    }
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
