// Settings files (*.msf) and the recent-files part of the File menu.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "settings/settingsfile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// Keeps order and length: a variant that has no string form becomes an empty string instead of
// being dropped.
QStringList toStringList(const QList<QVariant> &list)
{
    QStringList strings;
    for (const QVariant &v : list)
        strings << v.toString();
    return strings;
}

QList<QVariant> toVariantList(const QStringList &list)
{
    QList<QVariant> variants;
    for (const QString &s : list)
        variants << s;
    return variants;
}
} // namespace

QString MainWindow::chooseSettingsFile(bool forSaving)
{
    QString startDir = appSettings->getLastSaveDirectory();
    if (!QDir(startDir).exists())
        startDir = QDir::homePath();

    QString file;
    // When a chooser function is set it replaces the file dialogs. It gets the same start folder,
    // and its answer goes through the same handling below.
    if (settingsFileChooser) {
        file = settingsFileChooser(forSaving, startDir);
    } else {
        const QString caption = tr("Select file");
        const QString filter = tr("Settings files (*.msf)");
        file = forSaving ? QFileDialog::getSaveFileName(this, caption, startDir, filter)
                         : QFileDialog::getOpenFileName(this, caption, startDir, filter);
    }
    // An empty name means the choice was cancelled. The remembered folder then stays as it was,
    // and callers must test for the empty result.
    if (!file.isEmpty())
        appSettings->setLastSaveDirectory(QFileInfo(file).absolutePath());
    return file;
}

void MainWindow::refreshMenuFile()
{
    // deleteLater: the entry being rebuilt may be the one whose trigger
    // led here (a recent file that has gone missing).
    for (QAction *action : qAsConst(recentFileActions)) {
        ui->menuFile->removeAction(action);
        action->deleteLater();
    }
    recentFileActions.clear();
    // The separator goes on the list with the entries, so the next rebuild takes it off too;
    // otherwise separators would pile up in the menu.
    recentFileActions << ui->menuFile->addSeparator();

    // This is a list of its own, so dropping a vanished file from the store inside the loop does
    // not disturb the iteration.
    const QStringList stored = toStringList(appSettings->getRecentOpenFiles());
    for (const QString &path : stored) {
        if (!QFile::exists(path)) {
            appSettings->removeRecentOpenFiles(path);
            continue;
        }
        QAction *action = ui->menuFile->addAction(path);
        // The path is captured by value because the entry is triggered long after this loop and
        // its list are gone.
        connect(action, &QAction::triggered, this, [this, path] { readSettingsFile(path); });
        action->setEnabled(session->isLinkActive());
        recentFileActions << action;
    }
}

void MainWindow::readSettingsFile(QString file)
{
    const DeviceSession::PresetResult result = session->loadSettingsFile(file);
    switch (result.status) {
    case DeviceSession::PresetResult::Status::Missing:
        // The store is changed before the rebuild, since the menu is made from the store, and both
        // are done before the modal box holds up this method.
        appSettings->removeRecentOpenFiles(file);
        refreshMenuFile();
        QMessageBox::warning(this, tr("Settings file wasn't loaded"), result.message, QMessageBox::Ok);
        break;
    case DeviceSession::PresetResult::Status::Refused:
        // Nothing was sent: the operator must not take the preset as applied.
        QMessageBox::warning(this, tr("Settings file wasn't loaded"), result.message, QMessageBox::Ok);
        break;
    case DeviceSession::PresetResult::Status::OtherDevice:
    case DeviceSession::PresetResult::Status::NoDeviceLine:
        QMessageBox::warning(this, tr("Config file wasn't loaded"), result.message, QMessageBox::Ok);
        break;
    // These two outcomes open no box here. With every case named and no default, a compiler can
    // point out a status added later.
    case DeviceSession::PresetResult::Status::Loaded:
    case DeviceSession::PresetResult::Status::Unreadable:
        break;
    }
}

void MainWindow::loadSettingsSlot()
{
    const QString file = chooseSettingsFile(false);
    if (!file.isEmpty())
        readSettingsFile(file);
}

void MainWindow::saveSettingsSlot()
{
    // Without a loaded configuration the method ends before the operator is asked for a name.
    if (!session->isConfigLoaded())
        return;
    QString file = chooseSettingsFile(true);
    if (file.isEmpty())
        return;
    // The name the session returns, not the one picked, goes on the recent list. If no file exists
    // under that name, refreshMenuFile takes it off again.
    file = session->saveSettingsFile(file);

    const QStringList recent = SettingsFile::withRecentFile(toStringList(appSettings->getRecentOpenFiles()), file);
    appSettings->setRecentOpenFiles(toVariantList(recent));
    refreshMenuFile();
}
