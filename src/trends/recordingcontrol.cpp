/*
 * Starts and stops one CSV recorder and puts its state into words for the views. Four of the
 * recorder's signals are passed on as changed, upon which a view asks for the texts again. The
 * raw-columns choice is kept here between recordings and goes into the options when toggle starts
 * one. Without a recorder toggle does nothing and the texts are those of an idle control.
 */
#include "trends/recordingcontrol.h"

#include "recording/csvrecorder.h"
#include "trends/savefilechooser.h"

#include <QDir>
#include <QMessageBox>

// A chooser made here is this object's child and goes with it; one passed in is used without being
// adopted.
RecordingControl::RecordingControl(CsvRecorder *recorder, SaveFileChooser *files, QObject *parent)
    : QObject(parent)
    , csvRecorder(recorder)
    , chooser(files ? files : new SaveFileChooser(this))
{
    if (recorder) {
        connect(recorder, &CsvRecorder::recordingChanged, this, &RecordingControl::changed);
        connect(recorder, &CsvRecorder::rowWritten, this, &RecordingControl::changed);
        connect(recorder, &CsvRecorder::fileStarted, this, &RecordingControl::changed);
        connect(recorder, &CsvRecorder::failed, this, &RecordingControl::changed);
    }
}

CsvRecorder *RecordingControl::recorder() const
{
    return csvRecorder;
}

SaveFileChooser *RecordingControl::files() const
{
    return chooser;
}

bool RecordingControl::isRecording() const
{
    return csvRecorder && csvRecorder->isRecording();
}

bool RecordingControl::rawColumns() const
{
    return raw;
}

void RecordingControl::setRawColumns(bool rawToo)
{
    // An unchanged value sends no signal, so a view that sets its box in answer to changed cannot
    // start a loop.
    if (rawToo == raw)
        return;
    raw = rawToo;
    emit changed();
}

void RecordingControl::toggle(QWidget *dialogParent)
{
    if (!csvRecorder)
        return;
    if (csvRecorder->isRecording()) {
        csvRecorder->stop();
        return;
    }
    const QString file =
        chooser->choose(dialogParent, tr("Record to CSV"), tr("CSV files (*.csv)"), QStringLiteral("lumatic-"),
                        QStringLiteral(".csv"), false); // an existing file is never overwritten: the recording takes the next free name
    // Without a name nothing has been started yet, so leaving here keeps the recorder as it was.
    if (file.isEmpty())
        return;
    // Temperatures in the unit the panel shows them in.
    CsvRecorder::Options options;
    options.rawColumns = raw;
    QString error;
    if (!csvRecorder->start(file, options, &error))
        QMessageBox::warning(dialogParent, tr("Recording not started"), error);
}

QString RecordingControl::actionText() const
{
    return isRecording() ? tr("Stop recording") : tr("Record to CSV…");
}

QString RecordingControl::stateText() const
{
    // tr puts the count in for %n, choosing the plural form where a translation has one, and arg
    // then fills in the path.
    if (isRecording())
        return tr("Recording to %1: %n row(s)", nullptr, int(csvRecorder->rowsWritten()))
            .arg(QDir::toNativeSeparators(csvRecorder->filePath()));
    // Asked before the file path: when both are set, the error is shown rather than a recording
    // that seems to have ended normally.
    if (csvRecorder && !csvRecorder->errorString().isEmpty())
        return tr("Recording stopped: %1").arg(csvRecorder->errorString());
    if (csvRecorder && !csvRecorder->filePath().isEmpty())
        return tr("Recorded %n row(s) to %1", nullptr, int(csvRecorder->rowsWritten()))
            .arg(QDir::toNativeSeparators(csvRecorder->filePath()));
    return tr("Not recording");
}
