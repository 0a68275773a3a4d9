#include "controls/windowfit.h"

#include <QtGlobal>

namespace WindowFit {

QSize fittedSize(const QSize &wanted, const QSize &minimum, const QSize &room)
{
    return wanted.boundedTo(room).expandedTo(minimum);
}

QPoint keptInside(const QRect &frame, const QRect &area)
{
    // Right and bottom edges first, so that the top-left corner wins when
    // the frame does not fit.
    int x = qMin(frame.x(), area.x() + area.width() - frame.width());
    int y = qMin(frame.y(), area.y() + area.height() - frame.height());
    x = qMax(x, area.x());
    y = qMax(y, area.y());
    return QPoint(x, y);
}

int bestArea(const QRect &frame, const QList<QRect> &areas)
{
    int best = areas.isEmpty() ? -1 : 0;
    qint64 bestOverlap = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const QRect common = frame.intersected(areas.at(i));
        const qint64 overlap = qint64(common.width()) * common.height();
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    return best;
}

} // namespace WindowFit
