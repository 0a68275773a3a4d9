// Control panel: parameter controls, LEDs, options, laser/TEC buttons, view
// modes, saved option states, and the Limits and Calibrate menus.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "config/command.h"
#include "config/devicelimit.h"
#include "config/ledstate.h"
#include "controls/bitslayout.h"
#include "controls/calibratedialog.h"
#include "controls/changelimitsdialog.h"
#include "controls/devicedescription.h"
#include "controls/parametercontroller.h"
#include "dialogs/aboutdevicedialog.h"
#include "link/comport.h"
#include "protocol/protocol.h"
#include "settings/appsettings.h"
#include "settings/checkboxfile.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace {
const QString laserButtonKey = QStringLiteral("laser");
const QString tecButtonKey = QStringLiteral("tec");
const QString optionStyle =
    QStringLiteral("QCheckBox { font-family: \"Share Tech Mono\"; border: none; color: #fff; }");
} // namespace

void MainWindow::triggTemperatureSymbolSlot(QString symbol)
{
    appSettings->setTemperatureSymbol(symbol);
    // Each register re-renders its controls at once through valueChanged().
    for (Command *command : qAsConst(device.commands)) {
        if (command && command->isTemperature())
            command->setTempSymbol(symbol);
    }
    refreshMenuView();
}

void MainWindow::refreshMenuLimits()
{
    ui->menuLimits->menuAction()->setVisible(!device.limits.isEmpty());
    if (!limitActions.isEmpty()) {
        ui->menuLimits->clear();
        for (QAction *action : qAsConst(limitActions))
            action->deleteLater();
        limitActions.clear();
    }
    ui->menuLimits->setEnabled(true);
    for (const DeviceLimit *limit : qAsConst(device.limits)) {
        if (!limit)
            continue;
        const QString name = limit->getName();
        // The window owns the entries, so that clearing the menu leaves them
        // to the deferred deletion above.
        auto *action = new QAction(name, this);
        ui->menuLimits->addAction(action);
        limitActions.append(action);
        connect(action, &QAction::triggered, this, [this, name] { openLimitsWindow(name); });
    }
}

void MainWindow::refreshMenuCalibrate()
{
    ui->menuCalibrate->menuAction()->setVisible(!device.calibrations.isEmpty());
    if (!calibrateActions.isEmpty()) {
        ui->menuCalibrate->clear();
        for (QAction *action : qAsConst(calibrateActions))
            action->deleteLater();
        calibrateActions.clear();
    }
    ui->menuCalibrate->setEnabled(true);
    for (const calibration_t &calibration : qAsConst(device.calibrations)) {
        const QString name = calibration.name;
        auto *action = new QAction(name, this);
        ui->menuCalibrate->addAction(action);
        calibrateActions.append(action);
        connect(action, &QAction::triggered, this, [this, name] { openCalibrateWindow(name); });
    }
}

void MainWindow::hideControlsButtonSlot(bool checked)
{
    appSettings->setHideControlsFlag(checked);
    ui->controlsVisibleButton->setText(checked ? tr("Show controls") : tr("Hide controls"));

    const bool compact = appSettings->getCompactModeFlag();
    for (ParameterController *control : qAsConst(device.paramControls)) {
        if (!control || control->isPinned() || control->isMeasurementOnly())
            continue;
        if (QWidget *form = compact ? control->getCompactWidget() : control->getBigWidget())
            form->setVisible(!checked);
        if (control->hasRealValue()) {
            if (QWidget *text = control->getTextWidget())
                text->setVisible(checked);
        }
    }
    adjustWindowSize();
}

void MainWindow::spcialParameterSlot(QString text)
{
    for (const checkBox_t &option : qAsConst(device.checkBoxes)) {
        if (option.text.compare(text, Qt::CaseInsensitive) != 0)
            continue;
        if (option.checkBox) {
            const bool checked = option.checkBox->isChecked();
            sendDataToPort(Protocol::writeRequestText(option.code, checked ? option.onCommand : option.offCommand));
        }
        return;
    }
}

void MainWindow::laserButtonSlot()
{
    if (!portOpen)
        return;
    const auto record = device.buttons.constFind(laserButtonKey);
    if (record == device.buttons.cend())
        return;
    // The click has toggled the button already: this is the state asked for.
    const bool on = ui->laserButton->isChecked();
    sendDataToPort(Protocol::writeRequestText(record->code, on ? record->onCommand : record->offCommand));
}

