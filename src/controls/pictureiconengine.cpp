/*
 * Turns a requested size into the edge of one picture file, that edge into a decoded pixmap, and
 * the pixmap into one fitted to the request. paint() goes through pixmap(), which calls edgeFor(),
 * picture() and actualSize() in that order. The file map is set at construction, while the cache
 * of decoded pictures grows with use. With an empty map the edge is 0, and sizes and pixmaps come
 * back null.
 */
#include "controls/pictureiconengine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

PictureIconEngine::PictureIconEngine(QMap<int, QString> files)
    : files(std::move(files))
{
}

int PictureIconEngine::edgeFor(const QSize &size) const
{
    if (files.isEmpty())
        return 0;
    // The smallest picture of at least the area asked for, else the largest
    // there is: the choice QIcon makes among pictures added to it.
    const qint64 area = qint64(size.width()) * size.height();
    // QMap iterates in ascending key order, so the first match is the smallest. With edges 16, 32
    // and 48, a 40 x 20 request has area 800: 256 is too little, 1024 is enough, so 32 is chosen.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (qint64(it.key()) * it.key() >= area)
            return it.key();
    }
    return files.lastKey();
}

QPixmap PictureIconEngine::picture(int edge)
{
    // A file that fails to load is cached as a null pixmap too, so it is not tried again.
    auto found = decoded.find(edge);
    if (found == decoded.end())
        found = decoded.insert(edge, QPixmap(files.value(edge)));
    return *found;
}

QSize PictureIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(mode)
    Q_UNUSED(state)
    const int edge = edgeFor(size);
    if (edge <= 0)
        return QSize();
    // Never larger than asked for, the picture's proportions kept.
    QSize fit(edge, edge);
    // The 32 pixel picture chosen for 40 x 20 shrinks to 20 x 20; one smaller than the request is
    // never enlarged.
    if (fit.width() > size.width() || fit.height() > size.height())
        fit.scale(size, Qt::KeepAspectRatio);
    return fit;
}

QPixmap PictureIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    const int edge = edgeFor(size);
    if (edge <= 0)
        return QPixmap();
    QPixmap drawn = picture(edge);
    if (drawn.isNull())
        return drawn;
    const QSize fit = actualSize(size, mode, state);
    if (drawn.size() != fit)
        drawn = drawn.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (mode != QIcon::Normal) {
        // Disabled and the other modes as the style draws them for any icon.
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        if (QStyle *style = QApplication::style())
            drawn = style->generatedIconPixmap(mode, drawn, &option);
    }
    return drawn;
}

void PictureIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // The pixmap is requested in device pixels: a 16 x 16 rect at ratio 2 asks for 32 x 32, which
    // keeps it sharp.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : qreal(1);
    const QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    painter->drawPixmap(rect, drawn);
}

QIconEngine *PictureIconEngine::clone() const
{
    // The copy takes along the pictures decoded so far; later ones are decoded by each engine
    // separately.
    return new PictureIconEngine(*this);
}

QString PictureIconEngine::key() const
{
    return QStringLiteral("PictureIconEngine");
}

QList<QSize> PictureIconEngine::sizes(QIcon::Mode mode, QIcon::State state) const
{
    // Pictures are given for the normal look of the icon only, as addFile()
    // with its defaults would add them.
    QList<QSize> all;
    if (mode != QIcon::Normal || state != QIcon::Off)
        return all;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        all.append(QSize(it.key(), it.key()));
    return all;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
QList<QSize> PictureIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return sizes(mode, state);
}

bool PictureIconEngine::isNull()
{
    return files.isEmpty();
}
#else
void PictureIconEngine::virtual_hook(int id, void *data)
{
    switch (id) {
    case QIconEngine::AvailableSizesHook: {
        auto &argument = *static_cast<QIconEngine::AvailableSizesArgument *>(data);
        argument.sizes = sizes(argument.mode, argument.state);
        break;
    }
    case QIconEngine::IsNullHook:
        *static_cast<bool *>(data) = files.isEmpty();
        break;
    // The type behind data depends on id, so ids not handled here must reach the base class
    // untouched.
    default:
        QIconEngine::virtual_hook(id, data);
    }
}
#endif
