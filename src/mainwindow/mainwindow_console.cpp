// Console panel, its log file and leaving the program.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "controls/theme.h"
#include "controls/consolefeed.h"
#include "controls/windowplaces.h"
#include "log/consolelogger.h"
#include "session/devicesession.h"
#include "session/outputswitches.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

// Passes messages to the console feed and the log, typed commands to the send path, and guards the
// closing of the window. Error reports go through the same console path as ordinary lines and also
// appear in the status bar. On closing, the session's output states decide whether the operator is
// asked first, and window places are stored only once the exit is certain.
void MainWindow::writeToConsole(QString str, Qt::GlobalColor color)
{
    // The console shows the line with the others of its update; the log
    // has it, flushed, before this returns.
    if (consoleFeed)
        consoleFeed->append(str, color);
    if (logger)
        logger->writeToLog(str);
}

void MainWindow::writeToConsoleError(QString str)
{
    writeToConsole(str, Qt::red);
    ui->statusBar->showMessage(str, Theme::statusMessageMs);
}

void MainWindow::comPortConsoleSend_Slot()
{
    // Taken before the field is cleared, or an empty string would be sent.
    const QString text = ui->comPortConsoleTextEdit->text();
    ui->comPortConsoleTextEdit->clear();
    sendDataToPort(text);
}

void MainWindow::showConsoleSlot(bool state)
{
    ui->hideConsoleButton->setChecked(state);
    ui->consoleGroupBox->setVisible(state);
    adjustWindowSize();
}

void MainWindow::sendLogSlot()
{
    // Without a file manager nothing would open: the path lets the operator
    // go there another way.
    const QString path = QDir::toNativeSeparators(logsDirPath);
    // Tested first, so that a missing folder and a missing program give different messages.
    if (!QDir(logsDirPath).exists())
        writeToConsoleError(tr("Open logs folder failed: %1 does not exist.").arg(path));
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(logsDirPath)))
        writeToConsoleError(tr("Open logs folder failed: no program to show it was found. The logs are in %1").arg(path));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open, with nothing stored.
    if (isExitCancelled()) {
        event->ignore();
        return;
    }
    saveWindowPosition();
    windowPlaces->storeShown();
    event->accept();
}

bool MainWindow::isExitCancelled()
{
    // One output still on is enough to ask: laser off with TEC on brings up the box.
    if (!session->outputs()->isLaserOn() && !session->outputs()->isTecOn())
        return false;
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setText(tr("The device is still running!"));
    box.setInformativeText(tr("Do you want to exit the app without stop the laser?"));
    QPushButton *ok = box.addButton(tr("OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape counts as Cancel, so only a click on OK lets the exit go on.
    return box.clickedButton() != ok;
}
