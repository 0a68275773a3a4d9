#pragma once

#include "recording/csvformat.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class DeviceSession;
class PassMonitor;

struct CsvRecordingOptions
{
    // Also each register's raw value, after the values in real units.
    bool rawColumns = false;
    // "C" or "F"; empty: as the panel shows temperatures.
    QString temperatureSymbol;
};

// Records a device session's readings to a CSV file, one row per polling
// pass, without any window (the panel's "Record to CSV…", the
// command interface and a run without a window use the same recorder).
//
//     CsvRecorder recorder(session);
//     QString error;
//     if (!recorder.start("run.csv", {}, &error)) ...   // error: why not
//     ...
//     recorder.stop();
//
// The file (CsvFormat):
//  - a header naming every column with its unit: "Time", then every register
//    of the loaded description in code order ("0503 TEC temperature measured
//    (°C)"), then, with Options::rawColumns, each register's raw value
//    ("0503 raw", written 0x09C5);
//  - one row per polling pass completed without an outage (PassMonitor): the
//    local time of the pass's newest reading with its UTC offset, then the
//    last reading of every register in real units; registers polled less
//    often than every pass repeat their last value, one never read yet is
//    left empty;
//  - an outage (time-out, link fault, closed port) ends in a row with the
//    time and every other field empty: one per outage, where the rows stop;
//  - temperatures in the unit of Options::temperatureSymbol, or the one the
//    panel shows them in when the file's header is written; it stays the
//    unit of that file;
//  - for a model whose description has a <Safety> element, a last column
//    "Alarms": the alarms that count (active or not acknowledged) when the
//    row is written, joined with "; " (setAlarmSource); a model without one
//    gets no such column, its files stay as they were;
//  - written and flushed a row at a time: a killed program loses at most the
//    row being written.
// A description of another model loaded while recording (other columns)
// continues in a new file next to the first: "run.csv", "run-2.csv",
// "run-3.csv", …, skipping names already taken. No file that exists is
// ever opened, so nothing of another run is overwritten. The same model loaded again
// (a reconnection) goes on in the same file. Started before a description is
// loaded, the file gets its header when one is.
class CsvRecorder : public QObject
{
    Q_OBJECT
public:
    using Options = CsvRecordingOptions;

    explicit CsvRecorder(DeviceSession *session, QObject *parent = nullptr);
    ~CsvRecorder() override;

    // Creates the file and records into it from the next pass on; a
    // recording in progress is stopped first. An existing file is never
    // opened: the recording takes the next free numbered name beside it
    // ("run-2.csv", nameTaken()). False, with the reason in errorText and
    // errorString(), when the file cannot be created or takes no bytes (a
    // full disk), or the name is no regular file (a FIFO, a device).
    bool start(const QString &path, const Options &options = Options(), QString *errorText = nullptr);
    // Closes the file; rows written stay.
    void stop();

    bool isRecording() const;
    // The file being written (absolute); after stop() the last one.
    QString filePath() const;
    // Every file of the recording, the first one first.
    QStringList files() const;
    // Rows of values written since start(), in all its files (headers and
    // outage rows not counted).
    qint64 rowsWritten() const;
    // Why the last start() failed or the recording stopped by itself.
    QString errorString() const;

    // Where the alarms of the "Alarms" column come from (the safety
    // supervisor's texts of the alarms that count); without one the column
    // is not written.
    using AlarmSource = std::function<QStringList()>;
    void setAlarmSource(AlarmSource source);

    // "\"run.csv\" exists already: recording to \"run-2.csv\""
    static QString nameTakenText(const QString &requested, const QString &used);
    // Numbered names tried before giving up.
    static constexpr int maxNumberedFiles = 10000;

signals:
    void recordingChanged(bool recording);
    // A file of the recording was created: the first, or the next one for
    // a new model.
    void fileStarted(const QString &path);
    void rowWritten(qint64 rowsWritten);
    // start() found the name taken and records to the next free one.
    void nameTaken(const QString &requested, const QString &used);
    void outageWritten();
    // Writing failed (a full disk, a vanished folder): the recording has
    // stopped; the file ends on its last whole row.
    void failed(const QString &errorText);

private:
    bool openFile(const QString &path, QString *errorText);
    void descriptionLoaded();
    void writeHeader();
    void writeRow(const QDateTime &time);
    void writeOutage(const QDateTime &time);
    bool writeLine(const QString &text);

    QPointer<DeviceSession> session;
    PassMonitor *monitor = nullptr;
    QFile file;
    Options options;
    QString firstPath;
    QStringList paths;
    QList<CsvFormat::Column> columns;
    AlarmSource alarmSource;
    bool alarmColumn = false;
    QString header;
    QString temperatureSymbol;
    bool recording = false;
    bool headerWritten = false;
    // The last line written is a row of values: an outage gets its row.
    bool valuesLast = false;
    qint64 rows = 0;
    QString error;
};
