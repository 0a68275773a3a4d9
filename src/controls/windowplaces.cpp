/*
 * Restores a watched window's geometry on its first show and stores it on each hide, driven by an
 * event filter. watch() registers the window under its settings name, and the filter looks it up
 * there. storeShown() covers windows still visible, which have had no hide event to store them.
 * Without settings nothing is stored, but windows are still fitted to a screen.
 */
#include "controls/windowplaces.h"

#include "controls/windowfit.h"
#include "settings/appsettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

WindowPlaces::WindowPlaces(AppSettings *settings, QObject *parent)
    : QObject(parent)
    , settings(settings)
{
}

void WindowPlaces::watch(QWidget *window, const QString &name)
{
    if (!window)
        return;
    names.insert(window, name);
    window->installEventFilter(this);
    // By now only the QObject part is left, so the pointer serves as a key and nothing more.
    // Dropping it keeps storeShown() off a dead window and lets a new window at the same address
    // be restored.
    connect(window, &QObject::destroyed, this, [this](QObject *gone) {
        names.remove(gone);
        restored.remove(gone);
    });
}

void WindowPlaces::storeShown()
{
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        auto *window = static_cast<QWidget *>(it.key());
        if (window->isVisible())
            store(window, it.value());
    }
}

bool WindowPlaces::eventFilter(QObject *watched, QEvent *event)
{
    const auto name = names.constFind(watched);
    if (name != names.cend()) {
        auto *window = static_cast<QWidget *>(watched);
        // Before the window's own show handling and before it is mapped.
        if (event->type() == QEvent::Show && !restored.value(watched)) {
            // Marked before restoring; later shows leave the window where the user put it.
            restored.insert(watched, true);
            restore(window, name.value());
        } else if (event->type() == QEvent::Hide) {
            store(window, name.value());
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlaces::restore(QWidget *window, const QString &name)
{
    const QRect stored = settings ? settings->getWindowGeometry(name) : QRect();
    QList<QRect> areas;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        areas << screen->availableGeometry();
    // The screen it was on, or else the one its parent is on.
    QRect wanted = stored.isValid() ? stored : window->geometry();
    // This only selects the screen; the window is not moved to this point.
    if (!stored.isValid() && window->parentWidget())
        wanted.moveTopLeft(window->parentWidget()->window()->geometry().topLeft());
    const int index = WindowFit::bestArea(wanted, areas);
    if (index < 0)
        return;
    const QRect area = areas.at(index);
    const QSize border = window->frameGeometry().size() - window->size();
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    // With an area of 1920 x 1040 and a border of 2 x 30, a wanted 2000 x 900 becomes 1918 x 900.
    const QSize size = WindowFit::fittedSize(wanted.size(), minimum, area.size() - border);
    if (size != window->size())
        window->resize(size);
    // Without a stored place the window system (or the window) places it.
    if (stored.isValid())
        window->move(WindowFit::keptInside(QRect(stored.topLeft(), size + border), area));
}

void WindowPlaces::store(QWidget *window, const QString &name)
{
    // pos() includes the frame and size() does not; restore() relies on this when it adds the
    // border and calls move().
    if (settings)
        settings->setWindowGeometry(name, QRect(window->pos(), window->size()));
}
