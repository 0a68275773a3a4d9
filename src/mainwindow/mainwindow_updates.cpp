// Update check and the help page.
#include "controls/themesheets.h"
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "controls/theme.h"
#include "update/updateinfo.h"
#include "dialogs/aboutdialog.h"
#include "update/filedownloader.h"
#include "settings/appsettings.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>

const QString helpUrl = QStringLiteral("https://ostrel-electronics.example.com/lumatic/help/");

void MainWindow::openHelpSlot()
{
    QDesktopServices::openUrl(QUrl(helpUrl, QUrl::TolerantMode));
}

void MainWindow::checkForUpdatesSlot()
{
    // An earlier check still under way is no longer heard; it goes away
    // when it ends, as every check does.
    if (downloader)
        disconnect(downloader, nullptr, this, nullptr);
    // The window is the parent, so a check still running when the window is destroyed goes with
    // it.
    downloader = new FileDownloader(QUrl(appSettings->getUpdateInfoUrl(), QUrl::TolerantMode), this);
    connect(downloader, &FileDownloader::downloaded, this, &MainWindow::updateRepDownloadedSlot);
    connect(downloader, &FileDownloader::failed, this,
            [this](const QString &reason) { writeToConsoleError(tr("Update check failed: ") + reason + QLatin1Char('.')); });
    // The downloader itself is the receiver here, so the disconnect above, which names only this
    // window as receiver, leaves this clean-up in place for a superseded check.
    connect(downloader, &FileDownloader::finished, downloader, &QObject::deleteLater);
}

void MainWindow::updateRepDownloadedSlot()
{
    if (!downloader)
        return;
    writeToConsole(tr("Checking for updates..."));
    const UpdateInfo::Info info = UpdateInfo::parse(downloader->downloadedData());
    // Leaving here keeps updateLink and aboutUpdateAvailable as the last readable answer set them.
    if (!info.problem.isEmpty()) {
        writeToConsoleError(tr("Update check failed: ") + info.problem + QLatin1Char('.'));
        return;
    }
    // The link is stored as received, even if it is refused below; startUpdateSlot therefore tests
    // it again before opening it.
    updateLink = info.link;

    // The link comes from the network: only a web address is handed to the
    // desktop, which would run whatever a file: link points at.
    const bool openable = UpdateInfo::openableUrl(info.link).isValid();
    // A newer version with a link that cannot be opened counts as no update for the about dialog,
    // so it is not offered there.
    aboutUpdateAvailable = info.isNewer() && openable;
    if (aboutDialog)
        aboutDialog->setUpdateAvailable(*aboutUpdateAvailable);

    // Tested before the link: when the version is not newer, a bad link does not matter and the
    // operator only reads that there is no update.
    if (!info.isNewer()) {
        const QString text = tr("There is no updates available.");
        ui->statusBar->showMessage(text, Theme::statusMessageMs);
        writeToConsole(text);
        return;
    }
    if (!openable) {
        writeToConsoleError(tr("Update link refused: only http and https addresses are opened."));
        return;
    }

    QMessageBox question(QMessageBox::Question, tr("Update is available"),
                         tr("Software update is available. Do you want to update now?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setStyleSheet(Theme::styleSheet(QStringLiteral("updateQuestion")));
    // exec() blocks until the operator answers; No and closing the box both end the method without
    // opening anything.
    if (question.exec() != QMessageBox::Yes)
        return;
    startUpdateSlot();
    writeToConsole(tr("Update is available. Version ") + info.version + tr(". Update is starting!"));
}

void MainWindow::startUpdateSlot()
{
    // Reads the stored link, not a parameter, so it acts on the latest readable answer; before any
    // answer the link gives no valid address.
    const QUrl url = UpdateInfo::openableUrl(updateLink);
    if (!url.isValid()) {
        writeToConsoleError(tr("Update link refused: only http and https addresses are opened."));
        return;
    }
    QDesktopServices::openUrl(url);
}
