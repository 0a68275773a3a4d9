#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"

#include "product/product.h"
#include "mainwindow/leakcheck.h"
#include "controls/windowfit.h"
#include "controls/bitslayout.h"
#include "controls/calibratedialog.h"
#include "controls/changelimitsdialog.h"
#include "controls/consolefeed.h"
#include "controls/panelscrollarea.h"
#include "controls/themesheets.h"
#include "controls/windowplaces.h"
#include "dialogs/aboutdevicedialog.h"
#include "dialogs/aboutdialog.h"
#include "update/filedownloader.h"
#include "dialogs/selectdevicedialog.h"
#include "automation/commandserver.h"
#include "link/portlist.h"
#include "log/consolelogger.h"
#include "recording/csvrecorder.h"
#include "recording/trendfeed.h"
#include "safety/safetysupervisor.h"
#include "session/devicesession.h"
#include "session/followedrequests.h"
#include "session/ledstrip.h"
#include "session/outputswitches.h"
#include "session/portlifecycle.h"
#include "session/savedoptions.h"
#include "settings/appsettings.h"
#include "station/station.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QKeySequence>
#include <QScreen>
#include <QShowEvent>
#include <QShortcut>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPair>

#include <algorithm>

bool debugMode = false;

namespace {
constexpr int consoleMaxLines = 1000;
// The least the panel shrinks to on a screen too small for a whole form.
constexpr int smallestPanel = 120;
const QPoint noStoredPosition(-1, -1);
} // namespace

