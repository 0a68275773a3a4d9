#pragma once

#include "safety/alarmlist.h"

#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

// Every alarm the supervisor keeps, newest first: time, text and state
// ("active", "acknowledged", "gone, not acknowledged", "gone"), with an
// "Acknowledge" button.
class AlarmListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AlarmListDialog(QWidget *parent = nullptr);

    void showAlarms(const AlarmList &alarms);
    QTreeWidget *table() const { return tree; }

    static QString stateText(const AlarmList::Alarm &alarm);

signals:
    void acknowledgeClicked();

private:
    QPointer<QTreeWidget> tree;
};
