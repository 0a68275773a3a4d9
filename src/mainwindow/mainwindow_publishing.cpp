// Publishing to MQTT as the operator sees it: Port -> "Publish to MQTT…",
// whose dialog stores the broker's settings and switches the window's board
// on or off; the board is published under its port's file name.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "dialogs/mqttdialog.h"
#include "fleet/boardpublisher.h"
#include "fleet/mqttsettings.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QAction>
#include <QFileInfo>
#include <QTimer>

namespace {
// The board's name in the topics: its port's file name ("ttyUSB0", "COM3").
QString boardNameOf(AppSettings *settings)
{
    const QString name = QFileInfo(settings->getComPort()).fileName();
    return name.isEmpty() ? QStringLiteral("board") : name;
}
} // namespace

void MainWindow::setUpPublishing()
{
    // Beside the command server, which stays the menu's last entry.
    publishAction = new QAction(tr("Publish to MQTT…"), this);
    publishAction->setObjectName(QStringLiteral("actionPublish_to_MQTT"));
    ui->menuPort->insertAction(commandServerAction, publishAction);
    connect(publishAction, &QAction::triggered, this, &MainWindow::openPublishing);
    // Another port is another board: its own topics and connection.
    connect(session, &DeviceSession::portStateChanged, this, [this](bool open) {
        if (open && publisher && publisher->board() != boardNameOf(appSettings))
            applyPublishing();
    });
    QTimer::singleShot(0, this, &MainWindow::applyPublishing);
}

void MainWindow::openPublishing()
{
    MqttDialog dialog(this);
    QSettings &store = appSettings->store();
    dialog.setOptions(MqttSettings::read(store).options, store.value(QLatin1String(MqttSettings::windowKey)).toBool());
    if (!publisher)
        dialog.setConnectionText(tr("Not publishing."));
    else if (publisher->client()->isConnected())
        dialog.setConnectionText(tr("Connected to %1 as %2.").arg(publisher->client()->broker(),
                                                                 publisher->client()->clientId()));
    else
        dialog.setConnectionText(tr("Not connected to %1: %2").arg(publisher->client()->broker(),
                                                                  publisher->client()->lastError()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    MqttSettings::write(store, dialog.options());
    store.setValue(QLatin1String(MqttSettings::windowKey), dialog.publishing());
    applyPublishing();
}

void MainWindow::applyPublishing()
{
    if (publisher) {
        // Its OFFLINE goes out; it goes once the broker has it.
        BoardPublisher *old = publisher;
        publisher = nullptr;
        connect(old, &BoardPublisher::closed, old, &QObject::deleteLater);
        old->close();
    }
    const QSettings &store = appSettings->store();
    if (!store.value(QLatin1String(MqttSettings::windowKey)).toBool())
        return;
    MqttSettings::Read read = MqttSettings::read(store);
    if (read.options.host.isEmpty())
        return;
    if (read.options.station.isEmpty())
        read.options.station = MqttSettings::defaultStation();
    QString problem = read.error.isEmpty() ? MqttSettings::problem(read.options) : read.error;
    if (!problem.isEmpty()) {
        writeToConsoleError(QStringLiteral("MQTT: ") + problem);
        return;
    }
    for (const QString &warning : MqttSettings::warnings(read.options, store.fileName()))
        session->writeToConsole(QStringLiteral("WARNING: ") + warning);
    publisher = new BoardPublisher(station, read.options, boardNameOf(appSettings));
    publisher->start();
}
