#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class CsvRecorder;
class QWidget;
class SaveFileChooser;

// The operator's one control of the CSV recording, behind both File →
// "Record to CSV…" and the Trends view's row: it starts a recording (asking
// for the file, with the raw values too when chosen) or stops it, and says
// how it stands. The recording itself is the station's recorder, which the
// instrument interface drives too: started by either, it shows here.
class RecordingControl : public QObject
{
    Q_OBJECT
public:
    // files: the chooser shared with the view's exports; null: one of its own.
    RecordingControl(CsvRecorder *recorder, SaveFileChooser *files = nullptr, QObject *parent = nullptr);

    CsvRecorder *recorder() const;
    SaveFileChooser *files() const;
    bool isRecording() const;
    // Each register's raw value too, in the next recording; fixed while one
    // runs.
    bool rawColumns() const;
    void setRawColumns(bool raw);

    // Stops the recording, or starts one in a file asked for (an existing
    // file is never overwritten: the recording takes the next free name); a
    // start that fails is told in a message box over dialogParent.
    void toggle(QWidget *dialogParent);

    // "Record to CSV…" or "Stop recording": the menu entry's and the
    // button's text.
    QString actionText() const;
    // "Not recording", "Recording to <file>: <n> row(s)", "Recorded <n>
    // row(s) to <file>", or why the recording stopped.
    QString stateText() const;

signals:
    // The recording or the raw-values choice changed, or a row was written.
    void changed();

private:
    QPointer<CsvRecorder> csvRecorder;
    SaveFileChooser *chooser = nullptr;
    bool raw = false;
};