MainWindow::MainWindow(Station *station, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , station(station)
    , appSettings(station->settings())
    , session(station->session())
    , device(session->description())
{
    // Before the form: font look-ups made while it is built are cached, and
    // would keep the fallback font if the family were not known yet.
    loadApplicationFont();
    setStyleSheet(Theme::styleSheet(QStringLiteral("MainWindow")));
    ui->setupUi(this);
    Theme::applyChildStyleSheets(this);
    consoleFeed = new ConsoleFeed(ui->comPortConsole);
    if (!appSettings)
        qDebug() << "ComPort" << "appSettings pointer is NULL";

    portFolder = PortList::byIdFolder;
    setWindowTitle(windowTitleText);
    setWindowIcon(Theme::windowIcon());
    restoreWindowPosition();
    ui->actionHelp->setVisible(false);

    // The station's logger; the About dialog and textGrid have no parent
    // and live until the process ends.
    logger = station->logger();
    limitsDialog = new ChangeLimitsDialog(this);
    calibrateDialog = new CalibrateDialog(this);
    textGrid = new QGridLayout();
    aboutDeviceDialog = new AboutDeviceDialog(appSettings, this);
    bitsLayout = new BitsLayout(ui->bitMaskBox);
    if (QGridLayout *strip = bitsLayout->getLayout())
        ui->bitMaskBox->setLayout(strip);

    selectDeviceDialog = new SelectDeviceDialog(this);
    windowPlaces = new WindowPlaces(appSettings, this);
    windowPlaces->watch(limitsDialog, QStringLiteral("limits"));
    windowPlaces->watch(calibrateDialog, QStringLiteral("calibrate"));
    windowPlaces->watch(aboutDeviceDialog, QStringLiteral("deviceInfo"));
    windowPlaces->watch(selectDeviceDialog, QStringLiteral("selectDevice"));

    // Everything the session reports is shown from here on, the reading of
    // the common configuration included.
    connectSession();
    buildStatusIndicators();
    watchValueAges();
    watchSafety();
    // The device dialog's notes (a picture or product link not shown) go to
    // the log file, as the reader's do.
    connect(aboutDeviceDialog, &AboutDeviceDialog::logger, logger, &consoleLogger::writeToLog);
    // The next exchange already waits the new pause.
    connect(aboutDeviceDialog, &AboutDeviceDialog::commandsDelaySaved, session->port(),
            &PortLifecycle::lineSettingsChanged);
    QList<availableDev_t> models;
    loadCommonConfig(models);

    ui->comPortConnectButton->setText(tr("Disconnected"));
    ui->actionAutoconnect->setChecked(appSettings->getComAutoconnectFlag());
    ui->actionSave_settings->setEnabled(false);
    ui->actionLoad_settings->setEnabled(false);
    ui->actionKeep_checkboxes->setEnabled(false);
    ui->controlsVisibleButton->setChecked(false);
    ui->controlsVisibleButton->setText(tr("Hide controls"));

    connect(ui->actionTemperature_in_C, &QAction::triggered, this,
            [this] { triggTemperatureSymbolSlot(QStringLiteral("C")); });
    connect(ui->actionTemperature_in_F, &QAction::triggered, this,
            [this] { triggTemperatureSymbolSlot(QStringLiteral("F")); });
    refreshMenuView();

    buildPortMenu();
    setUpAutomation();
    setUpPublishing();
    // Below the form's File entries and above the recent files; after the
    // command server, whose instrument records with the station's recorder.
    addTrendsEntries();
    addRecipeEntries();
    refreshMenuFile();

    ui->actionExit->setShortcut(QKeySequence(QStringLiteral("ALT+F4")));
    // Alt+F4 closes the window as the title bar does, asking first while
    // the device runs; only the menu's Exit leaves without the question.
    ui->actionExit->installEventFilter(this);
    ui->actionKeep_checkboxes->setChecked(appSettings->getKeepCheckboxesFlag());

    ui->devNameLabel->hide();
    ui->devAboutButton->hide();
    ui->devSelectButton->hide();
    // Where the model's name will stand: what to do to get there.
    firstStepsLabel = new QLabel(tr("Choose the board's port in Port, then connect"), ui->aboutDeviceBox);
    firstStepsLabel->setObjectName(QStringLiteral("firstStepsLabel"));
    firstStepsLabel->setWordWrap(true);
    ui->gridLayout_2->addWidget(firstStepsLabel, 2, 0, 1, 2);

    ui->comPortConsole->setMaximumBlockCount(consoleMaxLines);

    ui->tecButton->hide();
    ui->laserButton->hide();

    if (!debugMode)
        showConsoleSlot(false);

    connect(ui->comPortConnectButton, &QPushButton::released, this, &MainWindow::comPortConnectButton_slot);
    connect(ui->comPortConsoleTextEdit, &QLineEdit::returnPressed, this, &MainWindow::comPortConsoleSend_Slot);
    connect(ui->actionLoad_settings, &QAction::triggered, this, &MainWindow::loadSettingsSlot);
    nameForScreenReaders();
    addMenuMnemonics();
    // Values filled in widen the panel and the right-hand column: the window
    // grows with them as far as the screen allows.
    ui->centralWidget->installEventFilter(this);
    connect(ui->actionSave_settings, &QAction::triggered, this, &MainWindow::saveSettingsSlot);
    // Exit leaves without the running-device question, but keeps the place.
    connect(ui->actionExit, &QAction::triggered, this, [this] {
        saveWindowPosition();
        windowPlaces->storeShown();
        QCoreApplication::quit();
    });
    // The session follows the tick; a tick by the operator also saves.
    connect(ui->actionKeep_checkboxes, &QAction::toggled, session->options(), &SavedOptions::setKeepCheckboxes);
    connect(ui->actionKeep_checkboxes, &QAction::triggered, this, [this](bool checked) {
        if (checked)
            saveCheckboxes();
        this->appSettings->setKeepCheckboxesFlag(checked);
    });
    connect(ui->actionOne_stop_bit, &QAction::toggled, this, &MainWindow::setComOneStopBit);
    connect(ui->actionTwo_stop_bits, &QAction::toggled, this, &MainWindow::setComTwoStopBits);
    connect(ui->actionCompact_view, &QAction::toggled, this, &MainWindow::toogleCompactModeSlot);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::showAboutDialogSlot);
    connect(ui->actionHelp, &QAction::triggered, this, &MainWindow::openHelpSlot);
    connect(ui->actionCheck4updates, &QAction::triggered, this, &MainWindow::checkForUpdatesSlot);
    connect(ui->actionSendLog, &QAction::triggered, this, &MainWindow::sendLogSlot);
    connect(ui->controlsVisibleButton, &QPushButton::clicked, this, &MainWindow::hideControlsButtonSlot);
    connect(ui->actionAutoconnect, &QAction::triggered, this, &MainWindow::triggComAutoConnectSlot);
    connect(limitsDialog, &ChangeLimitsDialog::sendData, this, &MainWindow::sendDataToPort);
    connect(calibrateDialog, &CalibrateDialog::sendData, this, &MainWindow::sendDataToPort);
    connect(ui->hideConsoleButton, &QPushButton::clicked, this, &MainWindow::showConsoleSlot);
    // After the session's own handler: the window shows the state it left.
    connect(session->port(), &PortLifecycle::portNewState, this, &MainWindow::getPortNewState);
    session->port()->autoconnect();
    connect(ui->consoleStartStopButton, &QPushButton::clicked, this, &MainWindow::comSetDataTransfer);
    connect(ui->consoleNextCommandButton, &QPushButton::clicked, this, &MainWindow::sendNextComCommand);
    connect(ui->laserButton, &QPushButton::clicked, this, &MainWindow::laserButtonSlot);
    connect(ui->tecButton, &QPushButton::clicked, this, &MainWindow::tecButtonSlot);
    connect(ui->devAboutButton, &QPushButton::clicked, aboutDeviceDialog, &QDialog::show);
    connect(ui->devSelectButton, &QPushButton::clicked, this, &MainWindow::reselectDevice);
    connect(logger, &consoleLogger::errorOccuredSignal, this, &MainWindow::writeToConsoleError);
    // The logger opened its file before anyone listened; try once more so
    // that a failure shows on the console.
    station->openLog();
    const QString settingsProblem = appSettings->storeProblem();
    if (!settingsProblem.isEmpty())
        writeToConsoleError(settingsProblem);
    connect(selectDeviceDialog, &SelectDeviceDialog::selectedDevice, this, &MainWindow::selectedDeviceSlot);
}

