#pragma once

#include <QHash>
#include <QIconEngine>
#include <QMap>
#include <QPixmap>
#include <QString>

// An icon drawn from one picture file per size, each decoded when it is first
// needed. Only platforms that draw a window icon ask for its pictures (X11
// takes every size as the window is shown, offscreen none); decoding all six
// while the main window was built held up the first request to the board by
// about 7 ms. Otherwise it answers as an icon built with QIcon::addFile
// would: the smallest picture of at least the area asked for, scaled down to
// fit, and the style's look for the other modes.
class PictureIconEngine : public QIconEngine
{
public:
    // files: the picture of each size, by its edge in pixels (square pictures).
    explicit PictureIconEngine(QMap<int, QString> files);

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
#else
    void virtual_hook(int id, void *data) override;
#endif

private:
    QList<QSize> sizes(QIcon::Mode mode, QIcon::State state) const;
    // The edge of the picture drawn for size.
    int edgeFor(const QSize &size) const;
    QPixmap picture(int edge);

    QMap<int, QString> files;
    QHash<int, QPixmap> decoded;
};
