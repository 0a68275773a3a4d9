/*
 * Lets a test read and force private state of the main window without going through its widgets.
 */
#pragma once

#include "dialogs/filedownloader.h"
#include "httpresponder.h"
#include "mainwindow/mainwindow.h"
#include "messageboxsupport.h"

#include <QString>

#include <functional>

// Reaches the main window's settings-file and update state (a friend of
// MainWindow).
struct FilesTester
{
    using Chooser = std::function<QString(bool forSaving, const QString &startDir)>;
    // The chooser given before is dropped; this one is moved into the window.
    static void setChooser(MainWindow &w, Chooser chooser) { w.settingsFileChooser = std::move(chooser); }
    // A non-const reference: assigning to the result changes the window's own flag directly,
    // without going through its methods.
    static bool &configLoaded(MainWindow &w) { return w.configLoaded; }
    static quint16 &currentDeviceId(MainWindow &w) { return w.currentDeviceId; }
    static bool &autosendEnabled(MainWindow &w) { return w.autosendEnabled; }
    static bool &linkActive(MainWindow &w) { return w.linkActive; }
    static const QList<QAction *> &recentFileActions(MainWindow &w) { return w.recentFileActions; }
    static FileDownloader *downloader(MainWindow &w) { return w.downloader; }
};