MainWindow::~MainWindow()
{
    // Nothing the station does from here on reaches a window going away:
    // it outlives the window.
    session->disconnect(this);
    const QList<QObject *> units{session->port(), session->requests(), session->options(), session->outputs(),
                                 session->leds()};
    for (QObject *unit : units)
        unit->disconnect(this);
    if (logger)
        logger->disconnect(this);
    if (server)
        server->disconnect(this);
    if (recorder)
        recorder->disconnect(this);
    if (trendFeed)
        trendFeed->disconnect(this);
    if (supervisor)
        supervisor->disconnect(this);
    // Not the window's: these live until the process ends.
    livesUntilExit(aboutDialog.data());
    livesUntilExit(textGrid.data());
    delete ui;
}

void MainWindow::connectSession()
{
    connect(session, &DeviceSession::consoleLine, this, &MainWindow::writeToConsole);
    connect(session, &DeviceSession::errorLine, this, &MainWindow::writeToConsoleError);
    connect(session, &DeviceSession::portStateChanged, this, &MainWindow::showPortChange);
    connect(session->port(), &PortLifecycle::portError, this, &MainWindow::showPortError);
    connect(session, &DeviceSession::autosendChanged, this, &MainWindow::showAutosend);
    connect(session, &DeviceSession::deviceResumed, this, &MainWindow::showResumedDevice);
    connect(session, &DeviceSession::modelChoiceNeeded, this, &MainWindow::showModelChoice);
    connect(session, &DeviceSession::controlsEnabledChanged, this, &MainWindow::setControlsEnabled);
    connect(session->leds(), &LedStrip::linkStateReported, this, &MainWindow::setLinkState);
    connect(session, &DeviceSession::descriptionLoaded, this, &MainWindow::buildControls);
    connect(session, &DeviceSession::descriptionAboutToBeCleared, this, &MainWindow::clearDeviceControls);
    connect(session, &DeviceSession::descriptionCleared, this, &MainWindow::showClearedPanel);
    connect(session->leds(), &LedStrip::ledColorChanged, this, &MainWindow::showLed);
    connect(session->outputs(), &OutputSwitches::laserStateRead, this, &MainWindow::showLaserState);
    connect(session->outputs(), &OutputSwitches::tecStateRead, this, &MainWindow::showTecState);
    connect(session->options(), &SavedOptions::optionStateRead, this, &MainWindow::showOptionState);
    connect(session, &DeviceSession::reading, this, &MainWindow::showReading);
}

void MainWindow::setSettingsFileChooser(SettingsFileChooser chooser)
{
    settingsFileChooser = std::move(chooser);
}

void MainWindow::setStableNameFolder(const QString &folder)
{
    portFolder = folder;
    if (portListRead)
        refreshMenuPort();
}

void MainWindow::refreshMenuView()
{
    const bool celsius = appSettings->getTemperatureSymbol().compare(QLatin1String("C"), Qt::CaseInsensitive) == 0;
    ui->actionTemperature_in_C->setChecked(celsius);
    ui->actionTemperature_in_F->setChecked(!celsius);
    ui->actionCompact_view->setChecked(appSettings->getCompactModeFlag());
}

