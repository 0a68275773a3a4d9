#pragma once

#include "app/globals.h"
#include "config/command.h"
#include "config/xmlreader.h"
#include "controls/bitslayout.h"
#include "controls/calibratedialog.h"
#include "controls/changelimitsdialog.h"
#include "link/comport.h"
#include "mainwindow/mainwindow.h"
#include "settings/appsettings.h"
#include "testsupport.h"

#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QString>

// Reaches into the main window's control panel for the tests (a friend of
// MainWindow). It drives the panel the way the connection flow does, but on
// its own, so that panel tests see only what the panel does:
//
//     PanelTester::useSampleConfig();           // DDBconfig.xml of the sources
//     MainWindow w(&appSettings);
//     PanelTester::openPort(w);                 // the port named in the settings
//     QVERIFY(PanelTester::load(w, 0x0A1B));    // description read, panel built
struct PanelTester
{
    static device_t &device(MainWindow &w) { return w.device; }
    static BitsLayout *bits(MainWindow &w) { return w.bitsLayout; }
    static ComPort *comPort(MainWindow &w) { return w.comPort; }
    static ChangeLimitsDialog *limitsDialog(MainWindow &w) { return w.limitsDialog; }
    static CalibrateDialog *calibrateDialog(MainWindow &w) { return w.calibrateDialog; }
    static QMap<QString, quint16> &pendingCheckboxValues(MainWindow &w) { return w.pendingCheckboxValues; }
    static bool &restoreCheckboxesPending(MainWindow &w) { return w.restoreCheckboxesPending; }
    static bool &saveCheckboxesPending(MainWindow &w) { return w.saveCheckboxesPending; }
    static QString checkboxDir(MainWindow &w) { return w.checkboxDir; }

    static void buildControls(MainWindow &w) { w.buildControls(); }
    static void clearDeviceControls(MainWindow &w) { w.clearDeviceControls(); }
    static void restoreCheckboxes(MainWindow &w, Command *cmd) { w.restoreCheckboxes(cmd); }
    static bool checkboxesFileExists(MainWindow &w) { return w.checkboxesFileExists(); }
    static void getNewCheckboxesValues(MainWindow &w) { w.getNewCheckboxesValues(); }
    static void saveCheckboxes(MainWindow &w) { w.saveCheckboxes(); }
    static void setLedState(MainWindow &w, const QString &code, ushort value) { w.setLedState(code, value); }
    static void openLimitsWindow(MainWindow &w, const QString &name) { w.openLimitsWindow(name); }
    static void openCalibrateWindow(MainWindow &w, const QString &name) { w.openCalibrateWindow(name); }
    static void spcialParameterSlot(MainWindow &w, const QString &text) { w.spcialParameterSlot(text); }

    // Copies the sample configuration into the working directory.
    static bool useSampleConfig()
    {
        QFile::remove(QStringLiteral("DDBconfig.xml"));
        return QFile::copy(TestSupport::sourceDir() + QStringLiteral("/DDBconfig.xml"),
                           QStringLiteral("DDBconfig.xml"));
    }

    // Opens the link on the port named in the settings, with the window
    // told only that the port is open: no identification, no polling, so
    // the board sees exactly the requests the panel makes.
    static bool openPort(MainWindow &w)
    {
        QObject::disconnect(w.comPort, &ComPort::portNewState, &w, nullptr);
        w.comPort->setPortState(true);
        w.portOpen = w.comPort->isOpen();
        w.autosendEnabled = false;
        return w.portOpen;
    }

    // What a successful load does for the panel: the description is read
    // (replacing the previous one), the panel built, every register made due
    // and the saved option states read when there are any.
    static bool load(MainWindow &w, quint16 id)
    {
        // The connection flow's own handler stays out of it.
        QObject::disconnect(w.reader, &xmlReader::endOfLoadingConfig, &w, nullptr);
        QSignalSpy finished(w.reader, &xmlReader::endOfLoadingConfig);
        w.clearDeviceControls();
        w.reader->parseDeviceConfig(commonConfigPath, w.device, id);
        if (finished.count() != 1 || !finished.at(0).at(0).toBool())
            return false;
        w.configLoaded = true;
        w.currentDeviceId = w.device.id;
        w.buildControls();
        for (Command *command : qAsConst(w.device.commands))
            command->pollOnNextTurn();
        w.restoreCheckboxesPending = true;
        if (w.checkboxesFileExists())
            w.getNewCheckboxesValues();
        return true;
    }
};
