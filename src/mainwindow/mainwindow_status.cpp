// The status bar's lasting parts: how far a run of writes (a preset) has
// come, and that a lost port is waited for. They sit at its right, apart
// from the passing messages, which they never replace.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "session/portlifecycle.h"

#include <QLabel>
#include <QProgressBar>

void MainWindow::buildStatusIndicators()
{
    portWaitLabel = new QLabel(ui->statusBar);
    portWaitLabel->setObjectName(QStringLiteral("portWaitLabel"));
    portWaitLabel->hide();
    writeProgressLabel = new QLabel(ui->statusBar);
    writeProgressLabel->setObjectName(QStringLiteral("writeProgressLabel"));
    writeProgressLabel->hide();
    writeProgressBar = new QProgressBar(ui->statusBar);
    writeProgressBar->setObjectName(QStringLiteral("writeProgressBar"));
    writeProgressBar->setTextVisible(false);
    writeProgressBar->setMaximumWidth(160);
    writeProgressBar->hide();
    ui->statusBar->addPermanentWidget(portWaitLabel);
    ui->statusBar->addPermanentWidget(writeProgressLabel);
    ui->statusBar->addPermanentWidget(writeProgressBar);

    connect(session->requests(), &FollowedRequests::writeProgress, this, &MainWindow::showWriteProgress);
    connect(session->requests(), &FollowedRequests::writeSequenceFinished, this,
            &MainWindow::showWriteSequenceFinished);
    connect(session->port(), &PortLifecycle::waitingForPortChanged, this, &MainWindow::showWaitingForPort);
}

void MainWindow::showWriteProgress(const QString &label, int written, int total)
{
    writeProgressLabel->setText(tr("%1: %2 of %3").arg(label).arg(written).arg(total));
    writeProgressBar->setRange(0, total);
    writeProgressBar->setValue(written);
    writeProgressLabel->show();
    writeProgressBar->show();
}

void MainWindow::showWriteSequenceFinished()
{
    // The console has the closing line.
    writeProgressLabel->hide();
    writeProgressBar->hide();
}

void MainWindow::showWaitingForPort(bool waiting, const QString &port)
{
    portWaitLabel->setText(waiting ? tr("Waiting for %1 to come back (Autoconnect)").arg(port) : QString());
    portWaitLabel->setVisible(waiting);
}
