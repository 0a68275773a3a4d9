/*
 * Shows the alarm list as a table that showAlarms builds anew on each call. The rows hold copied
 * texts, so they stay as they are until the next call. A click on Acknowledge is only passed on as
 * a signal.
 */
#include "controls/alarmlistdialog.h"

#include "controls/alarmbanner.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

AlarmListDialog::AlarmListDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("alarmListDialog"));
    setWindowTitle(tr("Alarms"));
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("alarmTable"));
    tree->setRootIsDecorated(false);
    tree->setHeaderLabels({tr("Time"), tr("Alarm"), tr("State")});
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // ActionRole neither accepts nor rejects, so the dialog stays open after this button; Close
    // rejects, which hides it.
    QPushButton *acknowledge = buttons->addButton(tr("Acknowledge"), QDialogButtonBox::ActionRole);
    acknowledge->setObjectName(QStringLiteral("alarmListAcknowledgeButton"));
    connect(acknowledge, &QPushButton::clicked, this, &AlarmListDialog::acknowledgeClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    resize(520, 300);
}

QString AlarmListDialog::stateText(const AlarmList::Alarm &alarm)
{
    switch (alarm.state()) {
    case AlarmList::State::Active:
        return tr("active");
    case AlarmList::State::Acknowledged:
        return tr("acknowledged");
    // A cleared alarm has two texts, chosen below: with acknowledged false it reads "gone, not
    // acknowledged".
    case AlarmList::State::Cleared:
        break;
    }
    return alarm.acknowledged ? tr("gone") : tr("gone, not acknowledged");
}

void AlarmListDialog::showAlarms(const AlarmList &alarms)
{
    tree->clear();
    const QList<AlarmList::Alarm> &list = alarms.alarms();
    // Walked from the end, so the last entry of the list becomes the top row.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        auto *item = new QTreeWidgetItem(tree, {AlarmBanner::timeText(it->time), it->text, stateText(*it)});
        if (it->counts())
            item->setForeground(2, QColor(230, 0, 0));
    }
    // Measured once the rows are in, since these widths follow the contents; column 1 stretches
    // over the rest.
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(2);
}