void MainWindow::tecButtonSlot()
{
    if (!portOpen)
        return;
    const auto record = device.buttons.constFind(tecButtonKey);
    if (record == device.buttons.cend())
        return;
    const bool on = ui->tecButton->isChecked();
    sendDataToPort(Protocol::writeRequestText(record->code, on ? record->onCommand : record->offCommand));
}

void MainWindow::toogleCompactModeSlot(bool state)
{
    appSettings->setCompactModeFlag(state);
    appSettings->setHideControlsFlag(false);
    ui->controlsVisibleButton->setText(tr("Hide controls"));
    ui->controlsVisibleButton->setChecked(false);

    if (device.paramControls.isEmpty())
        return;
    for (ParameterController *control : qAsConst(device.paramControls)) {
        // A measurement-only controller only ever shows its text line.
        if (!control || control->isMeasurementOnly())
            continue;
        if (QWidget *small = control->getCompactWidget())
            small->setVisible(state);
        if (QWidget *big = control->getBigWidget())
            big->setVisible(!state);
    }
    ui->parametersGroupBox->setSizePolicy(state ? QSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum)
                                                : QSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    adjustWindowSize();
}

void MainWindow::openLimitsWindow(QString name)
{
    if (!limitsDialog)
        return;
    for (DeviceLimit *limit : qAsConst(device.limits)) {
        if (limit && limit->getName() == name) {
            limitsDialog->setLimit(limit);
            limitsDialog->show();
            return;
        }
    }
}

void MainWindow::openCalibrateWindow(QString name)
{
    if (!calibrateDialog)
        return;
    for (const calibration_t &calibration : qAsConst(device.calibrations)) {
        if (calibration.name == name) {
            calibrateDialog->setCalibration(calibration);
            calibrateDialog->show();
            return;
        }
    }
}

void MainWindow::setLedState(QString code, ushort value)
{
    if (!bitsLayout)
        return;
    const QList<LedState::Update> updates =
        LedState::evaluate(device.leds, code, value, [this](const QString &label) {
            return bitsLayout->getElementId(label);
        });
    for (const LedState::Update &update : updates) {
        bitsLayout->setElementColor(update.id, update.color);
        if (!update.error.isEmpty())
            writeToConsoleError(update.error);
    }
}

void MainWindow::saveCheckboxes()
{
    if (device.checkBoxes.isEmpty())
        return;
    QDir().mkpath(checkboxDir);
    const QString path = CheckboxFile::filePath(checkboxDir, checkboxPrefix, device.id);
    QString error;
    if (!CheckboxFile::write(path, CheckboxFile::composeLines(device.checkBoxes, device.commands), &error))
        writeToConsoleError(error);
}

void MainWindow::getNewCheckboxesValues()
{
    pendingCheckboxValues.clear();
    if (device.checkBoxes.isEmpty())
        return;
    const QString path = CheckboxFile::filePath(checkboxDir, checkboxPrefix, device.id);
    QString error;
    if (!CheckboxFile::read(path, &pendingCheckboxValues, &error))
        writeToConsoleError(error);
}

