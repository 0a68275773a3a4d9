/*
 * Turns the signals of a PassMonitor into lines of a CSV file. start() opens the file, but rows
 * wait until descriptionLoaded() has fixed the columns, the unit and the header. From then on
 * writeRow() and writeOutage() build lines for writeLine(), which ends the recording when a write
 * fails. The flags recording, headerWritten and valuesLast decide whether a signal gives a line at
 * all; openFile() clears the last two, so that the first line of a new file is its header.
 */
#include "recording/csvrecorder.h"

#include "files/filewrite.h"
#include "files/userfile.h"
#include "recording/passmonitor.h"
#include "config/device.h"
#include "session/devicesession.h"

#include <QDir>
#include <QFileInfo>

CsvRecorder::CsvRecorder(DeviceSession *session, QObject *parent)
    : QObject(parent)
    , session(session)
    , monitor(new PassMonitor(session, this))
{
    connect(monitor, &PassMonitor::passCompleted, this, &CsvRecorder::writeRow);
    connect(monitor, &PassMonitor::outage, this, &CsvRecorder::writeOutage);
    // The monitor connected its own handler to this signal when it was constructed above, and Qt
    // calls slots in the order of connection: the old readings are gone before the new header is
    // written.
    connect(session, &DeviceSession::descriptionLoaded, this, &CsvRecorder::descriptionLoaded);
}

CsvRecorder::~CsvRecorder()
{
    stop();
}

bool CsvRecorder::start(const QString &path, const Options &startOptions, QString *errorText)
{
    stop();
    options = startOptions;
    firstPath = QFileInfo(path).absoluteFilePath();
    // openFile() numbers names from paths.size() + 1, so the list has to be empty for the
    // requested name itself to be tried first.
    paths.clear();
    rows = 0;
    error.clear();
    if (!openFile(firstPath, errorText))
        return false;
    recording = true;
    emit recordingChanged(true);
    // A description loaded earlier sends no signal now, so its header is written here; otherwise
    // the file waits for descriptionLoaded().
    if (session && session->isConfigLoaded())
        descriptionLoaded();
    return true;
}

void CsvRecorder::stop()
{
    if (!recording)
        return;
    recording = false;
    file.close();
    emit recordingChanged(false);
}

bool CsvRecorder::isRecording() const
{
    return recording;
}

QString CsvRecorder::filePath() const
{
    return paths.isEmpty() ? QString() : paths.constLast();
}

QStringList CsvRecorder::files() const
{
    return paths;
}

qint64 CsvRecorder::rowsWritten() const
{
    return rows;
}

QString CsvRecorder::errorString() const
{
    return error;
}

bool CsvRecorder::openFile(const QString &path, QString *errorText)
{
    file.close();
    headerWritten = false;
    valuesLast = false;
    const auto fail = [&](const QString &where, const QString &reason) {
        error = FileWrite::failureText(where, reason);
        if (errorText)
            *errorText = error;
        return false;
    };
    // Never into anything but a regular file, and never over an existing
    // one: a file of that name (another run's, another program's) stays as
    // it is, and the recording takes the next free name beside it.
    const UserFile::Kind kind = UserFile::kindOf(path);
    if (kind != UserFile::Kind::Missing && kind != UserFile::Kind::Regular)
        return fail(path, UserFile::notRegularText(kind));
    QString used = path;
    QString reason;
    // The first file starts at n = 1 and tries path as given. The second starts at 2: with
    // "run-2.csv" taken it becomes "run-3.csv". Only a name that exists leads to the next number;
    // another failure ends the search.
    for (int n = paths.size() + 1;; ++n) {
        if (n > 1)
            used = CsvFormat::numberedPath(firstPath, n);
        file.setFileName(used);
        const UserFile::Outcome outcome = UserFile::createNew(file, &reason);
        if (outcome == UserFile::Outcome::Opened)
            break;
        if (outcome != UserFile::Outcome::Exists || n >= maxNumberedFiles)
            return fail(used, reason);
    }
    // The byte order mark goes first, at once: a disk that takes no bytes
    // fails the start, not the first row.
    if (!FileWrite::writeAll(file, CsvFormat::byteOrderMark, &reason)) {
        file.close();
        QFile::remove(used); // made just now, and empty
        return fail(used, reason);
    }
    paths << used;
    // Files after the first differ from path in the normal course, so only the first one reports a
    // taken name.
    if (used != path && paths.size() == 1)
        emit nameTaken(path, used);
    emit fileStarted(used);
    return true;
}

