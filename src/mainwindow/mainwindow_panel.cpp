// Control panel: parameter controls, LEDs, options, laser/TEC buttons, view
// modes, saved option states, and the Limits and Calibrate menus.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::triggTemperatureSymbolSlot(QString)
{
    // Stores the unit and re-renders every temperature register.
}

void MainWindow::refreshMenuLimits()
{
    // One "Limits" entry per limit of the description.
}

void MainWindow::refreshMenuCalibrate()
{
    // One "Calibrate" entry per calibration coefficient.
}

void MainWindow::hideControlsButtonSlot(bool)
{
    // Hides the unpinned controls behind their text forms.
}

void MainWindow::spcialParameterSlot(QString)
{
    // Sends the command of the option with this text.
}

void MainWindow::laserButtonSlot()
{
    // Sends the laser on/off command.
}

void MainWindow::tecButtonSlot()
{
    // Sends the TEC on/off command.
}

void MainWindow::toogleCompactModeSlot(bool)
{
    // Switches between the big and the compact forms.
}

void MainWindow::openLimitsWindow(QString)
{
    // Opens the limits dialog for the named limit.
}

void MainWindow::openCalibrateWindow(QString)
{
    // Opens the calibration dialog for the named coefficient.
}

void MainWindow::setLedState(QString, ushort)
{
    // Colours the LED indicators from a register value.
}

void MainWindow::saveCheckboxes()
{
    // Writes the option registers to the model's checkbox file.
}

void MainWindow::getNewCheckboxesValues()
{
    // Reads the model's checkbox file into pendingCheckboxValues.
}

void MainWindow::buildControls()
{
    // Builds the panel from the loaded description.
}

void MainWindow::restoreCheckboxes(Command *)
{
    // Re-applies the saved option bits of one register.
}

bool MainWindow::checkboxesFileExists()
{
    // Reports whether the model's checkbox file exists (with console notes).
    return false;
}

void MainWindow::clearDeviceControls()
{
    // Tears the panel of the previous description down.
}
