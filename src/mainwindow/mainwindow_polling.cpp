// The send path, the polling walk and the dispatch of replies.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "app/globals.h"
#include "config/command.h"
#include "config/pollwalk.h"
#include "controls/bitslayout.h"
#include "link/comport.h"
#include "protocol/protocol.h"

#include <QCheckBox>

namespace {
const QString linkIndicator = QStringLiteral("Link");
const QColor linkOffColor(QStringLiteral("#171717"));
} // namespace

void MainWindow::sendDataToPort(QString msg)
{
    // The one way out to the board; with the port closed the text is dropped.
    if (comPort && comPort->isOpen())
        comPort->putIntoQueue(msg.toUpper());
}

void MainWindow::readComData_Slot(QByteArray str)
{
    setLinkState(true);
    const QString text = QString::fromLatin1(str);
    const Protocol::Reply reply = Protocol::parseReply(text);
    const quint64 walkRequestsBefore = walkRequestCount;

    if (reply.isAnswer()) {
        writeToConsole(Protocol::receivedLine(text), Qt::green);
        if (reply.code == Protocol::identificationRegister) {
            deviceIdReceived(reply.value);
        } else if (identificationPending) {
            // The answer to a request sent before the port was reopened came
            // in place of the model ID, which the link will now drop as
            // unasked for: ask again rather than wait for it for good.
            startDeviceIdent();
        } else if (Command *command = device.commands.value(reply.codeText)) {
            command->setRawValue(reply.value);
            if (ui->actionKeep_checkboxes->isChecked() && restoreCheckboxesPending) {
                restoreCheckboxes(command);
                if (pendingCheckboxValues.isEmpty())
                    restoreCheckboxesPending = false;
            }
            setLedState(reply.codeText, reply.value);
            for (const checkBox_t &option : qAsConst(device.checkBoxes)) {
                if (option.mask != 0 && option.code == reply.codeText && option.checkBox)
                    option.checkBox->setChecked((reply.value & option.mask) != 0);
            }
            const bool running = (command->getRawValue() & Protocol::runningBit) != 0;
            if (reply.codeText == laserStateCode) {
                if (saveCheckboxesPending) {
                    saveCheckboxesPending = false;
                    saveCheckboxes();
                }
                if (device.hasLaserButton) {
                    ui->laserButton->setChecked(running);
                    device.laserOn = running;
                }
            } else if (reply.codeText == tecStateCode && device.hasTecButton) {
                ui->tecButton->setChecked(running);
                device.tecOn = running;
            }
        }
    } else if (reply.isError()) {
        writeToConsoleError(Protocol::receivedLine(text));
        writeToConsoleError(Protocol::errorDetailLine(reply, text));
        startDeviceIdent();
    }

    // One poll per reply: when handling it already continued the walk (a
    // description loaded or resumed), a second request would start a second
    // walk running alongside the first.
    if (autosendEnabled && portOpen && walkRequestCount == walkRequestsBefore)
        pollNext();
}

void MainWindow::comSetDataTransfer(bool state)
{
    if (comPort)
        comPort->clearQueue();
    autosendEnabled = state;
    ui->consoleNextCommandButton->setEnabled(!state);
    // Checked exactly while autosend is on, also when the program switches
    // it, so that a click always does what the text says.
    ui->consoleStartStopButton->setChecked(state);
    if (state) {
        ui->consoleStartStopButton->setText(tr("Stop autosend"));
        if (comPort && comPort->isOpen())
            pollNext();
    } else {
        ui->consoleStartStopButton->setText(tr("Start autosend"));
    }
}

void MainWindow::sendNextComCommand()
{
    if (device.commands.isEmpty() || !configLoaded)
        return;
    const PollWalk::Step step = PollWalk::next(device.commands, pollPosition, pollAll);
    pollPosition = step.nextPosition;
    if (!step.command)
        return;
    ++walkRequestCount;
    sendDataToPort(Protocol::readRequest(step.command->getCode()));
}

void MainWindow::prepareToSendNextCommand()
{
    if (autosendEnabled && portOpen)
        pollNext();
}

void MainWindow::pollNext()
{
    if (configLoaded)
        sendNextComCommand();
}

void MainWindow::setLinkState(bool state)
{
    linkActive = state;
    if (!bitsLayout)
        return;
    const int id = bitsLayout->getElementId(linkIndicator);
    if (id < 0)
        return;
    const QColor color = state ? QColor(Qt::green) : linkOffColor;
    // Every reply lands here; restyling the label only on a change.
    if (bitsLayout->color(id) != color)
        bitsLayout->setElementColor(id, color);
}
