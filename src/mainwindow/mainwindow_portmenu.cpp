// Port menu: serial port, baud rate, stop bits and auto-connect.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "link/portlist.h"
#include "session/devicesession.h"
#include "session/portlifecycle.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QSerialPortInfo>
#include <QSignalBlocker>

namespace {
// The entries of a submenu that stand for values (a port, a rate, a number
// of stop bits) belong to the submenu's one group and carry their value as
// data(): they are told apart by that, never by their text. The group is
// not exclusive: the ticks follow the stored settings (refreshMenu*), and
// the stop-bit entries are independent by design.
QActionGroup *entryGroup(QMenu *menu)
{
    auto *group = menu->findChild<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(menu);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    }
    return group;
}

// Takes every entry off the menu; the form's placeholder survives, entries
// made at run time go (later: one of them may be the sender right now).
void removeEntries(QMenu *menu, const QList<QAction *> &entries, const QAction *placeholder)
{
    for (QAction *action : entries) {
        menu->removeAction(action);
        if (action == placeholder)
            continue;
        if (QActionGroup *group = action->actionGroup())
            group->removeAction(action);
        action->deleteLater();
    }
}
} // namespace

void MainWindow::buildPortMenu()
{
    QMenu *rateMenu = ui->menuSelectBaudrate;
    QActionGroup *rates = entryGroup(rateMenu);
    removeEntries(rateMenu, rateMenu->actions(), ui->actionNo_baudrates);
    const uint stored = appSettings->getComBaudrate();
    for (const quint32 rate : session->baudRates()) {
        auto *entry = new QAction(QString::number(rate), this);
        entry->setCheckable(true);
        entry->setChecked(rate == stored);
        entry->setData(rate);
        rates->addAction(entry);
        rateMenu->addAction(entry);
    }
    connect(rates, &QActionGroup::triggered, this,
            [this](QAction *entry) { changeBaudRateSlot(static_cast<int>(entry->data().toUInt())); });

    connect(entryGroup(ui->menuSelectPort), &QActionGroup::triggered, this,
            [this](QAction *entry) { choosePort(entry->data().toString()); });
    // Listing the system's ports takes long: the list is read when the menu
    // first opens, and again on "Refresh list" or a choice.
    connect(ui->menuSelectPort, &QMenu::aboutToShow, this, [this] {
        if (!portListRead)
            refreshMenuPort();
    });

    // The form's entries; their toggles are connected with the window's
    // other actions.
    QActionGroup *stopBits = entryGroup(ui->menuStop_bits);
    ui->actionOne_stop_bit->setData(1);
    ui->actionTwo_stop_bits->setData(2);
    stopBits->addAction(ui->actionOne_stop_bit);
    stopBits->addAction(ui->actionTwo_stop_bits);

    refreshMenuBaud();
    refreshMenuStopBits();
}

void MainWindow::refreshMenuPort()
{
    portListRead = true;
    QMenu *menu = ui->menuSelectPort;
    QActionGroup *ports = entryGroup(menu);
    // Everything but the form's placeholder is made anew: the port entries,
    // the separator, "Other port…" and "Refresh list".
    removeEntries(menu, menu->actions(), ui->actionCannot_find_ports);

    QStringList names;
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : available)
        names.append(info.portName());
    // Only the port the store names is ticked: without one, the system's
    // first port stands in for it, but nobody chose it.
    const QString stored = appSettings->getStoredComPort();
    const QList<PortList::Entry> entries =
        PortList::entries(names, PortList::stableNames(portFolder), appSettings->getRecentPorts(), stored);

    if (names.isEmpty())
        menu->addAction(ui->actionCannot_find_ports);
    for (const PortList::Entry &port : entries) {
        auto *entry = new QAction(port.text, this);
        entry->setCheckable(true);
        entry->setData(port.port);
        entry->setChecked(PortList::samePort(port.port, stored));
        ports->addAction(entry);
        menu->addAction(entry);
    }

    menu->addSeparator();
    QAction *other = menu->addAction(tr("Other port\u2026"));
    other->setObjectName(QStringLiteral("actionOther_port"));
    connect(other, &QAction::triggered, this, &MainWindow::askForOtherPort);
    QAction *refresh = menu->addAction(tr("Refresh list"));
    connect(refresh, &QAction::triggered, this, &MainWindow::refreshMenuPort);
}

void MainWindow::choosePort(const QString &port)
{
    // Used from the next opening on; an open port stays as it is.
    appSettings->setComPort(port);
    session->port()->lineSettingsChanged();
    appSettings->setRecentPorts(PortList::withRecent(appSettings->getRecentPorts(), port));
    refreshMenuPort();
}

void MainWindow::askForOtherPort()
{
    // A pseudo-terminal, a stable name under /dev/serial/by-id or a port the
    // system does not list: whatever the serial port module can open.
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("otherPortDialog"));
    dialog.setWindowTitle(tr("Other port"));
    dialog.setLabelText(tr("Serial port (a name such as ttyUSB0, or a path such as /dev/serial/by-id/\u2026):"));
    dialog.setTextValue(appSettings->getStoredComPort());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString port = dialog.textValue().trimmed();
    if (!port.isEmpty())
        choosePort(port);
}

void MainWindow::refreshMenuBaud()
{
    const uint stored = appSettings->getComBaudrate();
    for (QAction *entry : entryGroup(ui->menuSelectBaudrate)->actions())
        entry->setChecked(entry->data().toUInt() == stored);
}

void MainWindow::refreshMenuStopBits()
{
    const int stored = appSettings->getComStopBits();
    for (QAction *entry : entryGroup(ui->menuStop_bits)->actions()) {
        // Only the marks change here; the stop-bit handlers (which reopen
        // the port) answer the operator's clicks alone.
        const QSignalBlocker blocker(entry);
        entry->setChecked(entry->data().toInt() == stored);
    }
}

void MainWindow::changeBaudRateSlot(int BR)
{
    session->port()->changeBaudRate(BR);
    refreshMenuBaud();
}

void MainWindow::setComOneStopBit()
{
    session->port()->setStopBits(1);
}

void MainWindow::setComTwoStopBits()
{
    session->port()->setStopBits(2);
}

void MainWindow::triggComAutoConnectSlot(bool state)
{
    appSettings->setComAutoconnectFlag(state);
}
