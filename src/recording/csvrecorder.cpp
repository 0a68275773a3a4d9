#include "recording/csvrecorder.h"

#include "config/command.h"
#include "recording/passmonitor.h"
#include "session/devicesession.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The symbol the panel shows the description's temperatures in.
QString shownTemperatureSymbol(const device_t &device)
{
    for (const Command *command : device.commands) {
        if (command && command->isTemperature())
            return command->getTempSymbol();
    }
    return QString();
}
} // namespace

CsvRecorder::CsvRecorder(DeviceSession *session, QObject *parent)
    : QObject(parent)
    , session(session)
    , monitor(new PassMonitor(session, this))
{
    connect(monitor, &PassMonitor::passCompleted, this, &CsvRecorder::writeRow);
    connect(monitor, &PassMonitor::outage, this, &CsvRecorder::writeOutage);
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
    paths.clear();
    rows = 0;
    error.clear();
    if (!openFile(firstPath, errorText))
        return false;
    recording = true;
    emit recordingChanged(true);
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
    file.setFileName(path);
    headerWritten = false;
    valuesLast = false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        if (errorText)
            *errorText = error;
        return false;
    }
    paths << path;
    emit fileStarted(path);
    return true;
}

void CsvRecorder::descriptionLoaded()
{
    if (!recording || !session)
        return;
    const device_t &device = session->description();
    const QString symbol = CsvFormat::fileTemperatureSymbol(
        options.temperatureSymbol.isEmpty() ? shownTemperatureSymbol(device) : options.temperatureSymbol);
    const QList<CsvFormat::Column> loaded = CsvFormat::columns(device, symbol, options.rawColumns);
    const QString loadedHeader = CsvFormat::headerLine(loaded);
    // The same model again (a reconnection): its rows go on in this file.
    if (headerWritten && loadedHeader == header)
        return;
    if (headerWritten) {
        QString next;
        for (int n = paths.size() + 1; next.isEmpty() || QFileInfo::exists(next); ++n)
            next = CsvFormat::numberedPath(firstPath, n);
        QString reason;
        if (!openFile(next, &reason)) {
            stop();
            emit failed(reason);
            return;
        }
    }
    columns = loaded;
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
    if (!recording || !headerWritten || !session)
        return;
    QStringList fields{CsvFormat::localTimestamp(time)};
    for (const CsvFormat::Column &column : qAsConst(columns)) {
        Command *command = session->command(column.code);
        if (column.raw)
            fields << (command && command->hasValue() ? CsvFormat::rawHex(quint16(command->getRawValue())) : QString());
        else
            fields << CsvFormat::number(CsvFormat::valueIn(command, temperatureSymbol));
    }
    if (!writeLine(CsvFormat::line(fields)))
        return;
    valuesLast = true;
    ++rows;
    emit rowWritten(rows);
}

void CsvRecorder::writeOutage(const QDateTime &time)
{
    if (!recording || !headerWritten || !valuesLast)
        return;
    QStringList fields{CsvFormat::localTimestamp(time)};
    for (int i = 0; i < columns.size(); ++i)
        fields << QString();
    if (!writeLine(CsvFormat::line(fields)))
        return;
    valuesLast = false;
    emit outageWritten();
}

bool CsvRecorder::writeLine(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (file.pos() == 0)
        bytes.prepend(CsvFormat::byteOrderMark);
    // One write and a flush per line: what a killed program leaves behind
    // ends in a whole row.
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    error = tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    stop();
    emit failed(error);
    return false;
}
