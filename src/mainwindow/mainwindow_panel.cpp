// Control panel: parameter controls, LEDs, options, laser/TEC buttons, view
// modes and the Limits and Calibrate menus, built from the session's
// description and kept in step with what it reports.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "controls/theme.h"
#include "config/devicelimit.h"
#include "controls/bitslayout.h"
#include "controls/calibratedialog.h"
#include "controls/changelimitsdialog.h"
#include "controls/parametercontroller.h"
#include "controls/themesheets.h"
#include "dialogs/aboutdevicedialog.h"
#include "session/devicesession.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"
#include "trends/trendswindow.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <initializer_list>

void MainWindow::triggTemperatureSymbolSlot(QString symbol)
{
    session->setTemperatureSymbol(symbol);
    for (ParameterController *control : panelWidgets.controllers()) {
        if (control)
            control->setTemperatureSymbol(symbol);
    }
    refreshMenuView();
    if (trendsWindow)
        trendsWindow->setTemperatureSymbol(symbol);
}

// Rebuilds the menu from device.limits, both for a new description and after the old one is
// cleared. Without limits the whole menu disappears from the menu bar.
void MainWindow::refreshMenuLimits()
{
    ui->menuLimits->menuAction()->setVisible(!device.limits.isEmpty());
    if (!limitActions.isEmpty()) {
        ui->menuLimits->clear();
        // deleteLater() waits for the event loop, so an entry whose trigger is still being handled
        // stays valid until then.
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
        // The name is captured, not the pointer: the limit is looked up at the click, so an entry
        // holds no address from a replaced description.
        connect(action, &QAction::triggered, this, [this, name] { openLimitsWindow(name); });
    }
}

// Works as refreshMenuLimits() does, but the calibrations are held by value, so there is no null
// entry to skip.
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

// Swaps forms for text lines. Checked hides the form and shows the text line of a controller that
// has a real value; unchecked does the reverse. Pinned controllers keep their form, and
// measurement-only ones keep their text line.
void MainWindow::hideControlsButtonSlot(bool checked)
{
    appSettings->setHideControlsFlag(checked);
    ui->controlsVisibleButton->setText(checked ? tr("Show controls") : tr("Hide controls"));

    const bool compact = appSettings->getCompactModeFlag();
    for (ParameterController *control : panelWidgets.controllers()) {
        if (!control || control->isPinned() || control->isMeasurementOnly())
            continue;
        // Only the form of the current mode is touched. The other one is hidden already, and
        // showing it would put both on screen.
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
    session->options()->sendOptionState(text);
}

void MainWindow::showEntryNote(const QString &text)
{
    ui->statusBar->showMessage(text, Theme::statusMessageMs);
}

void MainWindow::laserButtonSlot()
{
    // The click has toggled the button already: this is the state asked for.
    session->switchLaser(ui->laserButton->isChecked());
}

void MainWindow::tecButtonSlot()
{
    session->switchTec(ui->tecButton->isChecked());
}

// setChecked() emits no clicked(), so a reported state is not taken for a click by the operator.
void MainWindow::showLaserState(bool on)
{
    ui->laserButton->setChecked(on);
}

void MainWindow::showTecState(bool on)
{
    ui->tecButton->setChecked(on);
}

void MainWindow::showOptionState(int index, bool checked)
{
    if (QCheckBox *box = panelWidgets.checkBox(index))
        box->setChecked(checked);
}

void MainWindow::showReading(const Reading &reading)
{
    for (ParameterController *control : panelWidgets.controllers()) {
        if (control)
            control->takeReading(reading);
    }
}

void MainWindow::toogleCompactModeSlot(bool state)
{
    appSettings->setCompactModeFlag(state);
    // The loop below shows the chosen form of each controller that has one, pinned or not, so the
    // hide setting and its button go back to "shown" to match.
    appSettings->setHideControlsFlag(false);
    ui->controlsVisibleButton->setText(tr("Hide controls"));
    ui->controlsVisibleButton->setChecked(false);

    // The settings are stored by now, so a switch made without a panel still counts:
    // buildControls() reads the compact flag when it makes the next one.
    if (panelWidgets.controllers().isEmpty())
        return;
    for (ParameterController *control : panelWidgets.controllers()) {
        // A measurement-only controller only ever shows its text line.
        if (!control || control->isMeasurementOnly())
            continue;
        if (QWidget *small = control->getCompactWidget())
            small->setVisible(state);
        if (QWidget *big = control->getBigWidget())
            big->setVisible(!state);
    }
    // Maximum keeps the box from growing past its size hint around the compact forms;
    // MinimumExpanding lets it take spare height for the big ones.
    ui->parametersGroupBox->setSizePolicy(state ? QSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum)
                                                : QSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    adjustWindowSize();
}

// Looks the limit up in the present description. A name that is not there opens nothing, and the
// first match is taken.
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
    session->setLedState(code, value);
}

void MainWindow::showLed(int index, const QColor &color)
{
    if (bitsLayout)
        bitsLayout->setElementColor(index, color);
}

void MainWindow::saveCheckboxes()
{
    session->options()->saveCheckboxes();
}

void MainWindow::getNewCheckboxesValues()
{
    session->options()->getNewCheckboxesValues();
}

