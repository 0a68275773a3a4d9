// The main window's view of the station's safety supervisor: the alarm
// banner with the newest alarm and its "Acknowledge" button, the list of
// alarms, the laser button held while the laser permit waits (its tool tip
// says for what and how long), "ramping to ..." on the panel, and a desktop
// notification for an alarm raised while the window is not active.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "controls/alarmbanner.h"
#include "controls/alarmlistdialog.h"
#include "controls/desktopnotifier.h"
#include "controls/parametercontroller.h"
#include "product/product.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"
#include "station/station.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>

#include <cmath>

void MainWindow::watchSafety()
{
    supervisor = station->supervisor();
    if (!supervisor)
        return;
    laserButtonTip = ui->laserButton->toolTip();

    // Right above the laser and TEC buttons, in the right-hand column; it
    // takes no room while no alarm counts.
    alarmBanner = new AlarmBanner(ui->centralWidget);
    ui->gridLayout->addWidget(alarmBanner, 6, 1, 1, 3, Qt::AlignBottom);
    connect(alarmBanner, &AlarmBanner::acknowledgeClicked, supervisor, &SafetySupervisor::acknowledgeAll);
    connect(alarmBanner, &AlarmBanner::listClicked, this, &MainWindow::showAlarmList);

    // In the View menu only while the description has a <Safety> element:
    // the menu of a model without one stays as it is.
    alarmsAction = new QAction(tr("Alarms..."), this);
    alarmsAction->setObjectName(QStringLiteral("actionAlarms"));
    connect(alarmsAction, &QAction::triggered, this, &MainWindow::showAlarmList);
    const auto offerAlarms = [this](bool active) {
        if (active)
            ui->menuView->addAction(alarmsAction);
        else
            ui->menuView->removeAction(alarmsAction);
    };
    offerAlarms(supervisor->isActive());

    notifier = new DesktopNotifier(windowIcon(), this);

    connect(supervisor, &SafetySupervisor::alarmChanged, this, &MainWindow::alarmChanged);
    connect(supervisor, &SafetySupervisor::permitChanged, this, &MainWindow::showLaserPermit);
    connect(supervisor, &SafetySupervisor::activeChanged, this, [this, offerAlarms](bool active) {
        offerAlarms(active);
        showLaserPermit();
    });
    // A refused click leaves the button as the board has it.
    connect(supervisor, &SafetySupervisor::laserRefused, this,
            [this] { ui->laserButton->setChecked(session->outputs()->isLaserOn()); });
    connect(session->outputs(), &OutputSwitches::laserStateRead, this, &MainWindow::showLaserPermit);
    connect(supervisor, &SafetySupervisor::rampStarted, this,
            [this](const QString &param, double, double target) { showRamp(param, target); });
    connect(supervisor, &SafetySupervisor::rampEnded, this,
            [this](const QString &param, double, bool) { endRamp(param); });
    showAlarms();
    showLaserPermit();
}

void MainWindow::showAlarms()
{
    alarmBanner->showAlarms(supervisor->alarms());
    if (alarmListDialog)
        alarmListDialog->showAlarms(supervisor->alarms());
}

void MainWindow::alarmChanged(const AlarmList::Alarm &alarm, AlarmList::Change change)
{
    showAlarms();
    // Someone who is not looking at the window learns of it all the same.
    if (change == AlarmList::Change::Raised && !isActiveWindow()) {
        const QString model = session->modelName();
        notifier->notify(model.isEmpty() ? tr("%1: alarm").arg(appDisplayName) : tr("%1: alarm").arg(model),
                         alarm.text);
    }
}

void MainWindow::showAlarmList()
{
    if (!alarmListDialog) {
        alarmListDialog = new AlarmListDialog(this);
        connect(alarmListDialog, &AlarmListDialog::acknowledgeClicked, supervisor, &SafetySupervisor::acknowledgeAll);
    }
    alarmListDialog->showAlarms(supervisor->alarms());
    alarmListDialog->show();
    alarmListDialog->raise();
}

void MainWindow::showLaserPermit()
{
    // Only switching on waits: a laser that runs can always be switched off.
    const SafetySupervisor::Permit permit = supervisor->laserPermit();
    const bool waits = supervisor->isActive() && !permit.allowed && !session->outputs()->isLaserOn();
    ui->laserButton->setEnabled(!waits);
    if (!waits) {
        ui->laserButton->setToolTip(laserButtonTip);
        return;
    }
    const QString howLong = permit.waitMs >= 0
        ? tr("about %1 s more").arg(qint64(std::ceil(double(permit.waitMs) / 1000.0)))
        : tr("as long as that lasts");
    ui->laserButton->setToolTip(tr("The laser can be switched on once the permit allows it. It waits for: %1 "
                                   "(%2).")
                                    .arg(permit.reason, howLong));
}

void MainWindow::showRamp(const QString &param, double target)
{
    for (ParameterController *controller : panelWidgets.controllers()) {
        if (controller && controller->parameterName() == param)
            controller->showRamp(target);
    }
}

void MainWindow::endRamp(const QString &param)
{
    for (ParameterController *controller : panelWidgets.controllers()) {
        if (controller && controller->parameterName() == param)
            controller->clearRamp();
    }
}
