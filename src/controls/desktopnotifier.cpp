/*
 * Asks the desktop's notification service over D-Bus first and falls back to the system tray when
 * the bus is not connected or the call comes back as an error. notify does not wait for the
 * service: delivered is emitted before notify returns when there is no bus, otherwise from the
 * handler of the finished call. The tray icon is made at the first fallback and used again for
 * later ones.
 */
#include "controls/desktopnotifier.h"

#include "product/product.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {
const char objectPath[] = "/org/freedesktop/Notifications";
// The service's own urgency levels: 2 is critical (stays until dismissed).
constexpr uchar criticalUrgency = 2;
} // namespace

DesktopNotifier::DesktopNotifier(const QIcon &icon, QObject *parent) : QObject(parent), icon(icon)
{
    // Receivers that keep the signal's arguments need the type by name.
    qRegisterMetaType<DesktopNotifier::Path>();
}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit delivered(toTray(summary, body), summary);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                                       QLatin1String(serviceName), QStringLiteral("Notify"));
    QVariantMap hints;
    // The urgency has to travel as a D-Bus byte, which Qt makes of a uchar; a plain 2 would go as
    // an int.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(criticalUrgency));
    // Id 0 replaces no earlier notification, and a timeout of -1 leaves the duration to the
    // service.
    call << appDisplayName << uint(0) << QString() << summary << body << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, summary, body](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            emit delivered(toTray(summary, body), summary);
        else
            emit delivered(Path::DesktopService, summary);
    });
}

DesktopNotifier::Path DesktopNotifier::toTray(const QString &summary, const QString &body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return Path::None;
    if (!tray) {
        tray = new QSystemTrayIcon(icon, this);
        tray->setToolTip(appDisplayName);
    }
    tray->show();
    tray->showMessage(summary, body, QSystemTrayIcon::Critical);
    return Path::Tray;
}
