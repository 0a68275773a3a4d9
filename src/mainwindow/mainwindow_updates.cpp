// Update check and the help page.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::openHelpSlot()
{
    // Opens the help page in the browser.
}

void MainWindow::checkForUpdatesSlot()
{
    // Fetches the update information file.
}

void MainWindow::updateRepDownloadedSlot()
{
    // Compares the offered version and asks about updating.
}

void MainWindow::startUpdateSlot()
{
    // Opens the update link.
}
