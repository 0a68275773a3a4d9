// Connection flow as the operator sees it: the connect button, the port and
// link state, the choice of the model, and the panel enabled or disabled.
// The flow itself runs in the device session.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "controls/theme.h"
#include "controls/bitslayout.h"
#include "controls/parametercontroller.h"
#include "dialogs/selectdevicedialog.h"
#include "link/portlist.h"
#include "session/devicesession.h"
#include "session/portlifecycle.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QCheckBox>

void MainWindow::loadCommonConfig(QList<availableDev_t> &deviceList)
{
    session->loadCommonConfig();
    deviceList = session->models();
}

void MainWindow::loadConfigProgramFinished(bool ok)
{
    session->loadConfigProgramFinished(ok);
}

void MainWindow::comPortConnectButton_slot()
{
    if (!session->port()->isOpen())
        session->setPortState(true);
    else if (!isExitCancelled())
        session->setPortState(false);
    // The click has already toggled the button; it shows the port's state.
    ui->comPortConnectButton->setChecked(!session->isPortOpen());
}

void MainWindow::showPortChange(bool open)
{
    if (open) {
        // The rate the port runs at: a stored rate that cannot be meant gave
        // way to the default.
        ui->comPortConnectButton->setText(
            QStringLiteral("%1   %2bps").arg(appSettings->getComPort()).arg(session->port()->baudRate()));
        if (!ui->statusBar->currentMessage().isEmpty())
            ui->statusBar->clearMessage();
        // A port that opened is offered again in the Port menu.
        const QStringList recent = PortList::withRecent(appSettings->getRecentPorts(), appSettings->getComPort());
        if (recent != appSettings->getRecentPorts())
            appSettings->setRecentPorts(recent);
    } else {
        ui->comPortConnectButton->setText(tr("Disconnected"));
    }
    ui->comPortConnectButton->setAccessibleDescription(ui->comPortConnectButton->text().simplified());
    ui->consoleStartStopButton->setEnabled(open);
    // Checked exactly while autosend is on (off here), so that the next
    // click asks for what the button's text offers.
    ui->consoleStartStopButton->setChecked(session->isAutosendEnabled());
}

void MainWindow::getPortNewState(bool state)
{
    ui->comPortConnectButton->setChecked(!state);
    ui->actionKeep_checkboxes->setEnabled(state);
    ui->actionLoad_settings->setEnabled(state);
    for (QAction *action : qAsConst(recentFileActions)) {
        if (action)
            action->setEnabled(state);
    }
    if (!session->isConfigLoaded() || state)
        ui->actionSave_settings->setEnabled(state);
}

void MainWindow::startDeviceIdent()
{
    session->startDeviceIdent();
}

void MainWindow::showResumedDevice()
{
    ui->devNameLabel->setText(device.name);
    ui->devSelectButton->setVisible(true);
    ui->devAboutButton->setVisible(true);
}

void MainWindow::loadConfigFinished(bool ok)
{
    session->loadConfigFinished(ok);
}

void MainWindow::comPortTimeout()
{
    session->comPortTimeout();
}

void MainWindow::comPortError(QString msg)
{
    session->comPortError(msg);
}

void MainWindow::showPortError(const QString &message)
{
    ui->statusBar->showMessage(QStringLiteral("[ERROR]: ") + message, Theme::statusMessageMs);
}

void MainWindow::loadDeviceConfig(ushort id)
{
    session->loadDeviceConfig(id);
}

void MainWindow::reselectDevice()
{
    session->reselectDevice();
}

void MainWindow::showModelChoice(const QStringList &names, int index)
{
    selectDeviceDialog->setText(tr("Select device:"));
    selectDeviceDialog->setTitle(tr("Select device dialog"));
    selectDeviceDialog->setList(names, index);
    selectDeviceDialog->open();
}

void MainWindow::selectedDeviceSlot(QString name)
{
    if (session->selectModel(name))
        ui->devSelectButton->setVisible(true);
}

void MainWindow::setControlsEnabled(bool enable)
{
    for (ParameterController *controller : panelWidgets.controllers()) {
        if (controller)
            controller->setEnableState(enable);
    }
    for (int option = 0; option < panelWidgets.checkBoxCount(); ++option)
        panelWidgets.checkBox(option)->setEnabled(enable);
    if (device.hasTecButton)
        ui->tecButton->setVisible(enable);
    if (device.hasLaserButton)
        ui->laserButton->setVisible(enable);
    for (QAction *action : ui->menuLimits->actions())
        action->setEnabled(enable);
    for (QAction *action : ui->menuCalibrate->actions())
        action->setEnabled(enable);
}

void MainWindow::setLinkState(bool state)
{
    if (!bitsLayout)
        return;
    const int id = bitsLayout->getElementId(QLatin1String(Theme::linkLedName));
    if (id < 0)
        return;
    // Every reply lands here; the strip restyles the label only on a change.
    bitsLayout->setElementColor(id, state ? QColor(Theme::linkOnColor) : Theme::ledOffColor());
    if (state != linkShownActive) {
        linkShownActive = state;
        showStatesUnknown(!state);
    }
}
