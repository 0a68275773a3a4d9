#pragma once

#include "automation/automationoptions.h"
#include "config/device.h"
#include "controls/panelwidgets.h"
#include "safety/alarmlist.h"
#include "session/valueages.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The command line's -d/--debug: the console is shown from the start. Set
// by the entry before the window is made; read once, when it is built.
extern bool debugMode;
// The web page Help opens.
extern const QString helpUrl;

class AboutDeviceDialog;
class AboutDialog;
class AlarmBanner;
class AlarmListDialog;
class AppSettings;
class BoardPublisher;
class BitsLayout;
class CalibrateDialog;
class ChangeLimitsDialog;
class CommandServer;
class ConsoleFeed;
class CsvRecorder;
class DesktopNotifier;
class DeviceSession;
class FileDownloader;
class QAction;
class QCloseEvent;
class QShowEvent;
class QGridLayout;
class QLabel;
class QProgressBar;
class QMenu;
class QTimer;
class RecipeWindow;
class RecordingControl;
class SafetySupervisor;
class SelectDeviceDialog;
class Station;
class TrendFeed;
class TrendsWindow;
class WindowPlaces;
class consoleLogger;
struct Reading;

namespace Ui {
class MainWindow;
}

// The program's only window: the view of a station's device session. It
// renders what the session reports (console, port and link state, the panel
// built from the loaded description, values, LEDs, options, laser and TEC)
// and hands on what the operator does. The station (session, console logger,
// trend feed, recorder, command server) is made before the window and
// outlives it; the window owns the dialogs. The implementation is split by
// concern into mainwindow_*.cpp files.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    friend struct MainWindowProbe; // read-only test access, tests/support

