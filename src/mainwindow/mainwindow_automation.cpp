// The command server as the operator sees it: an entry of the Port menu that
// switches it, and a note in the status bar while a script is connected.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "automation/automationsettings.h"
#include "automation/commandserver.h"
#include "controls/themesheets.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QAction>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

void MainWindow::setUpAutomation()
{
    server = station->commandServer();

    // After the Port menu's own entries.
    ui->menuPort->addSeparator();
    commandServerAction = ui->menuPort->addAction(tr("Command server (SCPI)"));
    commandServerAction->setObjectName(QStringLiteral("actionCommand_server"));
    commandServerAction->setCheckable(true);
    connect(commandServerAction, &QAction::triggered, this, [this](bool on) {
        AutomationSettings::setCommandServerEnabled(appSettings, on);
        setCommandServerOn(on);
    });
    connect(server, &CommandServer::listeningChanged, this, [this](bool listening) {
        const QSignalBlocker blocker(commandServerAction);
        commandServerAction->setChecked(listening);
    });

    commandClientsLabel = new QLabel(this);
    commandClientsLabel->setObjectName(QStringLiteral("commandClientsLabel"));
    // Seen at a glance: a script is in control.
    commandClientsLabel->setStyleSheet(Theme::styleSheet(QStringLiteral("MainWindow#commandClientsLabel")));
    commandClientsLabel->hide();
    ui->statusBar->addPermanentWidget(commandClientsLabel);
    connect(server, &CommandServer::clientCountChanged, this, &MainWindow::showCommandClients);

    // Once the command line is known: main() hands it over right after
    // the window is made.
    QTimer::singleShot(0, this, &MainWindow::startAutomationIfWanted);
}

void MainWindow::applyCommandLine(const AutomationOptions &options)
{
    commandLine = options;
}

CommandServer *MainWindow::commandServer() const
{
    return server;
}

void MainWindow::startAutomationIfWanted()
{
    // The operator may have switched it from the menu already.
    if (server->isListening())
        return;
    if (commandLine.server || AutomationSettings::commandServerEnabled(appSettings))
        setCommandServerOn(true);
}

void MainWindow::setCommandServerOn(bool on)
{
    if (!on) {
        server->stop();
        return;
    }
    const AutomationSettings::Endpoint endpoint = AutomationSettings::endpoint(appSettings, commandLine);
    if (!endpoint.error.isEmpty()) {
        writeToConsoleError(QStringLiteral("Command server: ") + endpoint.error);
        const QSignalBlocker blocker(commandServerAction);
        commandServerAction->setChecked(false);
        return;
    }
    const AutomationSettings::IdleTimeout idle = AutomationSettings::idleTimeout(appSettings);
    if (!idle.error.isEmpty())
        writeToConsoleError(QStringLiteral("Command server: ") + idle.error);
    server->setIdleTimeout(idle.timeout);
    if (!server->start(endpoint.address, endpoint.port)) {
        const QSignalBlocker blocker(commandServerAction);
        commandServerAction->setChecked(false);
    }
}

void MainWindow::showCommandClients(int count)
{
    commandClientsLabel->setText(count == 1 ? tr("SCPI: 1 client connected")
                                            : tr("SCPI: %1 clients connected").arg(count));
    commandClientsLabel->setVisible(count > 0);
}
