#pragma once

#include "config/device.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AboutDeviceDialog;
class AboutDialog;
class AppSettings;
class BitsLayout;
class CalibrateDialog;
class ChangeLimitsDialog;
class Command;
class ComPort;
class FileDownloader;
class QAction;
class QCloseEvent;
class QGridLayout;
class SelectDeviceDialog;
class consoleLogger;
class xmlReader;

namespace Ui {
class MainWindow;
}

// The program's only window and the hub of the application: it owns the
// link, the configuration reader, the console logger and the dialogs, holds
// the loaded device description and makes every connection between them.
// The implementation is split by concern into mainwindow_*.cpp files.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    friend struct MainWindowTester; // test access, tests/support
    friend struct FilesTester;      // settings files and updates, tests/support
    friend struct PanelTester;      // control panel, tests/support

public:
    explicit MainWindow(AppSettings *appSettings, QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void comPortConnectButton_slot();
    void comPortConsoleSend_Slot();
    void readComData_Slot(QByteArray str);
    void writeToConsole(QString str, Qt::GlobalColor color = Qt::yellow);
    void writeToConsoleError(QString str);
    void getPortNewState(bool);
    void startDeviceIdent();
    void loadConfigFinished(bool);
    void loadConfigProgramFinished(bool);
    void comPortTimeout();
    void comPortError(QString);
    void changeBaudRateSlot(int BR);
    void triggComAutoConnectSlot(bool state);
    void triggTemperatureSymbolSlot(QString);
    void refreshMenuView();
    void refreshMenuPort();
    void refreshMenuBaud();
    void refreshMenuStopBits();
    void refreshMenuLimits();
    void refreshMenuCalibrate();
    void refreshMenuFile();
    void readSettingsFile(QString file);
    void loadSettingsSlot();
    void saveSettingsSlot();
    void showAboutDialogSlot();
    void openHelpSlot();
    void checkForUpdatesSlot();
    void updateRepDownloadedSlot();
    void startUpdateSlot();
    void sendLogSlot();
    void hideControlsButtonSlot(bool);
    void loadDeviceConfig(ushort id = 0);
    void loadCommonConfig(QList<availableDev_t> &deviceList);
    void spcialParameterSlot(QString);
    void comSetDataTransfer(bool state);
    void showConsoleSlot(bool state);
    void laserButtonSlot();
    void tecButtonSlot();
    void sendDataToPort(QString msg);
    void sendNextComCommand();
    void prepareToSendNextCommand();
    void toogleCompactModeSlot(bool);
    void reselectDevice();
    void openLimitsWindow(QString name);
    void openCalibrateWindow(QString name);
    void setLedState(QString, ushort);
    void selectedDeviceSlot(QString);
    void setComOneStopBit();
    void setComTwoStopBits();
    void saveCheckboxes();
    void getNewCheckboxesValues();

private:
    // Window (mainwindow.cpp)
    void adjustWindowSize();
    void loadApplicationFont();
    void restoreWindowPosition();
    void saveWindowPosition();

    // Port menu (mainwindow_portmenu.cpp)
    void buildPortMenu();

    // Console and exit (mainwindow_console.cpp)
    bool isExitCancelled();

    // Settings files (mainwindow_settingsfiles.cpp)
    QString chooseSettingsFile(bool forSaving);

    // Connection flow (mainwindow_connection.cpp)
    void setControlsEnabled(bool enable);
    void clearDeviceControls();
    void deviceIdReceived(quint16 id);
    void resumeDevice();

    // Polling (mainwindow_polling.cpp)
    void pollNext();
    void setLinkState(bool state);

    // Control panel (mainwindow_panel.cpp)
    void buildControls();
    void restoreCheckboxes(Command *cmd);
    bool checkboxesFileExists();

    QString checkboxDir;
    QString checkboxPrefix;
    Ui::MainWindow *ui = nullptr;
    AppSettings *appSettings = nullptr;
    bool portOpen = false;
    QPointer<xmlReader> reader;
    device_t device;
    QList<QAction *> recentFileActions;
    QList<QAction *> limitActions;
    QList<QAction *> calibrateActions;
    QPointer<FileDownloader> downloader;
    // Code of the command the polling walk visits next; empty: the first one.
    QString pollPosition;
    quint16 previousDeviceId = 0;
    bool linkActive = false;
    QPointer<ComPort> comPort;
    QPointer<BitsLayout> bitsLayout;
    QPointer<QGridLayout> textGrid;
    bool configLoaded = false;
    bool autosendEnabled = true;
    QPointer<AboutDialog> aboutDialog;
    QPointer<consoleLogger> logger;
    QList<availableDev_t> deviceList;
    QPointer<ChangeLimitsDialog> limitsDialog;
    QPointer<CalibrateDialog> calibrateDialog;
    QPointer<AboutDeviceDialog> aboutDeviceDialog;
    QList<quint32> baudList;
    bool pollAll = true;
    SelectDeviceDialog *selectDeviceDialog = nullptr;
    quint16 currentDeviceId = 0;
    bool restoreCheckboxesPending = false;
    bool saveCheckboxesPending = false;
    QMap<QString, quint16> pendingCheckboxValues;
    // Asks for a settings file to load or save, starting in startDir; empty
    // when cancelled. Unset: the file dialogs. Tests put their own in place.
    std::function<QString(bool forSaving, const QString &startDir)> settingsFileChooser;
    // Makes the parameter controls and option boxes the reader describes.
    std::unique_ptr<DeviceWidgetFactory> widgetFactory;
    // Read requests the polling walk has sent; lets a reply tell whether its
    // handling already continued the walk.
    quint64 walkRequestCount = 0;
    // J0702 has been sent and its answer not seen yet.
    bool identificationPending = false;
};
