// Settings files (*.msf) and the recent-files part of the File menu.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::refreshMenuFile()
{
    // Rebuilds the recent-file entries of the File menu.
}

void MainWindow::readSettingsFile(QString)
{
    // Replays a settings file as write requests.
}

void MainWindow::loadSettingsSlot()
{
    // Chooses a settings file and reads it.
}

void MainWindow::saveSettingsSlot()
{
    // Writes the board's values to a settings file.
}
