#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;

// A message for someone who is not looking at the window: through the
// desktop's notification service (org.freedesktop.Notifications on the
// session bus, which GNOME, KDE, Xfce and the other desktops provide, with
// or without a tray), else as the system tray's balloon; nothing where there
// is neither (the console and the log have it anyway).
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Path { None, DesktopService, Tray };
    Q_ENUM(Path)

    explicit DesktopNotifier(const QIcon &icon, QObject *parent = nullptr);

    static constexpr char serviceName[] = "org.freedesktop.Notifications";

    // Sends it on its way: the service is asked without waiting; when it
    // turns out to be missing, the tray shows it instead.
    void notify(const QString &summary, const QString &body);

signals:
    // Where a notification went (for the log's note and for tests).
    void delivered(DesktopNotifier::Path path, const QString &summary);

private:
    Path toTray(const QString &summary, const QString &body);

    QIcon icon;
    QPointer<QSystemTrayIcon> tray;
};
