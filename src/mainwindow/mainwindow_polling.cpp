// The send path and polling as the operator drives them; the walk and the
// dispatch of replies run in the device session.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "session/devicesession.h"

void MainWindow::sendDataToPort(QString msg)
{
    session->sendDataToPort(msg);
}

void MainWindow::readComData_Slot(QByteArray str)
{
    session->readComData_Slot(str);
}

void MainWindow::comSetDataTransfer(bool state)
{
    session->comSetDataTransfer(state);
}

void MainWindow::showAutosend(bool on)
{
    ui->consoleNextCommandButton->setEnabled(!on);
    // Checked exactly while autosend is on, also when the program switches
    // it, so that a click always does what the text says.
    ui->consoleStartStopButton->setChecked(on);
    ui->consoleStartStopButton->setText(on ? tr("Stop autosend") : tr("Start autosend"));
}

void MainWindow::sendNextComCommand()
{
    session->sendNextComCommand();
}

void MainWindow::prepareToSendNextCommand()
{
    session->prepareToSendNextCommand();
}