void MainWindow::buildControls()
{
    panelWidgets.build(device);
    if (!panelWidgets.controllers().isEmpty()) {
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
        // The controllers stand in the description's order of parameters.
        for (int parameter = 0; parameter < panelWidgets.controllers().size(); ++parameter) {
            ParameterController *control = panelWidgets.controllers().at(parameter);
            if (!control)
                continue;
            control->setEnableState(true);
            // What the operator sets goes out through the session, which
            // checks a typed value against the limits and answers at once.
            connect(control, &ParameterController::setPointTyped, this, [this, control, parameter](double value) {
                control->setPointAnswered(
                    session->setParameterAt(parameter, value, QString(), DeviceSession::OutOfRange::Refuse));
            });
            connect(control, &ParameterController::setPointStepped, this, [this, control, parameter](int position) {
                control->setPointAnswered(session->setParameterPositionAt(parameter, position));
            });
            connect(control, &ParameterController::entryNote, this, &MainWindow::showEntryNote,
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
            for (int index = 0; index < device.checkBoxes.size(); ++index) {
                QCheckBox *box = panelWidgets.checkBox(index);
                if (!box)
                    continue;
                box->setStyleSheet(Theme::styleSheet(QStringLiteral("option")));
                options->addWidget(box);
                // Only the operator's clicks send; ticks from replies do not.
                connect(box, &QCheckBox::clicked, this,
                        [this, index](bool checked) { session->options()->setOption(index, checked); });
            }
            delete ui->specialParamBox->layout();
            ui->specialParamBox->setLayout(options);
        }
    }

    ui->devNameLabel->setText(device.name);
    ui->devNameLabel->show();
    if (firstStepsLabel)
        firstStepsLabel->hide();
    startValueAges(true);
    showTrendsSource();
    // The new strip shows the states as the link has them.
    showStatesUnknown(!linkShownActive);
    setPanelTabOrder();
    ui->devAboutButton->show();
    ui->laserButton->setVisible(device.hasLaserButton);
    ui->tecButton->setVisible(device.hasTecButton);

    adjustWindowSize();
}

// Needs the old description and its controllers still in place, so it has to run before either is
// replaced.
void MainWindow::clearDeviceControls()
{
    // Comes first because it takes the stale marks off through the controllers and the indicators,
    // which are given up further down.
    startValueAges(false);
    // The dialogs keep pointers into the description: drop them before it goes.
    if (limitsDialog)
        limitsDialog->forgetLimit();
    if (calibrateDialog)
        calibrateDialog->forgetCalibration();

    if (bitsLayout)
        bitsLayout->clear();

    // The old controllers stay until the event loop deletes them; until then
    // nothing may reach them, and they must not show in the emptied panel.
    for (ParameterController *control : panelWidgets.controllers()) {
        if (!control)
            continue;
        control->setEnableState(false);
        for (QWidget *form : {control->getBigWidget(), control->getCompactWidget(), control->getTextWidget()}) {
            if (form)
                form->hide();
        }
    }
    // Only after the loop, which needs controllers() to list the old ones while it disables and
    // hides them.
    panelWidgets.release();
}

// The menus are rebuilt from the description, so that has to be emptied before this call for them
// to disappear.
void MainWindow::showClearedPanel()
{
    // Entries of the old model would open limits that are gone.
    refreshMenuLimits();
    refreshMenuCalibrate();

    // A panel that never had a layout is fine here, since deleting a null pointer does nothing.
    delete ui->parametersGroupBox->layout();
    if (bitsLayout)
        bitsLayout->clear();
    delete ui->specialParamBox->layout();
    if (firstStepsLabel)
        firstStepsLabel->show();
    adjustWindowSize();
}

void MainWindow::setPanelTabOrder()
{
    // Tab goes through the panel as it reads: the parameters from left to
    // right (each from its top to its entry field), then the column beside
    // them, then the console. Forms made after the window would otherwise
    // come last.
    QList<QWidget *> order;
    // Drops null pointers and widgets that take no focus, so callers can pass whatever they have.
    const auto add = [&order](QWidget *w) {
        if (w && w->focusPolicy() != Qt::NoFocus)
            order << w;
    };
    const auto addFrom = [&add](QWidget *form, std::initializer_list<const char *> names) {
        if (!form)
            return;
        // findChild() returns null for a name the form lacks, and add() skips it; the order of the
        // names is the Tab order within the form.
        for (const char *name : names)
            add(form->findChild<QWidget *>(QLatin1String(name)));
    };
    for (ParameterController *control : panelWidgets.controllers()) {
        if (!control || control->isMeasurementOnly())
            continue;
        // Both forms join the chain although one is hidden. Tab passes over hidden widgets, so
        // switching the compact mode needs no new order.
        addFrom(control->getBigWidget(), {"pinButton", "valueSlider", "plusButton", "minusButton", "currValueLine"});
        addFrom(control->getCompactWidget(), {"minusCompactButton", "currValueCompactLine", "plusCompactButton"});
    }
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget *w : {static_cast<QWidget *>(ui->controlsVisibleButton), static_cast<QWidget *>(ui->comPortConnectButton)})
        add(w);
    for (int option = 0; option < panelWidgets.checkBoxCount(); ++option)
        add(panelWidgets.checkBox(option));
    for (QWidget *w : {ui->devAboutButton, ui->devSelectButton, ui->laserButton, ui->tecButton,
                       ui->consoleStartStopButton, ui->consoleNextCommandButton, ui->hideConsoleButton})
        add(w);
    add(ui->comPortConsole);
    add(ui->comPortConsoleTextEdit);
    // Links each widget to the one before it, front to back, since each call builds on the last.
    // For A, B, C the calls are (A, B) and then (B, C); with fewer than two widgets there are
    // none.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}
