/*
 * Keeps the operator's choices in one QSettings store, behind typed getters and setters that share
 * the keys in SettingsKeys. A default stands in at the look-up and is not stored, so a key stays
 * absent until something sets it. A setter changes the store in memory, where the getters see it
 * at once; QSettings carries it to disk later and reports trouble only through its status, which
 * storeProblem() turns into text for the operator.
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
// The order holds only within this source file: a global object elsewhere that uses the store in
// its constructor may run before it is built.
AppSettings appSettings;

namespace {
// Empty when the system lists no serial port.
QString firstAvailablePort()
{
    const auto ports = QSerialPortInfo::availablePorts();
    return ports.isEmpty() ? QString() : ports.first().portName();
}
} // namespace

// UserScope keeps each user's settings apart. NativeFormat means the registry on Windows, where
// fileName() is a registry path, and a file on Linux.
AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
    , settings(QSettings::NativeFormat, QSettings::UserScope, orgName, appName)
{
}

QString AppSettings::storeProblem() const
{
    const QString path = QDir::toNativeSeparators(settings.fileName());
    // The file is read on the first look-up, and only then is its state known.
    (void)settings.allKeys();
    switch (settings.status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        // A folder at that path also counts as an access error; it is told apart for a clearer
        // message.
        return QFileInfo(settings.fileName()).isDir()
                   ? tr("Settings file %1 is a folder: the settings are not kept.").arg(path)
                   : tr("Settings file %1 cannot be read or written: the settings are not kept.").arg(path);
    case QSettings::FormatError:
        return tr("Settings file %1 is not a settings file: its contents are ignored and replaced "
                  "when a setting is saved.")
            .arg(path);
    }
    // An empty text means that no error has been met so far; a later write can still fail.
    return QString();
}

uint AppSettings::getComBaudrate()
{
    return settings.value(QLatin1String(SettingsKeys::comBaudRate), uint(LinkDefaults::baudRate)).toUInt();
}

QString AppSettings::getComPort()
{
    // Listing the system's ports takes long (a tenth of a second on some
    // machines): only for the default, when no port is stored.
    const QVariant stored = settings.value(QLatin1String(SettingsKeys::comPort));
    // Validity, not emptiness, decides: a stored name is returned even if that port is not plugged
    // in now.
    return stored.isValid() ? stored.toString() : firstAvailablePort();
}

QString AppSettings::getStoredComPort()
{
    return settings.value(QLatin1String(SettingsKeys::comPort)).toString();
}

QStringList AppSettings::getRecentPorts()
{
    return settings.value(QLatin1String(SettingsKeys::recentPorts)).toStringList();
}

void AppSettings::setRecentPorts(const QStringList &ports)
{
    settings.setValue(QLatin1String(SettingsKeys::recentPorts), ports);
}

bool AppSettings::getComAutoconnectFlag()
{
    return settings.value(QLatin1String(SettingsKeys::comAutoConnect), false).toBool();
}

uint AppSettings::getComCommandsDelay()
{
    // In milliseconds, as the setter takes it.
    return settings.value(QLatin1String(SettingsKeys::comCommandsDelay), 150u).toUInt();
}

QString AppSettings::getTemperatureSymbol()
{
    return settings.value(QLatin1String(SettingsKeys::temperatureSymbol), defaultTemperatureSymbol).toString();
}

bool AppSettings::getCompactModeFlag()
{
    return settings.value(QLatin1String(SettingsKeys::compactModeStatus), false).toBool();
}

QList<QVariant> AppSettings::getRecentOpenFiles()
{
    return settings.value(QLatin1String(SettingsKeys::lastOpenedFiles), QList<QVariant>()).toList();
}

QString AppSettings::getLastSaveDirectory()
{
    // Not checked for existence: the folder may have been removed since it was stored.
    return settings.value(QLatin1String(SettingsKeys::lastUsedDirectory), QDir::homePath()).toString();
}

uint AppSettings::getLastSelectedDeviceId()
{
    return settings.value(QLatin1String(SettingsKeys::lastSelectedDeviceId), 16u).toUInt();
}

bool AppSettings::getHideControlsFlag()
{
    return settings.value(QLatin1String(SettingsKeys::hideControlsFlag), false).toBool();
}

QPoint AppSettings::getWindowPosition()
{
    // (-1, -1) tells the caller that no position was stored; a window left exactly there reads the
    // same.
    return settings.value(QLatin1String(SettingsKeys::windowPosition), QPoint(-1, -1)).toPoint();
}

int AppSettings::getComStopBits()
{
    return settings.value(QLatin1String(SettingsKeys::comStopBits), 1).toInt();
}

bool AppSettings::getKeepCheckboxesFlag()
{
    // True while nothing is stored, unlike the other flags here.
    return settings.value(QLatin1String(SettingsKeys::keepCheckboxes), true).toBool();
}

QString AppSettings::getUpdateInfoUrl()
{
    return settings.value(QLatin1String(SettingsKeys::updateInfoUrl), updateInfoUrl).toString();
}

uint AppSettings::getLogsFolderLimitMiB()
{
    bool ok = false;
    // The default given to value() covers only a missing key. Text such as "abc" is found but
    // fails in toUInt(), which ok reports; a stored 0 converts well and is returned as 0.
    const uint limit = settings.value(QLatin1String(SettingsKeys::logsFolderLimitMiB), defaultLogsFolderLimitMiB).toUInt(&ok);
    return ok ? limit : defaultLogsFolderLimitMiB;
}

void AppSettings::setComBaudrate(uint BR)
{
    settings.setValue(QLatin1String(SettingsKeys::comBaudRate), BR);
}

void AppSettings::setComPort(QString port)
{
    settings.setValue(QLatin1String(SettingsKeys::comPort), port);
}

void AppSettings::setComAutoconnectFlag(bool flag)
{
    settings.setValue(QLatin1String(SettingsKeys::comAutoConnect), flag);
}

void AppSettings::setComCommandsDelay(uint delayMs)
{
    settings.setValue(QLatin1String(SettingsKeys::comCommandsDelay), delayMs);
}

void AppSettings::setTemperatureSymbol(QString tempSymbol)
{
    settings.setValue(QLatin1String(SettingsKeys::temperatureSymbol), tempSymbol);
}

void AppSettings::setCompactModeFlag(bool flag)
{
    settings.setValue(QLatin1String(SettingsKeys::compactModeStatus), flag);
}

void AppSettings::setRecentOpenFiles(QList<QVariant> list)
{
    settings.setValue(QLatin1String(SettingsKeys::lastOpenedFiles), list);
}

void AppSettings::setLastSaveDirectory(QString dir)
{
    settings.setValue(QLatin1String(SettingsKeys::lastUsedDirectory), dir);
}

void AppSettings::setLastSelectedDeviceId(uint id)
{
    settings.setValue(QLatin1String(SettingsKeys::lastSelectedDeviceId), id);
}

void AppSettings::setHideControlsFlag(bool flag)
{
    settings.setValue(QLatin1String(SettingsKeys::hideControlsFlag), flag);
}

// Takes out every entry with this text, duplicates too, and keeps the others in their order. The
// match is exact, so another spelling of the same path stays. The list is written back even when
// nothing matched.
void AppSettings::removeRecentOpenFiles(QString str)
{
    QList<QVariant> list = getRecentOpenFiles();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&str](const QVariant &v) { return v.toString() == str; }),
               list.end());
    setRecentOpenFiles(list);
}

void AppSettings::setWindowPosition(QPoint position)
{
    settings.setValue(QLatin1String(SettingsKeys::windowPosition), position);
}

void AppSettings::setComStopBits(int stopBits)
{
    settings.setValue(QLatin1String(SettingsKeys::comStopBits), stopBits);
}

void AppSettings::setKeepCheckboxesFlag(bool flag)
{
    settings.setValue(QLatin1String(SettingsKeys::keepCheckboxes), flag);
}

void AppSettings::setUpdateInfoUrl(QString url)
{
    settings.setValue(QLatin1String(SettingsKeys::updateInfoUrl), url);
}

// The name becomes part of the key, so it must be the same here and in the setter; a slash in it
// would open a further level. Nothing checks that the rectangle still lies on a screen.
QRect AppSettings::getWindowGeometry(const QString &name)
{
    return settings.value(QLatin1String(SettingsKeys::windowGeometryGroup) + name + QLatin1String("/geometry")).toRect();
}

void AppSettings::setWindowGeometry(const QString &name, const QRect &geometry)
{
    settings.setValue(QLatin1String(SettingsKeys::windowGeometryGroup) + name + QLatin1String("/geometry"), geometry);
}
