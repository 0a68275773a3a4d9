// The send path, the polling walk and the dispatch of replies.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "link/comport.h"

void MainWindow::sendDataToPort(QString msg)
{
    // The one way out to the board; with the port closed the text is dropped.
    if (comPort && comPort->isOpen())
        comPort->putIntoQueue(msg.toUpper());
}

void MainWindow::readComData_Slot(QByteArray)
{
    // Reply dispatch: console echo, register update, options, laser/TEC, LEDs.
}

void MainWindow::comSetDataTransfer(bool)
{
    // Autosend switch: clears the queue, button texts, starts the walk.
}

void MainWindow::sendNextComCommand()
{
    // One step of the polling walk over device.commands.
}

void MainWindow::prepareToSendNextCommand()
{
    // Link idle after a write: continue polling.
}

void MainWindow::pollNext()
{
    // Next poll request when a description is loaded.
}

void MainWindow::setLinkState(bool)
{
    // Colours the "Link" indicator.
}
