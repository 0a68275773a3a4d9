// The Trends view (View menu) and recording to CSV (File menu); both work
// on what the session reports and send nothing to the board.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "controls/windowplaces.h"
#include "recording/csvrecorder.h"
#include "recording/trendfeed.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "trends/trendswindow.h"

#include <QAction>

void MainWindow::addTrendsEntries()
{
    trendFeed = station->trendFeed();
    // One recording for the panel and the command interface (the station
    // hands it to the server): started by either, it shows in both and
    // either stops it.
    recorder = station->recorder();

    ui->menuView->addSeparator();
    trendsAction = ui->menuView->addAction(tr("Trends"));
    trendsAction->setObjectName(QStringLiteral("actionTrends"));
    trendsAction->setCheckable(true);
    connect(trendsAction, &QAction::triggered, this, &MainWindow::showTrends);

    recordAction = ui->menuFile->addAction(QString());
    recordAction->setObjectName(QStringLiteral("actionRecord_to_CSV"));
    connect(recordAction, &QAction::triggered, this, &MainWindow::recordToCsv);
    connect(recorder, &CsvRecorder::recordingChanged, this, &MainWindow::showRecording);
    // Started here or by a script: what became of the recording is said on
    // the console.
    connect(recorder, &CsvRecorder::nameTaken, this, [this](const QString &requested, const QString &used) {
        writeToConsole(CsvRecorder::nameTakenText(requested, used));
    });
    connect(recorder, &CsvRecorder::failed, this, [this](const QString &text) {
        writeToConsoleError(tr("Recording stopped: ") + text);
    });
    showRecording(false);
}

TrendsWindow *MainWindow::trends()
{
    if (!trendsWindow) {
        trendsWindow = new TrendsWindow(trendFeed, recorder, this);
        trendsWindow->setTemperatureSymbol(appSettings->getTemperatureSymbol());
        windowPlaces->watch(trendsWindow, QStringLiteral("trends"));
        showTrendsSource();
        // Closing the window unticks its entry.
        connect(trendsWindow, &TrendsWindow::visibilityChanged, trendsAction, &QAction::setChecked);
    }
    return trendsWindow;
}

void MainWindow::showTrends(bool show)
{
    TrendsWindow *window = trends();
    window->setVisible(show);
    if (show) {
        window->raise();
        window->activateWindow();
    }
}

void MainWindow::recordToCsv()
{
    trends()->recordToCsv();
}

void MainWindow::showRecording(bool recording)
{
    recordAction->setText(recording ? tr("Stop recording") : tr("Record to CSV…"));
}

void MainWindow::showTrendsSource()
{
    if (trendsWindow)
        trendsWindow->setSource(device.name, appSettings->getComPort());
}
