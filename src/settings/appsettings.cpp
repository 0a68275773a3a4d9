/*
 * Reads and writes the operator's settings by key, with a typed getter or setter for each. These
 * go through value() and setValue(), where isBoardKey() decides whether a key belongs to the one
 * board or to the shared store. A board's object borrows the QSettings of the object it was made
 * from and keeps its own values in boardValues, looked up first. The fallbacks for missing keys
 * stand in the getters, so a default is not written to the store by being read.
 */
#include "settings/appsettings.h"

#include "link/linkdefaults.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

// Order matters: the store below uses orgName and appName, which are made
// first because they stand first in this file.
const QString orgName = QStringLiteral("OstrelElectronics");
const QString appName = QStringLiteral("Lumatic");
const QString defaultTemperatureSymbol = QStringLiteral("C");
const QString updateInfoUrl = QStringLiteral("https://ostrel-electronics.example.com/lumatic/soft-upd.txt");
AppSettings appSettings;

namespace {
QString firstAvailablePort()
{
    // The list is empty on a machine without serial ports, and first() must not be called on an
    // empty list, so an empty name is returned then.
    const auto ports = QSerialPortInfo::availablePorts();
    return ports.isEmpty() ? QString() : ports.first().portName();
}
} // namespace

// Format, scope and both names are passed explicitly because the global object is built before
// main(), when no application object exists from which QSettings could take them.
AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
    , ownStore(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, orgName, appName))
    , settings(ownStore.get())
{
}

// Only the pointer is copied and ownStore stays null, so destroying a board's settings leaves the
// shared store open. Values that the other object holds in its own boardValues are not taken over.
AppSettings::AppSettings(AppSettings *shared, QObject *parent)
    : QObject(parent)
    , settings(shared->settings)
    , boardScope(true)
{
}

// False for the store's own settings, whose boardValues therefore stays empty. A further setting
// that is to be kept per board needs its key in this list; reading and writing then both follow.
bool AppSettings::isBoardKey(const QString &key) const
{
    if (!boardScope)
        return false;
    for (const char *boardKey : {SettingsKeys::comPort, SettingsKeys::comBaudRate, SettingsKeys::comStopBits,
                                 SettingsKeys::comAutoConnect, SettingsKeys::lastSelectedDeviceId}) {
        if (key == QLatin1String(boardKey))
            return true;
    }
    return false;
}

// After setComBaudrate(9600) on one board, that board reads 9600, while the other boards and the
// store's own settings read what they did before. The fallback counts only when neither place has
// the key.
QVariant AppSettings::value(const QString &key, const QVariant &fallback) const
{
    if (isBoardKey(key)) {
        const auto held = boardValues.constFind(key);
        if (held != boardValues.cend())
            return *held;
    }
    return settings->value(key, fallback);
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    if (isBoardKey(key))
        boardValues.insert(key, value);
    else
        settings->setValue(key, value);
}

QString AppSettings::storeProblem() const
{
    const QString path = QDir::toNativeSeparators(settings->fileName());
    // The file is read on the first look-up, and only then is its state known.
    (void)settings->allKeys();
    switch (settings->status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        // A folder in the file's place shows up as an access error too, so it is told apart here
        // to give the operator the real cause.
        return QFileInfo(settings->fileName()).isDir()
                   ? tr("Settings file %1 is a folder: the settings are not kept.").arg(path)
                   : tr("Settings file %1 cannot be read or written: the settings are not kept.").arg(path);
    case QSettings::FormatError:
        return tr("Settings file %1 is not a settings file: its contents are ignored and replaced "
                  "when a setting is saved.")
            .arg(path);
    }
    return QString();
}

uint AppSettings::getComBaudrate()
{
    return value(QLatin1String(SettingsKeys::comBaudRate), uint(LinkDefaults::baudRate)).toUInt();
}

QString AppSettings::getComPort()
{
    // Listing the system's ports takes long (a tenth of a second on some
    // machines): only for the default, when no port is stored.
    const QVariant stored = value(QLatin1String(SettingsKeys::comPort));
    // Only a missing key leads to the port list: an empty name that was stored is a valid QVariant
    // and is returned as it is.
    return stored.isValid() ? stored.toString() : firstAvailablePort();
}

QString AppSettings::getStoredComPort()
{
    return value(QLatin1String(SettingsKeys::comPort)).toString();
}

QStringList AppSettings::getRecentPorts()
{
    // Not a board key, so all boards share this list. A list of one entry can come back from an
    // INI file as a plain string, which toStringList() turns into a list again.
    return value(QLatin1String(SettingsKeys::recentPorts)).toStringList();
}

void AppSettings::setRecentPorts(const QStringList &ports)
{
    setValue(QLatin1String(SettingsKeys::recentPorts), ports);
}

QStringList AppSettings::getRecentRecipes()
{
    return value(QLatin1String(SettingsKeys::lastOpenedRecipes)).toStringList();
}

void AppSettings::setRecentRecipes(const QStringList &recipes)
{
    setValue(QLatin1String(SettingsKeys::lastOpenedRecipes), recipes);
}

bool AppSettings::getComAutoconnectFlag()
{
    return value(QLatin1String(SettingsKeys::comAutoConnect), false).toBool();
}

uint AppSettings::getComCommandsDelay()
{
    return value(QLatin1String(SettingsKeys::comCommandsDelay), 150u).toUInt();
}

