#pragma once

#include "controls/bitslayout.h"
#include "controls/calibratedialog.h"
#include "controls/changelimitsdialog.h"
#include "dialogs/aboutdialog.h"
#include "update/filedownloader.h"
#include "log/consolelogger.h"
#include "mainwindow/mainwindow.h"
#include "recording/csvrecorder.h"
#include "recording/trendfeed.h"
#include "session/devicesession.h"
#include "trends/recordingcontrol.h"
#include "trends/trendswindow.h"

#include <QAction>
#include <QList>

// What the main window holds, for the tests to look at (a friend of
// MainWindow). It hands out the window's parts and changes nothing itself;
// tests drive the window through its widgets and actions, or the session
// through its public interface.
struct MainWindowProbe
{
    static DeviceSession &session(const MainWindow &w) { return *w.session; }
    static const device_t &device(const MainWindow &w) { return w.device; }
    // The panel's widgets of the loaded description.
    static const QList<ParameterController *> &controllers(const MainWindow &w) { return w.panelWidgets.controllers(); }
    static QCheckBox *optionBox(const MainWindow &w, int option) { return w.panelWidgets.checkBox(option); }
    static BitsLayout *bits(const MainWindow &w) { return w.bitsLayout; }
    static AboutDialog *aboutDialog(const MainWindow &w) { return w.aboutDialog; }
    static consoleLogger *logger(const MainWindow &w) { return w.logger; }
    static ChangeLimitsDialog *limitsDialog(const MainWindow &w) { return w.limitsDialog; }
    static CalibrateDialog *calibrateDialog(const MainWindow &w) { return w.calibrateDialog; }
    static FileDownloader *downloader(const MainWindow &w) { return w.downloader; }
    static QList<QAction *> recentFileActions(const MainWindow &w) { return w.recentFileActions; }
    static TrendFeed *trendFeed(const MainWindow &w) { return w.trendFeed; }
    static CsvRecorder *recorder(const MainWindow &w) { return w.recorder; }
    // File -> Record and the Trends view's recording row.
    static RecordingControl *recordingControl(const MainWindow &w) { return w.recording; }
    // Null until the Trends view is first opened.
    static TrendsWindow *trendsWindow(const MainWindow &w) { return w.trendsWindow; }
};