void CsvRecorder::setAlarmSource(AlarmSource source)
{
    alarmSource = std::move(source);
}

QString CsvRecorder::nameTakenText(const QString &requested, const QString &used)
{
    return tr("\"%1\" exists already: recording to \"%2\"")
        .arg(QDir::toNativeSeparators(requested), QDir::toNativeSeparators(used));
}

void CsvRecorder::descriptionLoaded()
{
    if (!recording || !session)
        return;
    const device_t &device = session->description();
    const QString symbol = CsvFormat::fileTemperatureSymbol(
        options.temperatureSymbol.isEmpty() ? session->temperatureSymbol() : options.temperatureSymbol);
    const QList<CsvFormat::Column> loaded = CsvFormat::columns(device, symbol, options.rawColumns);
    const bool alarms = device.safety.present && alarmSource;
    // The header text stands for the whole layout: the same text continues the file, a different
    // one opens the next.
    const QString loadedHeader = CsvFormat::headerLine(loaded, alarms);
    // The same model again (a reconnection): its rows go on in this file.
    if (headerWritten && loadedHeader == header)
        return;
    if (headerWritten) {
        QString reason;
        if (!openFile(firstPath, &reason)) {
            stop();
            emit failed(reason);
            return;
        }
    }
    // Set together with the header and kept until the next one, so that rows match it even if the
    // panel's unit or the alarm source changes meanwhile.
    columns = loaded;
    alarmColumn = alarms;
    header = loadedHeader;
    temperatureSymbol = symbol;
    writeHeader();
}

void CsvRecorder::writeHeader()
{
    if (writeLine(header))
        headerWritten = true;
}

void CsvRecorder::writeRow(const QDateTime &time)
{
    // Passes completed before the header is written are dropped, not kept for later.
    if (!recording || !headerWritten || !session)
        return;
    QStringList fields{CsvFormat::localTimestamp(time)};
    const TemperatureScale scale = Units::scaleOf(temperatureSymbol);
    // last() gives null for a register not read since the description was loaded; a field is added
    // all the same, so the values stay under their titles.
    for (const CsvFormat::Column &column : qAsConst(columns))
        fields << CsvFormat::valueField(column, monitor->last(column.code), scale);
    if (alarmColumn)
        fields << CsvFormat::alarmsField(alarmSource ? alarmSource() : QStringList());
    if (!writeLine(CsvFormat::line(fields)))
        return;
    valuesLast = true;
    ++rows;
    emit rowWritten(rows);
}

void CsvRecorder::writeOutage(const QDateTime &time)
{
    // The monitor repeats outage() while the link is down. valuesLast lets through only the first
    // one after a row of values.
    if (!recording || !headerWritten || !valuesLast)
        return;
    QStringList fields{CsvFormat::localTimestamp(time)};
    // Keeps the row as wide as the header: six columns and the alarms give the time and seven
    // empty fields.
    for (int i = 0; i < columns.size() + (alarmColumn ? 1 : 0); ++i)
        fields << QString();
    if (!writeLine(CsvFormat::line(fields)))
        return;
    valuesLast = false;
    emit outageWritten();
}

bool CsvRecorder::writeLine(const QString &text)
{
    // One write per line, unbuffered: what a killed program leaves behind
    // ends in a whole row.
    QString reason;
    qint64 written = 0;
    if (FileWrite::writeAll(file, text.toUtf8(), &reason, &written))
        return true;
    // A full disk took part of the row: the file goes back to ending on a
    // whole one.
    if (written > 0)
        file.resize(file.size() - written);
    // Set before stop(), because receivers of recordingChanged(false) may already ask for
    // errorString(). When failed() is emitted, isRecording() is false.
    error = FileWrite::failureText(filePath(), reason);
    stop();
    emit failed(error);
    return false;
}