void MainWindow::buildControls()
{
    if (comPort)
        comPort->setStopCommandDelay(device.stopCommandDelayMs);
    pollPosition.clear();

    if (!device.paramControls.isEmpty()) {
        auto *grid = new QGridLayout();
        ui->controlsVisibleButton->setChecked(false);
        ui->controlsVisibleButton->setText(tr("Hide controls"));

        if (aboutDeviceDialog)
            aboutDeviceDialog->setDeviceInfo(device);
        refreshMenuLimits();
        refreshMenuCalibrate();
        if (bitsLayout)
            bitsLayout->addFromList(device.leds);

        // The grids go onto their group boxes first, so that every form is
        // in its final place before it is shown or hidden.
        delete ui->parametersGroupBox->layout();
        ui->parametersGroupBox->setLayout(grid);
        if (textGrid)
            ui->actualParameters->setLayout(textGrid);

        const bool compact = appSettings->getCompactModeFlag();
        int textRow = 0;
        int column = 0;
        for (ParameterController *control : qAsConst(device.paramControls)) {
            if (!control)
                continue;
            control->setEnableState(true);
            connect(control, &ParameterController::changeValue, this, &MainWindow::sendDataToPort,
                    Qt::UniqueConnection);

            QWidget *text = control->getTextWidget();
            if (text && textGrid)
                textGrid->addWidget(text, textRow, 0);
            ++textRow;

            if (control->isMeasurementOnly()) {
                if (text)
                    text->show();
                continue;
            }

            control->hideRealValue(!control->hasRealValue());
            QWidget *big = control->getBigWidget();
            QWidget *small = control->getCompactWidget();
            // Big forms side by side in row 0, compact forms one under the
            // other in column 0; only one kind is visible at a time.
            if (big)
                grid->addWidget(big, 0, column);
            ++column;
            if (small)
                grid->addWidget(small, column, 0);
            if (big)
                big->setVisible(!compact);
            if (small)
                small->setVisible(compact);
            if (text)
                text->hide();
        }

        if (!device.checkBoxes.isEmpty()) {
            auto *options = new QVBoxLayout();
            for (const checkBox_t &option : qAsConst(device.checkBoxes)) {
                if (!option.checkBox)
                    continue;
                option.checkBox->setStyleSheet(optionStyle);
                options->addWidget(option.checkBox);
                // Only the operator's clicks send; ticks from replies do not.
                connect(option.checkBox, &QCheckBox::clicked, this, [this, option](bool checked) {
                    sendDataToPort(Protocol::writeRequestText(option.code,
                                                              checked ? option.onCommand : option.offCommand));
                    saveCheckboxesPending = true;
                });
            }
            delete ui->specialParamBox->layout();
            ui->specialParamBox->setLayout(options);
        }
    }

    ui->devNameLabel->setText(device.name);
    ui->devNameLabel->show();
    ui->devAboutButton->show();
    ui->laserButton->setVisible(device.hasLaserButton);
    ui->tecButton->setVisible(device.hasTecButton);

    if (configLoaded && portOpen && autosendEnabled)
        pollNext();

    adjustWindowSize();
}

void MainWindow::restoreCheckboxes(Command *cmd)
{
    if (!cmd)
        return;
    const QString code = cmd->getCode();
    const auto saved = pendingCheckboxValues.constFind(code);
    if (saved == pendingCheckboxValues.cend())
        return;
    const quint16 value = saved.value();
    // Only the options whose bits on the board differ from the saved ones.
    const quint16 board = quint16(cmd->getRawValue());
    for (const checkBox_t &option : qAsConst(device.checkBoxes)) {
        if (option.code != code || ((board ^ value) & option.mask) == 0)
            continue;
        const bool on = (value & option.mask) != 0;
        sendDataToPort(Protocol::writeRequestText(option.code, on ? option.onCommand : option.offCommand));
    }
    pendingCheckboxValues.remove(code);
}

bool MainWindow::checkboxesFileExists()
{
    if (!QDir(checkboxDir).exists())
        writeToConsole(QStringLiteral("Dir (%1) is not exists").arg(checkboxDir));
    const QString path = CheckboxFile::filePath(checkboxDir, checkboxPrefix, device.id);
    const bool exists = QFile::exists(path);
    if (!exists)
        writeToConsole(QStringLiteral("File (%1) is not exists").arg(path));
    return exists;
}

void MainWindow::clearDeviceControls()
{
    // The dialogs keep pointers into the description: drop them before it goes.
    if (limitsDialog)
        limitsDialog->forgetLimit();
    if (calibrateDialog)
        calibrateDialog->forgetCalibration();

    pendingCheckboxValues.clear();
    if (bitsLayout)
        bitsLayout->clear();

    // A running laser or TEC keeps running while another description loads:
    // the exit warning must still know.
    // The old controllers stay until the event loop deletes them; until then
    // nothing may reach them, and they must not show in the emptied panel.
    for (ParameterController *control : qAsConst(device.paramControls)) {
        if (!control)
            continue;
        control->setEnableState(false);
        for (QWidget *form : {control->getBigWidget(), control->getCompactWidget(), control->getTextWidget()}) {
            if (form)
                form->hide();
        }
    }

    const bool laserOn = device.laserOn;
    const bool tecOn = device.tecOn;
    // Controllers are deleted later (with their forms); commands, limits and
    // option boxes at once.
    clearDescription(device);
    device.laserOn = laserOn;
    device.tecOn = tecOn;

    // Entries of the old model would open limits that are gone.
    refreshMenuLimits();
    refreshMenuCalibrate();

    delete ui->parametersGroupBox->layout();
    if (bitsLayout)
        bitsLayout->clear();
    delete ui->specialParamBox->layout();
    adjustWindowSize();
}
