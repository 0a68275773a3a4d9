#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class RecordingControl;

// The Trends view's row for the CSV recording: "Raw values too", the
// record button and the state of the recording, all of the one
// RecordingControl that the File menu uses too.
class RecordingBar : public QWidget
{
    Q_OBJECT
public:
    // Without a control the button is disabled.
    explicit RecordingBar(RecordingControl *control, QWidget *parent = nullptr);

private:
    void showState();

    QPointer<RecordingControl> control;
    QCheckBox *rawColumnsBox = nullptr;
    QPushButton *recordButton = nullptr;
    QLabel *recordingLabel = nullptr;
};
