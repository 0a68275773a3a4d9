#pragma once

#include "safety/alarmlist.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;

// The window's alarm banner: the newest alarm that counts (active or not
// acknowledged) with its time and how many more count, an "Acknowledge"
// button and one that opens the list. Hidden while no alarm counts.
class AlarmBanner : public QFrame
{
    Q_OBJECT
public:
    explicit AlarmBanner(QWidget *parent = nullptr);

    // Shows what the list holds now.
    void showAlarms(const AlarmList &alarms);
    QString text() const;

    // "18:20:16": how the banner and the list write an alarm's time.
    static QString timeText(qint64 msSinceEpoch);

signals:
    void acknowledgeClicked();
    void listClicked();

private:
    QPointer<QLabel> label;
    QPointer<QPushButton> acknowledgeButton;
    QPointer<QPushButton> listButton;
};
