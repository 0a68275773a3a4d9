// Connection flow: opening the port, identifying the board, loading its
// description and recovering when it stops answering.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "app/globals.h"
#include "config/command.h"
#include "config/xmlreader.h"
#include "controls/parametercontroller.h"
#include "dialogs/selectdevicedialog.h"
#include "link/comport.h"
#include "protocol/protocol.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>

#include <algorithm>
#include <cerrno>

namespace {
constexpr int statusMessageMs = 5000;
} // namespace

void MainWindow::loadCommonConfig(QList<availableDev_t> &deviceList)
{
    reader->parseCommonConfig(commonConfigPath, deviceList, baudList);
}

void MainWindow::loadConfigProgramFinished(bool ok)
{
    writeToConsole(ok ? tr("Program config is loaded success!") : tr("Can't load program config."));
}

void MainWindow::comPortConnectButton_slot()
{
    if (!comPort->isOpen())
        comPort->setPortState(true);
    else if (!isExitCancelled())
        comPort->setPortState(false);
    // The click has already toggled the button; it shows the port's state.
    ui->comPortConnectButton->setChecked(!portOpen);
}

void MainWindow::getPortNewState(bool state)
{
    if (state != portOpen) {
        const QString port = appSettings->getComPort();
        if (state) {
            writeToConsole(port + tr(" is open!\n"));
            ui->comPortConnectButton->setText(
                QStringLiteral("%1   %2bps").arg(port).arg(appSettings->getComBaudrate()));
            startDeviceIdent();
            if (!ui->statusBar->currentMessage().isEmpty())
                ui->statusBar->clearMessage();
        } else {
            writeToConsole(port + tr(" is close!\n"));
            ui->comPortConnectButton->setText(tr("Disconnected"));
            currentDeviceId = 0;
            appSettings->setLastSelectedDeviceId(0);
            setControlsEnabled(false);
            setLinkState(false);
            configLoaded = false;
            identificationPending = false;
            device.laserOn = false;
            device.tecOn = false;
            saveCheckboxesPending = false;
        }
        ui->consoleStartStopButton->setEnabled(state);
        // Checked exactly while autosend is on (off here), so that the next
        // click asks for what the button's text offers.
        ui->consoleStartStopButton->setChecked(autosendEnabled);
    }

    portOpen = state;
    ui->comPortConnectButton->setChecked(!state);
    ui->actionKeep_checkboxes->setEnabled(state);
    ui->actionLoad_settings->setEnabled(state);
    for (QAction *action : qAsConst(recentFileActions)) {
        if (action)
            action->setEnabled(state);
    }
    if (!configLoaded || state)
        ui->actionSave_settings->setEnabled(state);
}

void MainWindow::startDeviceIdent()
{
    currentDeviceId = 0;
    comSetDataTransfer(false);
    pollAll = true;
    identificationPending = comPort->isOpen();
    sendDataToPort(Protocol::identificationRequest());
}

void MainWindow::deviceIdReceived(quint16 id)
{
    identificationPending = false;
    if (id == Protocol::anonymousDeviceId) {
        // The board does not tell its model. A model the operator chose by
        // hand for this connection, still loaded after a time-out, is taken
        // as the answer; otherwise the operator is asked.
        if (currentDeviceId == 0 && configLoaded && device.id != 0
            && appSettings->getLastSelectedDeviceId() == device.id) {
            currentDeviceId = device.id;
        }
        if (currentDeviceId != 0) {
            resumeDevice();
            return;
        }
        const bool listed = std::any_of(deviceList.cbegin(), deviceList.cend(),
                                        [this](const availableDev_t &entry) { return entry.id == currentDeviceId; });
        if (!listed) {
            writeToConsole(tr("Please, select deivce model."));
            reselectDevice();
        }
        return;
    }

    // A repeated answer while running (a typed J0702, or 0702 among the
    // polled registers) counts as the same board: no reload. Resuming needs
    // the loaded description to be that model's (the operator may have
    // picked another one by hand since).
    const bool sameAsRunning = currentDeviceId == id;
    currentDeviceId = id;
    if (configLoaded && device.id == id && (id == previousDeviceId || sameAsRunning)) {
        resumeDevice();
        return;
    }
    // The old description goes away here; until the new one is loaded there
    // is nothing to resume to.
    configLoaded = false;
    clearDeviceControls();
    loadDeviceConfig(id);
}