void MainWindow::showAboutDialogSlot()
{
    if (!aboutDialog) {
        aboutDialog = new AboutDialog(nullptr);
        // A parentless dialog left open must not keep the program running
        // once the main window has closed.
        aboutDialog->setAttribute(Qt::WA_QuitOnClose, false);
        if (aboutUpdateAvailable)
            aboutDialog->setUpdateAvailable(*aboutUpdateAvailable);
        windowPlaces->watch(aboutDialog, QStringLiteral("about"));
        connect(aboutDialog, &AboutDialog::startUpdate, this, &MainWindow::startUpdateSlot);
        connect(aboutDialog, &AboutDialog::showConsoleSignal, this, &MainWindow::showConsoleSlot);
    }
    aboutDialog->show();
}

void MainWindow::adjustWindowSize()
{
    ui->parametersGroupBox->adjustSize();
    // The panel's scroll area asks for what the panel now needs.
    ui->parametersScrollArea->updateGeometry();
    ui->centralWidget->adjustSize();
    fitToScreen(FitMode::Fit);
}

void MainWindow::fitToScreen(FitMode mode)
{
    if (isMaximized() || isFullScreen())
        return;
    QList<QRect> areas;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        areas << screen->availableGeometry();
    const QRect frame = frameGeometry();
    const int index = WindowFit::bestArea(frame, areas);
    if (index < 0) {
        adjustSize();
        return;
    }
    // The frame (title bar, borders) is known once the window is shown;
    // until then it counts as nothing.
    const QRect area = areas.at(index);
    const QSize border = frame.size() - size();
    const QSize room = area.size() - border;

    // As big as the window would like (the whole panel), as far as the
    // screen allows; below that the panel scrolls. Where even the least
    // window is larger than the screen (a high scale), the panel gives up
    // the difference and scrolls within its forms.
    ui->parametersScrollArea->setMinimumLimit(QSize());
    activateLayouts();
    QSize least = minimumSizeHint().expandedTo(minimumSize());
    // On a narrow screen (a laptop at a high scale) the console's buttons
    // take two rows before the panel gives up more.
    if (!consoleButtonsStacked && least.width() > room.width()) {
        stackConsoleButtons(true);
        activateLayouts();
        least = minimumSizeHint().expandedTo(minimumSize());
    } else if (consoleButtonsStacked
               && least.width() + ui->hideConsoleButton->sizeHint().width() + ui->gridLayout_3->horizontalSpacing()
                      <= room.width()) {
        stackConsoleButtons(false);
        activateLayouts();
        least = minimumSizeHint().expandedTo(minimumSize());
    }
    if (least.width() > room.width() || least.height() > room.height()) {
        const QSize excess = (least - room).expandedTo(QSize(0, 0));
        const QSize panel = ui->parametersScrollArea->minimumSizeHint();
        ui->parametersScrollArea->setMinimumLimit((panel - excess).expandedTo(QSize(smallestPanel, smallestPanel)));
        activateLayouts();
    }
    QSize fitted = WindowFit::fittedSize(sizeHint(), minimumSizeHint().expandedTo(minimumSize()), room);
    // Growing never goes past the screen either: the operator's size is
    // kept only as far as it fits.
    if (mode == FitMode::GrowOnly)
        fitted = fitted.expandedTo(size().boundedTo(room));
    if (fitted != size())
        resize(fitted);
    // A window not yet placed is left to the window system.
    if (isVisible() || testAttribute(Qt::WA_Moved))
        move(WindowFit::keptInside(QRect(frame.topLeft(), fitted + border), area));
}

void MainWindow::stackConsoleButtons(bool stacked)
{
    QGridLayout *grid = ui->gridLayout_3;
    QWidget *const items[] = {ui->consoleStartStopButton, ui->consoleNextCommandButton, ui->hideConsoleButton,
                              ui->comPortConsole, ui->comPortConsoleTextEdit};
    for (QWidget *item : items)
        grid->removeWidget(item);
    grid->addWidget(ui->consoleStartStopButton, 0, 0);
    grid->addWidget(ui->consoleNextCommandButton, 0, 1);
    if (stacked) {
        grid->addWidget(ui->hideConsoleButton, 1, 0, 1, 2);
        grid->addWidget(ui->comPortConsole, 2, 0, 1, 2);
        grid->addWidget(ui->comPortConsoleTextEdit, 3, 0, 1, 2);
    } else {
        grid->addWidget(ui->hideConsoleButton, 0, 2);
        grid->addWidget(ui->comPortConsole, 1, 0, 1, 3);
        grid->addWidget(ui->comPortConsoleTextEdit, 2, 0, 1, 3);
    }
    consoleButtonsStacked = stacked;
}

