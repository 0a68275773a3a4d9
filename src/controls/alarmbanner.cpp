/*
 * Builds the banner's label and two buttons and turns an alarm list into one line of text.
 * showAlarms sets both the text and whether the banner is visible, and keeps no reference to the
 * list, so it has to be called again when the list changes. Button clicks are only passed on as
 * signals.
 */
#include "controls/alarmbanner.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AlarmBanner::AlarmBanner(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("alarmBanner"));
    // The selectors match the object name set above, so the name and the sheet have to change
    // together.
    setStyleSheet(QStringLiteral("#alarmBanner { background: rgb(140, 0, 0); border: 1px solid rgb(230, 0, 0);"
                                 " border-radius: 5px; }"
                                 "#alarmBanner QLabel { color: #fff; }"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("alarmBannerLabel"));
    label->setWordWrap(true);
    acknowledgeButton = new QPushButton(tr("Acknowledge"), this);
    acknowledgeButton->setObjectName(QStringLiteral("alarmAcknowledgeButton"));
    listButton = new QPushButton(tr("Alarms..."), this);
    listButton->setObjectName(QStringLiteral("alarmListButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(acknowledgeButton);
    buttons->addWidget(listButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(label);
    layout->addLayout(buttons);
    connect(acknowledgeButton, &QPushButton::clicked, this, &AlarmBanner::acknowledgeClicked);
    connect(listButton, &QPushButton::clicked, this, &AlarmBanner::listClicked);
    setAccessibleName(tr("Alarm"));
    hide();
}

QString AlarmBanner::timeText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("HH:mm:ss"));
}

void AlarmBanner::showAlarms(const AlarmList &alarms)
{
    const std::optional<AlarmList::Alarm> newest = alarms.newestCounting();
    if (!newest) {
        label->clear();
        hide();
        return;
    }
    // Both values go into one arg call, so a "%1" inside an alarm's own text is not taken for a
    // placeholder.
    QString text = tr("ALARM %1: %2").arg(timeText(newest->time), newest->text);
    if (!newest->active)
        text += tr(" (gone, not acknowledged)");
    // The alarm named above is taken off: a count of 3 adds "; 2 more", a count of 1 adds nothing.
    const int more = alarms.count() - 1;
    if (more > 0)
        text += more == 1 ? tr("; 1 more") : tr("; %1 more").arg(more);
    label->setText(text);
    label->setAccessibleName(text);
    show();
}

QString AlarmBanner::text() const
{
    return label->text();
}
