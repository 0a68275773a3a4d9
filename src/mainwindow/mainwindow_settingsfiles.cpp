// Settings files (*.msf) and the recent-files part of the File menu.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "config/command.h"
#include "settings/appsettings.h"
#include "settings/settingsfile.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextStream>

namespace {
QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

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

// Switches a flag off for a scope and puts the old value back on the way out.
class FlagOff
{
public:
    explicit FlagOff(bool &flag)
        : flag(flag)
        , saved(flag)
    {
        flag = false;
    }
    ~FlagOff() { restore(); }
    void restore() { flag = saved; }

private:
    bool &flag;
    bool saved;
};
} // namespace

QString MainWindow::chooseSettingsFile(bool forSaving)
{
    QString startDir = appSettings->getLastSaveDirectory();
    if (!QDir(startDir).exists())
        startDir = QDir::homePath();

    QString file;
    if (settingsFileChooser) {
        file = settingsFileChooser(forSaving, startDir);
    } else {
        const QString caption = tr("Select file");
        const QString filter = tr("Settings files (*.msf)");
        file = forSaving ? QFileDialog::getSaveFileName(this, caption, startDir, filter)
                         : QFileDialog::getOpenFileName(this, caption, startDir, filter);
    }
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
    recentFileActions << ui->menuFile->addSeparator();

    const QStringList stored = toStringList(appSettings->getRecentOpenFiles());
    for (const QString &path : stored) {
        if (!QFile::exists(path)) {
            appSettings->removeRecentOpenFiles(path);
            continue;
        }
        QAction *action = ui->menuFile->addAction(path);
        connect(action, &QAction::triggered, this, [this, path] { readSettingsFile(path); });
        action->setEnabled(linkActive);
        recentFileActions << action;
    }
}

void MainWindow::readSettingsFile(QString file)
{
    if (!QFile::exists(file)) {
        appSettings->removeRecentOpenFiles(file);
        refreshMenuFile();
        const QString text = tr("Settings file ") + quoted(file) + tr(" is not exist.");
        writeToConsoleError(text);
        QMessageBox::warning(this, tr("Settings file wasn't loaded"), text, QMessageBox::Ok);
        return;
    }

    FlagOff autosendOff(autosendEnabled);

    // The whole file is read and checked before anything goes to the board:
    // a driver must not get values meant for another model.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        writeToConsoleError(in.errorString());
        return;
    }
    QStringList lines;
    QTextStream stream(&in);
    while (!stream.atEnd())
        lines << stream.readLine();
    in.close();

    const SettingsFile::Contents contents = SettingsFile::parse(lines);
    QString refusal;
    switch (contents.verdictFor(currentDeviceId)) {
    case SettingsFile::Contents::Verdict::Accepted:
        writeToConsole(tr("Load config file ") + quoted(file) + tr(" for devID: ")
                       + QString::number(currentDeviceId));
        for (const QString &request : contents.requests)
            sendDataToPort(request);
        return;
    case SettingsFile::Contents::Verdict::OtherDevice:
        refusal = tr("This configuration file was created for another device");
        break;
    case SettingsFile::Contents::Verdict::NoDeviceLine:
        refusal = tr("This configuration file does not name its device");
        break;
    }
    // Polling is back on before the box opens: replies arriving while it is
    // open must keep the walk going.
    autosendOff.restore();
    writeToConsoleError(refusal);
    QMessageBox::warning(this, tr("Config file wasn't loaded"), refusal, QMessageBox::Ok);
}

void MainWindow::loadSettingsSlot()
{
    const QString file = chooseSettingsFile(false);
    if (!file.isEmpty())
        readSettingsFile(file);
}

void MainWindow::saveSettingsSlot()
{
    if (!configLoaded)
        return;
    QString file = chooseSettingsFile(true);
    if (file.isEmpty())
        return;
    file = QFileInfo(SettingsFile::withExtension(file)).absoluteFilePath();

    {
        FlagOff autosendOff(autosendEnabled);

        QMap<QString, int> rawValues;
        for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it) {
            // A register the board has not reported yet would be saved as
            // FFFF and written back as such; it is left out instead.
            if (it.value() && it.value()->hasValue())
                rawValues.insert(it.key(), it.value()->getRawValue());
        }
        QList<SettingsFile::OptionState> options;
        for (const checkBox_t &option : qAsConst(device.checkBoxes)) {
            const bool ticked = option.checkBox && option.checkBox->isChecked();
            options << SettingsFile::OptionState{option.code, ticked ? option.onCommand : option.offCommand};
        }
        const QStringList lines = SettingsFile::compose(currentDeviceId, rawValues, options);

        // Written aside and renamed over the old file only when complete, so
        // a failed save leaves the previous preset intact.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
            writeToConsoleError(out.errorString());
        } else {
            QTextStream stream(&out);
            for (const QString &line : lines)
                stream << line << '\n';
            stream.flush();
            if (!out.commit())
                writeToConsoleError(out.errorString());
        }
    }

    const QStringList recent = SettingsFile::withRecentFile(toStringList(appSettings->getRecentOpenFiles()), file);
    appSettings->setRecentOpenFiles(toVariantList(recent));
    refreshMenuFile();
}