void MainWindow::activateLayouts()
{
    // Sizes asked for after a change, before the event loop lays out.
    ui->gridLayout->activate();
    if (QLayout *windowLayout = layout())
        windowLayout->activate();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->centralWidget && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &MainWindow::growToContents, Qt::QueuedConnection);
    if (watched == ui->actionExit && event->type() == QEvent::Shortcut) {
        close();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::growToContents()
{
    // Once laid out; never smaller under the operator's hand.
    const QSize hint = sizeHint();
    if (hint == lastSizeHint)
        return;
    lastSizeHint = hint;
    if (isVisible())
        fitToScreen(FitMode::GrowOnly);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Opened on the screen it belongs on, inside it, even from a stored
    // position that is partly off it.
    if (!event->spontaneous())
        fitToScreen(FitMode::Fit);
}

void MainWindow::nameForScreenReaders()
{
    // What a screen reader says for controls whose text alone says too
    // little (a port path, a blank field); states as descriptions.
    ui->comPortConnectButton->setAccessibleName(tr("Serial port connection"));
    ui->comPortConnectButton->setAccessibleDescription(tr("Disconnected"));
    ui->comPortConsoleTextEdit->setAccessibleName(tr("Console command line"));
    ui->comPortConsoleTextEdit->setAccessibleDescription(tr("A command for the board; Enter sends it"));
    ui->comPortConsole->setAccessibleName(tr("Console"));
    ui->comPortConsole->setAccessibleDescription(tr("Lines sent to and received from the board"));
    ui->parametersScrollArea->setAccessibleName(tr("Parameters"));
    // The area only holds the controls: no stop of its own for Tab.
    ui->parametersScrollArea->setFocusPolicy(Qt::NoFocus);
    for (QAbstractScrollArea *area : {static_cast<QAbstractScrollArea *>(ui->parametersScrollArea),
                                      static_cast<QAbstractScrollArea *>(ui->comPortConsole)}) {
        area->horizontalScrollBar()->setAccessibleName(tr("Scroll %1 sideways").arg(area->accessibleName()));
        area->verticalScrollBar()->setAccessibleName(tr("Scroll %1 up and down").arg(area->accessibleName()));
    }
    ui->bitMaskBox->setAccessibleName(tr("Status LEDs"));
    const QList<QPair<QPushButton *, QString>> switches{{ui->laserButton, tr("Laser")}, {ui->tecButton, tr("TEC")}};
    for (const auto &s : switches) {
        QPushButton *button = s.first;
        button->setAccessibleName(s.second);
        const auto describe = [button](bool on) { button->setAccessibleDescription(on ? tr("on") : tr("off")); };
        describe(button->isChecked());
        connect(button, &QPushButton::toggled, this, describe);
    }
}

void MainWindow::addMenuMnemonics()
{
    // Alt and the first letter opens a menu. The titles keep their designed
    // texts: an "&" would underline a letter in them.
    const QList<QMenu *> menus{ui->menuFile, ui->menuView, ui->menuPort, ui->menuLimits, ui->menuCalibrate,
                               ui->menuHelp};
    for (QMenu *menu : menus) {
        const QString title = menu->title();
        if (title.isEmpty())
            continue;
        auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + title.left(1)), this);
        connect(shortcut, &QShortcut::activated, this, [this, menu] {
            if (menu->menuAction()->isVisible() && menu->menuAction()->isEnabled()) {
                ui->menuBar->setActiveAction(menu->menuAction());
            }
        });
    }
}

void MainWindow::loadApplicationFont()
{
    // Once per process; built without the font, a fixed-pitch font of the
    // system stands in for it.
    static const bool embedded = Theme::installApplicationFont();
    Q_UNUSED(embedded)
}

void MainWindow::restoreWindowPosition()
{
    const QPoint stored = appSettings->getWindowPosition();
    if (stored == noStoredPosition)
        return;
    // A position on a screen that is gone would put the window out of reach.
    const QRect placed(stored, size());
    const QList<QScreen *> screens = QGuiApplication::screens();
    const bool reachable = std::any_of(screens.cbegin(), screens.cend(), [&placed](const QScreen *screen) {
        return screen->availableGeometry().intersects(placed);
    });
    if (reachable)
        move(stored);
}

void MainWindow::saveWindowPosition()
{
    appSettings->setWindowPosition(pos());
}