void MainWindow::resumeDevice()
{
    setControlsEnabled(true);
    ui->devNameLabel->setText(device.name);
    ui->devSelectButton->setVisible(true);
    ui->devAboutButton->setVisible(true);
    previousDeviceId = currentDeviceId;
}

void MainWindow::loadConfigFinished(bool ok)
{
    if (!ok) {
        writeToConsoleError(tr("CONFIG: The device hasn't found!"));
        return;
    }
    configLoaded = true;
    currentDeviceId = device.id;
    buildControls();
    writeToConsole(tr("CONFIG: Config is loaded successful!"));
    for (Command *command : qAsConst(device.commands)) {
        if (command)
            command->pollOnNextTurn();
    }
    setControlsEnabled(true);
    restoreCheckboxesPending = true;
    if (checkboxesFileExists())
        getNewCheckboxesValues();
}

void MainWindow::comPortTimeout()
{
    // Repeated time-outs while identifying keep the model that was running,
    // so that it resumes whenever the board answers again.
    if (currentDeviceId != 0)
        previousDeviceId = currentDeviceId;
    currentDeviceId = 0;
    setLinkState(false);
    setControlsEnabled(false);
    startDeviceIdent();
    writeToConsoleError(tr("The device didn't response. Com-port timeout: ")
                        + QString::number(ComPort::replyTimeout.count()) + tr("ms"));
}

void MainWindow::comPortError(QString msg)
{
    if (currentDeviceId != 0)
        previousDeviceId = currentDeviceId;
    currentDeviceId = 0;
    setLinkState(false);
    setControlsEnabled(false);
    // With the port still open (a failed write) the board is asked again;
    // a closed port drops the request.
    QTimer::singleShot(int(appSettings->getComCommandsDelay()), this, &MainWindow::startDeviceIdent);
    writeToConsoleError(QStringLiteral("COM [ERROR]: ") + msg);
    ui->statusBar->showMessage(QStringLiteral("[ERROR]: ") + msg, statusMessageMs);
#ifdef Q_OS_LINUX
    // Opening refused by the system: serial devices belong to the dialout group.
    if (!comPort->isOpen() && msg == qt_error_string(EACCES))
        writeToConsole(tr("Hint: to use serial ports, add your user to the \"dialout\" group "
                          "(sudo usermod -aG dialout $USER), then log out and in again."));
#endif
}

void MainWindow::loadDeviceConfig(ushort id)
{
    reader->parseDeviceConfig(commonConfigPath, device, id);
}

void MainWindow::reselectDevice()
{
    QStringList names;
    int index = -1;
    for (int i = 0; i < deviceList.size(); ++i) {
        names << deviceList.at(i).name;
        if (deviceList.at(i).id == currentDeviceId)
            index = i;
    }
    selectDeviceDialog->setText(tr("Select device:"));
    selectDeviceDialog->setTitle(tr("Select device dialog"));
    selectDeviceDialog->setList(names, index);
    selectDeviceDialog->open();
}

void MainWindow::selectedDeviceSlot(QString name)
{
    configLoaded = false;
    const auto entry = std::find_if(deviceList.cbegin(), deviceList.cend(), [&name](const availableDev_t &e) {
        return e.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (entry == deviceList.cend())
        return;
    // Requests of the previous model still queued go before the load: the
    // load queues the first read of the new model, and dropping that one
    // would leave polling on with nothing to continue it.
    comPort->clearQueue();
    clearDeviceControls();
    currentDeviceId = entry->id;
    appSettings->setLastSelectedDeviceId(currentDeviceId);
    loadDeviceConfig(currentDeviceId);
    ui->devSelectButton->setVisible(true);
}

void MainWindow::setControlsEnabled(bool enable)
{
    for (ParameterController *controller : qAsConst(device.paramControls)) {
        if (controller)
            controller->setEnableState(enable);
    }
    for (const checkBox_t &option : qAsConst(device.checkBoxes)) {
        if (option.checkBox)
            option.checkBox->setEnabled(enable);
    }
    comSetDataTransfer(enable);
    if (enable)
        pollAll = true;
    if (device.hasTecButton)
        ui->tecButton->setVisible(enable);
    if (device.hasLaserButton)
        ui->laserButton->setVisible(enable);
    for (QAction *action : ui->menuLimits->actions())
        action->setEnabled(enable);
    for (QAction *action : ui->menuCalibrate->actions())
        action->setEnabled(enable);
}
