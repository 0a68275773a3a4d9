// What is live and what is not: values older than two polling passes are
// dimmed, the laser's and the TEC's states read "unknown" while the link is
// down, and the lit faults are named in the status bar, not shown by colour
// alone.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "config/command.h"
#include "controls/bitslayout.h"
#include "controls/parametercontroller.h"
#include "controls/theme.h"
#include "controls/themesheets.h"
#include "protocol/protocol.h"
#include "session/devicesession.h"
#include "session/ledstrip.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace {
// How often the ages are looked at; a value shows as stale this much late
// at most.
constexpr int ageCheckMs = 500;
} // namespace

void MainWindow::watchValueAges()
{
    ageTimer = new QTimer(this);
    ageTimer->setInterval(ageCheckMs);
    connect(ageTimer, &QTimer::timeout, this, &MainWindow::markValueAges);
    connect(session, &DeviceSession::reading, this,
            [this](const Reading &reading) { valueAges.read(reading.code, reading.time.toMSecsSinceEpoch()); });
    connect(session, &DeviceSession::pollPassCompleted, this,
            [this] { valueAges.passCompleted(QDateTime::currentMSecsSinceEpoch()); });
    connect(session->leds(), &LedStrip::ledFaultReported, this, &MainWindow::showLedFault);

    faultsLabel = new QLabel(ui->statusBar);
    faultsLabel->setObjectName(QStringLiteral("faultsLabel"));
    faultsLabel->setStyleSheet(Theme::styleSheet(QStringLiteral("faultsLabel")));
    faultsLabel->hide();
    ui->statusBar->addPermanentWidget(faultsLabel);
    connect(bitsLayout, &BitsLayout::faultsChanged, this, &MainWindow::showFaults);
}

void MainWindow::startValueAges(bool start)
{
    // Each description starts without ages; none are kept without one.
    valueAges.clear();
    for (const QString &code : qAsConst(staleCodes))
        showValueAge(code, false, QString());
    staleCodes.clear();
    if (start)
        ageTimer->start();
    else
        ageTimer->stop();
}

void MainWindow::markValueAges()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it) {
        Command *command = it.value();
        if (!command)
            continue;
        const QString &code = it.key();
        const bool stale = valueAges.isStale(code, command->getInterval(), now);
        if (stale == staleCodes.contains(code))
            continue;
        if (stale)
            staleCodes.insert(code);
        else
            staleCodes.remove(code);
        const QString tip =
            stale ? tr("last read %1")
                        .arg(QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(valueAges.lastRead(code)),
                                                   QStringLiteral("HH:mm:ss")))
                  : QString();
        showValueAge(code, stale, tip);
    }
}

void MainWindow::showValueAge(const QString &code, bool stale, const QString &tip)
{
    for (ParameterController *controller : panelWidgets.controllers()) {
        if (controller)
            controller->setValueAge(code, stale, tip);
    }
    if (!bitsLayout)
        return;
    // An indicator is as old as the newest of the registers it shows.
    for (const leds_t &led : qAsConst(device.leds)) {
        bool watches = false;
        bool allStale = true;
        for (const ledMask_t &rule : led.masks) {
            if (!device.commands.contains(rule.code))
                continue;
            watches = watches || rule.code == code;
            allStale = allStale && staleCodes.contains(rule.code);
        }
        if (watches)
            bitsLayout->setElementStale(bitsLayout->getElementId(led.label), allStale ? tip : QString());
    }
}

void MainWindow::showStatesUnknown(bool unknown)
{
    if (!bitsLayout)
        return;
    // The laser's and the TEC's state words: whatever the indicators showed
    // last is not known to hold while nothing is heard from the board.
    for (const leds_t &led : qAsConst(device.leds)) {
        for (const ledMask_t &rule : led.masks) {
            if (rule.code.compare(laserStateCode, Qt::CaseInsensitive) == 0
                || rule.code.compare(tecStateCode, Qt::CaseInsensitive) == 0) {
                bitsLayout->setElementUnknown(bitsLayout->getElementId(led.label), unknown);
                break;
            }
        }
    }
}

void MainWindow::showLedFault(int index, const QString &fault)
{
    if (bitsLayout)
        bitsLayout->setElementFault(index, fault);
}

void MainWindow::showFaults()
{
    const QStringList faults = bitsLayout ? bitsLayout->activeFaults() : QStringList();
    faultsLabel->setText(faults.isEmpty() ? QString()
                                          : QString(QChar(Theme::faultSign)) + QLatin1Char(' ')
                                                + tr("Faults: %1").arg(faults.join(QStringLiteral(", "))));
    faultsLabel->setAccessibleName(faultsLabel->text());
    faultsLabel->setVisible(!faults.isEmpty());
}
