// Connection flow: opening the port, identifying the board, loading its
// description and recovering when it stops answering.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "app/globals.h"
#include "config/xmlreader.h"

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
    // Connect button: open, or close after the running-device warning.
}

void MainWindow::getPortNewState(bool)
{
    // Port opened or closed: console notice, button text, identification.
}

void MainWindow::startDeviceIdent()
{
    // Stops polling and asks the board for its model (J0702).
}

void MainWindow::loadConfigFinished(bool)
{
    // Description loaded or not found: panel, notice, polling.
}

void MainWindow::comPortTimeout()
{
    // Board silent: disable the controls and identify again.
}

void MainWindow::comPortError(QString)
{
    // Port error: disable the controls, identify again after the pause.
}

void MainWindow::loadDeviceConfig(ushort)
{
    // Reads the description of one model from the configuration file.
}

void MainWindow::reselectDevice()
{
    // Opens the model selection dialog.
}

void MainWindow::selectedDeviceSlot(QString)
{
    // Loads the model the operator picked.
}

void MainWindow::setControlsEnabled(bool)
{
    // Enables or disables the panel, polling and the Limits/Calibrate menus.
}
