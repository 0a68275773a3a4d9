#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The store's two names ("OstrelElectronics", "Lumatic"), the defaults the
// store stands in for what it does not hold, and the one store of the
// process: created before main() runs, alive until exit.
extern const QString orgName;
extern const QString appName;
extern const QString defaultTemperatureSymbol; // "C"
extern const QString updateInfoUrl;            // the update information, "…/soft-upd.txt"
class AppSettings;
extern AppSettings appSettings;

// Typed access to the operator's choices in the per-user settings store.
// Every getter reads the store; every setter writes it at once.
//
// One board of several in one run has settings of its own beside the shared
// store: its port, rate, stop bits, Autoconnect and the model last chosen for
// it are the board's, held for the run and never written to the store (so
// that boards do not overwrite each other); until the board has a value of
// its own, it reads the store's. Every other setting is the shared store's.
class AppSettings : public QObject
{
    Q_OBJECT
public:
    explicit AppSettings(QObject *parent = nullptr);
    // A board's settings over the shared store, which must outlive them.
    explicit AppSettings(AppSettings *shared, QObject *parent = nullptr);
    bool isBoardScope() const { return boardScope; }
    // The board's name, for what it keeps in files of its own (its saved
    // options); empty for the store's own settings.
    QString boardName() const { return board; }
    void setBoardName(const QString &name) { board = name; }

    // A setting by key, as the getters read it (a board's own first).
    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);

    uint getComBaudrate();
    QString getComPort();
    // The port the store names; empty when none is stored (getComPort()
    // then stands in the system's first port).
    QString getStoredComPort();
    // Ports used lately, the latest first.
    QStringList getRecentPorts();
    // The recipes run last, newest first (absolute paths).
    QStringList getRecentRecipes();
    bool getComAutoconnectFlag();
    uint getComCommandsDelay();
    QString getTemperatureSymbol();
    bool getCompactModeFlag();
    QList<QVariant> getRecentOpenFiles();
    QString getLastSaveDirectory();
    uint getLastSelectedDeviceId();
    bool getHideControlsFlag();
    QPoint getWindowPosition();
    // Where a window other than the main window was last, by name; an
    // invalid rectangle when never stored.
    QRect getWindowGeometry(const QString &name);
    int getComStopBits();
    bool getKeepCheckboxesFlag();
    // Address of the update information file; a setting so that sites and
    // tests can point it elsewhere.
    QString getUpdateInfoUrl();
    // The program's log files in logs/ together hold at most this many MiB;
    // the oldest go first. 0: no limit. A value that is no number reads as
    // the default.
    uint getLogsFolderLimitMiB();
    static constexpr uint defaultLogsFolderLimitMiB = 200;

    // What is wrong with the store, for the operator: a file that cannot be
    // read or written (a folder, no access) or that is no settings file.
    // Empty while the store is sound.
    QString storeProblem() const;

    // Underlying store (the shared one for a board's settings), for tests,
    // diagnostics and the settings of other units.
    QSettings &store() { return *settings; }

public slots:
    void setComBaudrate(uint BR);
    void setComPort(QString port);
    void setComAutoconnectFlag(bool flag);
    void setComCommandsDelay(uint delayMs);
    void setTemperatureSymbol(QString tempSymbol);
    void setCompactModeFlag(bool flag);
    void setRecentOpenFiles(QList<QVariant> list);
    void setLastSaveDirectory(QString dir = QDir::homePath());
    void setLastSelectedDeviceId(uint id);
    void setHideControlsFlag(bool flag);
    void removeRecentOpenFiles(QString str);
    void setWindowPosition(QPoint);
    void setComStopBits(int);
    void setKeepCheckboxesFlag(bool flag);
    void setUpdateInfoUrl(QString url);
    void setRecentPorts(const QStringList &ports);
    void setRecentRecipes(const QStringList &recipes);
    void setWindowGeometry(const QString &name, const QRect &geometry);

private:
    bool isBoardKey(const QString &key) const;

    std::unique_ptr<QSettings> ownStore;
    QSettings *settings = nullptr;
    bool boardScope = false;
    QString board;
    QHash<QString, QVariant> boardValues;
};

namespace SettingsKeys {
inline constexpr const char comPort[] = "userSettings/comPort/port";
inline constexpr const char recentPorts[] = "userSettings/comPort/recentPorts";
inline constexpr const char comBaudRate[] = "userSettings/comPort/baudRate";
inline constexpr const char comStopBits[] = "userSettings/comPort/stopBits";
inline constexpr const char comCommandsDelay[] = "userSettings/comPort/commandsDelay";
inline constexpr const char comAutoConnect[] = "userSettings/comPort/autoConnect";
inline constexpr const char temperatureSymbol[] = "userSettings/temperatureSymbol";
inline constexpr const char compactModeStatus[] = "userSettings/compactModeStatus";
inline constexpr const char hideControlsFlag[] = "userSettings/HideControlsFlag";
inline constexpr const char keepCheckboxes[] = "userSettings/keepCheckboxes";
inline constexpr const char lastSelectedDeviceId[] = "userSettings/lastSelectedDeviceId";
inline constexpr const char updateInfoUrl[] = "userSettings/updateInfoUrl";
inline constexpr const char logsFolderLimitMiB[] = "userSettings/logsFolderLimitMiB";
inline constexpr const char lastOpenedFiles[] = "lastOpenedFiles";
inline constexpr const char lastOpenedRecipes[] = "lastOpenedRecipes";
inline constexpr const char lastUsedDirectory[] = "lastUsedDirectory";
inline constexpr const char windowPosition[] = "window/position";
// Followed by the window's name: "window/trends/geometry".
inline constexpr const char windowGeometryGroup[] = "window/";
} // namespace SettingsKeys
