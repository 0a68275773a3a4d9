/*
 * Lays out the row and keeps it a mirror of the recording control. Clicks and ticks go to the
 * control, whose changed signal leads back to showState, and that sets all three widgets anew from
 * the control. No state of the recording is stored here, so one started from another view shows as
 * well.
 */
#include "trends/recordingbar.h"

#include "trends/recordingcontrol.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

RecordingBar::RecordingBar(RecordingControl *recording, QWidget *parent)
    : QWidget(parent)
    , control(recording)
{
    setObjectName(QStringLiteral("recordingBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    rawColumnsBox = new QCheckBox(tr("Raw values too"), this);
    rawColumnsBox->setObjectName(QStringLiteral("rawColumnsBox"));
    rawColumnsBox->setToolTip(tr("Record each register's raw value as well, as four hexadecimal digits"));
    row->addWidget(rawColumnsBox);
    recordButton = new QPushButton(this);
    recordButton->setObjectName(QStringLiteral("recordButton"));
    row->addWidget(recordButton);
    recordingLabel = new QLabel(this);
    recordingLabel->setObjectName(QStringLiteral("recordingLabel"));
    recordingLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long file name is cut at the window's edge rather than widening it.
    recordingLabel->setMinimumWidth(0);
    recordingLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(recordingLabel, 1);

    if (control) {
        // With the control as context the connection ends when it is destroyed, so the lambda
        // never meets a cleared pointer.
        connect(recordButton, &QPushButton::clicked, control, [this] { control->toggle(window()); });
        connect(rawColumnsBox, &QCheckBox::toggled, control, &RecordingControl::setRawColumns);
        connect(control, &RecordingControl::changed, this, &RecordingBar::showState);
    }
    // The button has no text until this call, and without a control no other follows.
    showState();
}

void RecordingBar::showState()
{
    const bool recording = control && control->isRecording();
    recordButton->setText(control ? control->actionText() : tr("Record to CSV…"));
    recordButton->setEnabled(control && control->recorder());
    {
        // Setting the tick would otherwise emit toggled and send the value back to the control in
        // the middle of a refresh.
        const QSignalBlocker quiet(rawColumnsBox);
        rawColumnsBox->setChecked(control && control->rawColumns());
    }
    // The choice is handed over when a recording starts; a later tick would not reach the running
    // one.
    rawColumnsBox->setEnabled(!recording);
    recordingLabel->setText(control ? control->stateText() : tr("Not recording"));
}