public:
    explicit MainWindow(Station *station, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Asks for a settings file to load or save, starting in startDir; returns
    // an empty name when cancelled. Unset: the file dialogs.
    using SettingsFileChooser = std::function<QString(bool forSaving, const QString &startDir)>;
    void setSettingsFileChooser(SettingsFileChooser chooser);
    // Asks for a recipe to run (File → Run recipe…); empty when cancelled.
    // Unset: the file dialog.
    using RecipeChooser = std::function<QString(const QString &startDir)>;
    void setRecipeChooser(RecipeChooser chooser);
    // The Recipe view, made when first asked for.
    RecipeWindow *recipeWindow();
    // Where the Port menu looks for the stable names of USB serial adapters
    // (udev's /dev/serial/by-id).
    void setStableNameFolder(const QString &folder);

    // The command line's choices for the command server (--scpi,
    // --scpi-address, --scpi-port); taken up when the window starts it.
    void applyCommandLine(const AutomationOptions &options);
    CommandServer *commandServer() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void comPortConnectButton_slot();
    void showEntryNote(const QString &text);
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
    void connectSession();
    void adjustWindowSize();
    // Sized for the screen it is on (the panel scrolls below its whole size)
    // and kept inside it. A maximised or full-screen window keeps the size
    // the operator chose.
    enum class FitMode { Fit, GrowOnly };
    void fitToScreen(FitMode mode);
    void activateLayouts();
    void stackConsoleButtons(bool stacked);
    void nameForScreenReaders();
    void addMenuMnemonics();
    void growToContents();
    void loadApplicationFont();
    void restoreWindowPosition();
    void saveWindowPosition();

    // Port menu (mainwindow_portmenu.cpp)
    void buildPortMenu();
    // Stores the port for the next opening and among the recent ones.
    void choosePort(const QString &port);
    void askForOtherPort();

    // Command server (mainwindow_automation.cpp): its Port menu entry and
    // the status bar's note while a script is connected.
    void setUpAutomation();
    void startAutomationIfWanted();
    void setCommandServerOn(bool on);
    void showCommandClients(int count);

    // Publishing to MQTT (mainwindow_publishing.cpp): Port -> "Publish to
    // MQTT…", and the board's publisher while it is on.
    void setUpPublishing();
    void openPublishing();
    // Publishes as the settings say, with a new connection: off, or on
    // under the port's file name.
    void applyPublishing();

    // Console and exit (mainwindow_console.cpp)
    bool isExitCancelled();

    // Settings files (mainwindow_settingsfiles.cpp)
    QString chooseSettingsFile(bool forSaving);

    // Safety supervisor (mainwindow_safety.cpp): the alarm banner and the
    // alarm list, the laser button while the laser permit waits, the ramps
    // on the panel, a desktop notification while the window is not active.
    void watchSafety();
    void showAlarms();
    void alarmChanged(const AlarmList::Alarm &alarm, AlarmList::Change change);
    void showAlarmList();
    void showLaserPermit();
    void showRamp(const QString &param, double target);
    void endRamp(const QString &param);

    // Trends and recording (mainwindow_trends.cpp)
    void addTrendsEntries();
    TrendsWindow *trends();
    void showTrends(bool show);
    void recordToCsv();
    void showRecording();
    // The model and port the Trends view's exports name.
    void showTrendsSource();

    // Recipes (mainwindow_recipes.cpp)
    void addRecipeEntries();
    void runRecipe();
    void runRecipeFile(const QString &path);
    void rememberRecipe(const QString &path);
    void refreshRecentRecipes();

    // Connection flow (mainwindow_connection.cpp): what the session reports.
    void showPortChange(bool open);
    void showPortError(const QString &message);
    void showAutosend(bool on);
    void showResumedDevice();
    void showModelChoice(const QStringList &names, int index);
    void setControlsEnabled(bool enable);
    void setLinkState(bool state);

    // Control panel (mainwindow_panel.cpp)
    void buildControls();
    void clearDeviceControls();
    void showClearedPanel();
    void showLed(int index, const QColor &color);
    void showLaserState(bool on);
    void showTecState(bool on);
    void showOptionState(int index, bool checked);
    // A register's value as the session read it: the controllers that show
    // that register take it.
    void showReading(const Reading &reading);
    void setPanelTabOrder();

    // Live values (mainwindow_livevalues.cpp): stale values dimmed, the
    // laser's and TEC's states unknown while the link is down, lit faults
    // named in the status bar.
    void watchValueAges();
    void startValueAges(bool start);
    void markValueAges();
    void showValueAge(const QString &code, bool stale, const QString &tip);
    void showStatesUnknown(bool unknown);
    void showLedFault(int index, const QString &fault);
    void showFaults();

    // Status bar (mainwindow_status.cpp)
    void buildStatusIndicators();
    void showWriteProgress(const QString &label, int written, int total);
    void showWriteSequenceFinished();
    void showWaitingForPort(bool waiting, const QString &port);

    Ui::MainWindow *ui = nullptr;
    // The board this window shows, with what works on it.
    Station *station = nullptr;
    AppSettings *appSettings = nullptr;
    // The board without the window: link, reader, description and their flow.
    DeviceSession *session = nullptr;
    // The console's three buttons in two rows (a narrow screen).
    bool consoleButtonsStacked = false;
    // The session's description; the window reads it and owns only its widgets.
    const device_t &device;
    QList<QAction *> recentFileActions;
    QList<QAction *> limitActions;
    QList<QAction *> calibrateActions;
    QPointer<FileDownloader> downloader;
    QPointer<BitsLayout> bitsLayout;
    // The controllers and option check boxes of the loaded description.
    PanelWidgets panelWidgets;
    QPointer<QGridLayout> textGrid;
    // Built when first shown: its logo alone is a megabyte decoded.
    QPointer<AboutDialog> aboutDialog;
    // What the last update check found, for a dialog built after it.
    std::optional<bool> aboutUpdateAvailable;
    QPointer<consoleLogger> logger;
    // Shows the console's lines, a batch per update.
    QPointer<ConsoleFeed> consoleFeed;
    QPointer<ChangeLimitsDialog> limitsDialog;
    QPointer<CalibrateDialog> calibrateDialog;
    QPointer<AboutDeviceDialog> aboutDeviceDialog;
    SelectDeviceDialog *selectDeviceDialog = nullptr;
    // What to do first, until a model is loaded.
    QPointer<QLabel> firstStepsLabel;
    QPointer<QLabel> portWaitLabel;
    QPointer<QLabel> faultsLabel;
    // The size and place of the other windows, kept between runs.
    WindowPlaces *windowPlaces = nullptr;
    // When each register was last read; the codes shown as stale.
    ValueAges valueAges;
    QSet<QString> staleCodes;
    QTimer *ageTimer = nullptr;
    // The link as last shown: the states go unknown when it drops.
    bool linkShownActive = false;
    QPointer<QLabel> writeProgressLabel;
    QPointer<QProgressBar> writeProgressBar;
    SettingsFileChooser settingsFileChooser;
    CommandServer *server = nullptr;
    QPointer<QAction> commandServerAction;
    QPointer<QLabel> commandClientsLabel;
    QPointer<QAction> publishAction;
    QPointer<BoardPublisher> publisher;
    AutomationOptions commandLine;
    // The port menu has listed the system's ports.
    bool portListRead = false;
    // Where the port menu finds the stable names of USB serial adapters.
    QString portFolder;
    QSize lastSizeHint; // the window's, when it last grew to it
    // The station's history of the values and CSV recorder: they listen to
    // the session from the start; the Trends view is made when first opened.
    TrendFeed *trendFeed = nullptr;
    CsvRecorder *recorder = nullptr;
    // Starts and stops the recording for the File menu and the Trends view.
    RecordingControl *recording = nullptr;
    QPointer<TrendsWindow> trendsWindow;
    // The station's supervisor and what the window shows of it.
    SafetySupervisor *supervisor = nullptr;
    QPointer<AlarmBanner> alarmBanner;
    QPointer<AlarmListDialog> alarmListDialog;
    DesktopNotifier *notifier = nullptr;
    QAction *alarmsAction = nullptr;
    QString laserButtonTip;
    QAction *trendsAction = nullptr;
    QAction *recordAction = nullptr;
    // The station's recipe runner and its view.
    QPointer<RecipeWindow> recipeView;
    QAction *runRecipeAction = nullptr;
    QMenu *recentRecipesMenu = nullptr;
    RecipeChooser recipeChooser;
};
