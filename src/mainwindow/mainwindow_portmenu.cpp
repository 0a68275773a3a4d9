// Port menu: serial port, baud rate, stop bits and auto-connect.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "link/comport.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QSerialPortInfo>
#include <QSignalBlocker>

namespace {
const char oneStopBitText[] = "One stop bit";
const char twoStopBitsText[] = "Two stop bits";

// Takes every entry off the menu; the form's placeholder survives, entries
// made at run time go (later: one of them may be the sender right now).
void removeEntries(QMenu *menu, const QList<QAction *> &entries, const QAction *placeholder)
{
    for (QAction *action : entries) {
        menu->removeAction(action);
        if (action != placeholder)
            action->deleteLater();
    }
}
} // namespace

void MainWindow::buildPortMenu()
{
    removeEntries(ui->menuSelectBaudrate, ui->menuSelectBaudrate->actions(), ui->actionNo_baudrates);
    const uint stored = appSettings->getComBaudrate();
    for (const quint32 rate : session->baudRates()) {
        auto *entry = new QAction(QString::number(rate), this);
        entry->setCheckable(true);
        entry->setChecked(rate == stored);
        ui->menuSelectBaudrate->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, rate] { changeBaudRateSlot(static_cast<int>(rate)); });
    }
    refreshMenuPort();
    refreshMenuBaud();
    refreshMenuStopBits();
}

void MainWindow::refreshMenuPort()
{
    QMenu *menu = ui->menuSelectPort;
    const QString refreshText = tr("Refresh list");
    // The old separator goes with the old "Refresh list", so that repeated
    // refreshes without ports do not pile separators up.
    QList<QAction *> stale;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || action->text() == refreshText)
            stale.append(action);
    }
    removeEntries(menu, stale, nullptr);

    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names.append(info.portName());

    if (!names.isEmpty()) {
        removeEntries(menu, menu->actions(), ui->actionCannot_find_ports);
        const QString stored = appSettings->getComPort();
        for (const QString &name : qAsConst(names)) {
            auto *entry = new QAction(name, this);
            entry->setCheckable(true);
            entry->setChecked(name.compare(stored, Qt::CaseInsensitive) == 0);
            menu->addAction(entry);
            connect(entry, &QAction::triggered, this, [this, name] {
                // Used from the next opening on; an open port stays as it is.
                appSettings->setComPort(name);
                refreshMenuPort();
            });
        }
    }

    menu->addSeparator();
    QAction *refresh = menu->addAction(refreshText);
    connect(refresh, &QAction::triggered, this, &MainWindow::refreshMenuPort);

    const QString stored = appSettings->getComPort();
    for (QAction *action : menu->actions())
        action->setChecked(action->text().compare(stored, Qt::CaseInsensitive) == 0);
}

void MainWindow::refreshMenuBaud()
{
    const uint stored = appSettings->getComBaudrate();
    for (QAction *action : ui->menuSelectBaudrate->actions()) {
        bool ok = false;
        const uint rate = action->text().toUInt(&ok);
        action->setChecked(ok && rate == stored);
    }
}

void MainWindow::refreshMenuStopBits()
{
    const int stored = appSettings->getComStopBits();
    for (QAction *action : ui->menuStop_bits->actions()) {
        // Only the marks change here; the stop-bit handlers (which reopen
        // the port) answer the operator's clicks alone.
        const QSignalBlocker blocker(action);
        if (action->text() == QLatin1String(oneStopBitText))
            action->setChecked(stored == 1);
        else if (action->text() == QLatin1String(twoStopBitsText))
            action->setChecked(stored == 2);
    }
}

void MainWindow::changeBaudRateSlot(int BR)
{
    comPort->changeBaudRate(BR);
    refreshMenuBaud();
}

void MainWindow::setComOneStopBit()
{
    comPort->setStopBits(1);
}

void MainWindow::setComTwoStopBits()
{
    comPort->setStopBits(2);
}

void MainWindow::triggComAutoConnectSlot(bool state)
{
    appSettings->setComAutoconnectFlag(state);
}
