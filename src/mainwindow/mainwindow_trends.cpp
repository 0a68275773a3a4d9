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
#include "trends/recordingcontrol.h"
#include "trends/savefilechooser.h"
#include "trends/trendswindow.h"

#include <QAction>

void MainWindow::addTrendsEntries()
{
    trendFeed = station->trendFeed();
    // One recording for the panel and the command interface (the station
    // hands it to the server): started by either, it shows in both and
    // either stops it.
    recorder = station->recorder();
    // One control for File -> Record and the Trends view's row, with the
    // chooser the view's exports share.
    recording = new RecordingControl(recorder, new SaveFileChooser(this), this);

    ui->menuView->addSeparator();
    trendsAction = ui->menuView->addAction(tr("Trends"));
    trendsAction->setObjectName(QStringLiteral("actionTrends"));
    trendsAction->setCheckable(true);
    connect(trendsAction, &QAction::triggered, this, &MainWindow::showTrends);

    recordAction = ui->menuFile->addAction(QString());
    recordAction->setObjectName(QStringLiteral("actionRecord_to_CSV"));
    connect(recordAction, &QAction::triggered, this, &MainWindow::recordToCsv);
    connect(recording, &RecordingControl::changed, this, &MainWindow::showRecording);
    // Started here or by a script: what became of the recording is said on
    // the console.
    connect(recorder, &CsvRecorder::nameTaken, this, [this](const QString &requested, const QString &used) {
        writeToConsole(CsvRecorder::nameTakenText(requested, used));
    });
    connect(recorder, &CsvRecorder::failed, this, [this](const QString &text) {
        writeToConsoleError(tr("Recording stopped: ") + text);
    });
    showRecording();
}

TrendsWindow *MainWindow::trends()
{
    if (!trendsWindow) {
        trendsWindow = new TrendsWindow(trendFeed, recording, this);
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
    // The file is asked for here: the Trends view need not be open.
    recording->toggle(this);
}

void MainWindow::showRecording()
{
    recordAction->setText(recording->actionText());
}

void MainWindow::showTrendsSource()
{
    if (trendsWindow)
        trendsWindow->setSource(device.name, appSettings->getComPort());
}
