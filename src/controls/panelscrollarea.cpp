#include "controls/panelscrollarea.h"

#include <QEvent>
#include <QLayout>
#include <QStyle>

PanelScrollArea::PanelScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
}

QSize PanelScrollArea::sizeHint() const
{
    // The whole panel at the size the window has always given it: the
    // smallest its size policy allows, which is also the smallest the scroll
    // area shows without scroll bars. (QScrollArea's own hint stops at a few
    // dozen lines of text.)
    QWidget *panel = widget();
    if (!panel)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return QWidgetItem(panel).minimumSize() + QSize(frame, frame);
}

QSize PanelScrollArea::minimumSizeHint() const
{
    const QSize least = largestForm().boundedTo(sizeHint());
    return limit.isValid() ? least.boundedTo(limit) : least;
}

void PanelScrollArea::setMinimumLimit(const QSize &size)
{
    if (size == limit)
        return;
    limit = size;
    updateGeometry();
}

QSize PanelScrollArea::largestForm() const
{
    const QWidget *panel = widget();
    const QLayout *grid = panel ? panel->layout() : nullptr;
    if (!grid)
        return QSize(0, 0);
    QSize form(0, 0);
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem *item = grid->itemAt(i);
        if (!item->isEmpty())
            form = form.expandedTo(item->minimumSize());
    }
    // With its margins and both scroll bars.
    const QMargins around = panel->contentsMargins() + grid->contentsMargins();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * frameWidth();
    return form + QSize(around.left() + around.right() + bar + frame, around.top() + around.bottom() + bar + frame);
}

bool PanelScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The panel is about to be laid out again (forms added, shown or hidden,
    // labels filled in); once it is, a change of what the whole panel needs
    // goes to the window's layout.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &PanelScrollArea::checkWholeSize, Qt::QueuedConnection);
    return handled;
}

void PanelScrollArea::checkWholeSize()
{
    const QSize hint = sizeHint();
    if (hint == lastHint)
        return;
    lastHint = hint;
    updateGeometry();
}