QString AppSettings::getTemperatureSymbol()
{
    return value(QLatin1String(SettingsKeys::temperatureSymbol), defaultTemperatureSymbol).toString();
}

bool AppSettings::getCompactModeFlag()
{
    return value(QLatin1String(SettingsKeys::compactModeStatus), false).toBool();
}

QList<QVariant> AppSettings::getRecentOpenFiles()
{
    return value(QLatin1String(SettingsKeys::lastOpenedFiles), QList<QVariant>()).toList();
}

QString AppSettings::getLastSaveDirectory()
{
    return value(QLatin1String(SettingsKeys::lastUsedDirectory), QDir::homePath()).toString();
}

uint AppSettings::getLastSelectedDeviceId()
{
    return value(QLatin1String(SettingsKeys::lastSelectedDeviceId), 16u).toUInt();
}

bool AppSettings::getHideControlsFlag()
{
    return value(QLatin1String(SettingsKeys::hideControlsFlag), false).toBool();
}

// QPoint(-1, -1) stands for no stored position; getWindowGeometry() gives a null rectangle in that
// case.
QPoint AppSettings::getWindowPosition()
{
    return value(QLatin1String(SettingsKeys::windowPosition), QPoint(-1, -1)).toPoint();
}

int AppSettings::getComStopBits()
{
    return value(QLatin1String(SettingsKeys::comStopBits), 1).toInt();
}

bool AppSettings::getKeepCheckboxesFlag()
{
    return value(QLatin1String(SettingsKeys::keepCheckboxes), true).toBool();
}

QString AppSettings::getUpdateInfoUrl()
{
    // The qualified name is the key, the bare one the global default address defined at the top.
    return value(QLatin1String(SettingsKeys::updateInfoUrl), updateInfoUrl).toString();
}

uint AppSettings::getLogsFolderLimitMiB()
{
    // Text that is no number makes toUInt() return 0, which would mean no limit; ok tells it from
    // a stored 0, which is kept.
    bool ok = false;
    const uint limit = value(QLatin1String(SettingsKeys::logsFolderLimitMiB), defaultLogsFolderLimitMiB).toUInt(&ok);
    return ok ? limit : defaultLogsFolderLimitMiB;
}

void AppSettings::setComBaudrate(uint BR)
{
    setValue(QLatin1String(SettingsKeys::comBaudRate), BR);
}

void AppSettings::setComPort(QString port)
{
    setValue(QLatin1String(SettingsKeys::comPort), port);
}

void AppSettings::setComAutoconnectFlag(bool flag)
{
    setValue(QLatin1String(SettingsKeys::comAutoConnect), flag);
}

// The delay is not a board key: set through one board's settings, it holds for every board.
void AppSettings::setComCommandsDelay(uint delayMs)
{
    setValue(QLatin1String(SettingsKeys::comCommandsDelay), delayMs);
}

void AppSettings::setTemperatureSymbol(QString tempSymbol)
{
    setValue(QLatin1String(SettingsKeys::temperatureSymbol), tempSymbol);
}

void AppSettings::setCompactModeFlag(bool flag)
{
    setValue(QLatin1String(SettingsKeys::compactModeStatus), flag);
}

void AppSettings::setRecentOpenFiles(QList<QVariant> list)
{
    setValue(QLatin1String(SettingsKeys::lastOpenedFiles), list);
}

void AppSettings::setLastSaveDirectory(QString dir)
{
    setValue(QLatin1String(SettingsKeys::lastUsedDirectory), dir);
}

void AppSettings::setLastSelectedDeviceId(uint id)
{
    setValue(QLatin1String(SettingsKeys::lastSelectedDeviceId), id);
}

void AppSettings::setHideControlsFlag(bool flag)
{
    setValue(QLatin1String(SettingsKeys::hideControlsFlag), flag);
}

void AppSettings::removeRecentOpenFiles(QString str)
{
    QList<QVariant> list = getRecentOpenFiles();
    // remove_if moves the kept entries forward in their order and erase cuts off the rest, so
    // every duplicate goes: removing "a" from a, b, a leaves b. The comparison is exact, letter
    // case included, and the list is stored again even when nothing matched.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&str](const QVariant &v) { return v.toString() == str; }),
               list.end());
    setRecentOpenFiles(list);
}

void AppSettings::setWindowPosition(QPoint position)
{
    setValue(QLatin1String(SettingsKeys::windowPosition), position);
}

void AppSettings::setComStopBits(int stopBits)
{
    setValue(QLatin1String(SettingsKeys::comStopBits), stopBits);
}

// Changes the stored flag only. A SavedOptions object that already exists read it when it was made
// and needs setKeepCheckboxes() as well.
void AppSettings::setKeepCheckboxesFlag(bool flag)
{
    setValue(QLatin1String(SettingsKeys::keepCheckboxes), flag);
}

void AppSettings::setUpdateInfoUrl(QString url)
{
    setValue(QLatin1String(SettingsKeys::updateInfoUrl), url);
}

QRect AppSettings::getWindowGeometry(const QString &name)
{
    return value(QLatin1String(SettingsKeys::windowGeometryGroup) + name + QLatin1String("/geometry")).toRect();
}

// The key must be put together exactly as in getWindowGeometry(), or the rectangle is not found
// again. It begins with the window group and so is no board key: a board's windows share the
// stored places.
void AppSettings::setWindowGeometry(const QString &name, const QRect &geometry)
{
    setValue(QLatin1String(SettingsKeys::windowGeometryGroup) + name + QLatin1String("/geometry"), geometry);
}
