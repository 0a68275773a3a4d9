/*
 * Builds QIcons on PictureIconEngine and holds their answers against an icon that QIcon assembles
 * from the same resource files with addFile. The comparisons go through QIcon's own calls for
 * sizes, pixmaps and painting, so the engine is tested the way a window would use it. The
 * remaining tests write PNG files to a temporary folder to find out when a file is read, or hand
 * over a missing picture and an empty map. Each test makes its own icons, so their order does not
 * matter.
 */
#include "controls/pictureiconengine.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QList<int> edges{16, 32, 48, 64, 128, 256};

// Keys are edge lengths in pixels, so 48 leads to ":/images/window-icon-48.png". The engine and
// builtByQt both start from this map, which keeps a difference in the results from being a
// difference in the input.
QMap<int, QString> windowIconFiles()
{
    QMap<int, QString> files;
    for (const int edge : edges)
        files.insert(edge, QStringLiteral(":/images/window-icon-%1.png").arg(edge));
    return files;
}

// The icon as QIcon builds it from the same files, decoding them all at once.
QIcon builtByQt(const QMap<int, QString> &files)
{
    QIcon icon;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        icon.addFile(it.value(), QSize(it.key(), it.key()));
    return icon;
}

// QImage's == also tells formats apart, so both sides are brought to one format before their
// pixels are compared.
QImage pixels(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Returns the path when saved and an empty string when not, so a caller can check with isEmpty().
// Saving to a path already in use replaces the picture there.
QString writePicture(const QString &path, int edge, const QColor &colour)
{
    QImage picture(edge, edge, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture.save(path, "PNG") ? path : QString();
}

} // namespace

class tst_PictureIconEngine : public QObject
{
    Q_OBJECT

private slots:
    // Mode and state travel through the table as int, which needs no metatype registration, and
    // are cast back in the test.
    void answersAsAnIconBuiltByQt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("modeValue");
        QTest::addColumn<int>("stateValue");
        QTest::newRow("one of its sizes") << QSize(48, 48) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("smaller than all") << QSize(8, 8) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("between two sizes") << QSize(40, 40) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("not square") << QSize(40, 20) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("larger than all") << QSize(300, 300) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("disabled") << QSize(32, 32) << int(QIcon::Disabled) << int(QIcon::Off);
        QTest::newRow("disabled, scaled") << QSize(24, 24) << int(QIcon::Disabled) << int(QIcon::Off);
        QTest::newRow("on") << QSize(64, 64) << int(QIcon::Normal) << int(QIcon::On);
        QTest::newRow("selected") << QSize(16, 16) << int(QIcon::Selected) << int(QIcon::Off);
    }

    void answersAsAnIconBuiltByQt()
    {
        QFETCH(QSize, size);
        QFETCH(int, modeValue);
        QFETCH(int, stateValue);
        const auto mode = QIcon::Mode(modeValue);
        const auto state = QIcon::State(stateValue);
        // The QIcon takes ownership of the engine, so nothing here deletes it.
        const QIcon lazy(new PictureIconEngine(windowIconFiles()));
        const QIcon eager = builtByQt(windowIconFiles());
        QVERIFY(!eager.isNull());

        QCOMPARE(lazy.isNull(), false);
        QCOMPARE(lazy.availableSizes(mode, state), eager.availableSizes(mode, state));
        QCOMPARE(lazy.actualSize(size, mode, state), eager.actualSize(size, mode, state));
        const QImage drawn = pixels(lazy.pixmap(size, mode, state));
        QVERIFY(!drawn.isNull());
        // The size compared is what Qt really delivers, not the size asked for: 300×300 gives
        // 256×256, as QIcon does not enlarge, and 40×20 gives 20×20, as the picture stays square.
        QCOMPARE(drawn.size(), eager.actualSize(size, mode, state));
        QVERIFY(drawn == pixels(eager.pixmap(size, mode, state)));
    }

    void paintsTheSizeOfItsRectangle()
    {
        const QIcon lazy(new PictureIconEngine(windowIconFiles()));
        QImage painted(40, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and painting blends over them, so both images must
        // be cleared before they can be compared.
        painted.fill(Qt::transparent);
        {
            // The inner block destroys the painter, which ends the painting before the image is
            // read.
            QPainter painter(&painted);
            lazy.paint(&painter, painted.rect());
        }
        QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            // There is no file with an edge of 40, so both icons have to scale a picture. The
            // result fills the whole 40×40 rectangle, which makes drawing at 0, 0 equal to drawing
            // into the rectangle.
            painter.drawPixmap(0, 0, builtByQt(windowIconFiles()).pixmap(QSize(40, 40)));
        }
        QVERIFY(painted == expected);
    }

    void eachPictureIsReadWhenFirstNeededAndOnce()
    {
        // Pictures written after the icon was made show: nothing was read
        // when it was made. Pictures replaced after being drawn do not: each
        // is read once.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString small = folder.filePath(QStringLiteral("small.png"));
        const QString large = folder.filePath(QStringLiteral("large.png"));
        const QIcon icon(new PictureIconEngine({{16, small}, {64, large}}));
        // Neither file exists yet, so these sizes can only come from the keys of the map.
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(64, 64)}));

        QVERIFY(!writePicture(small, 16, Qt::red).isEmpty());
        QVERIFY(!writePicture(large, 64, Qt::blue).isEmpty());
        QCOMPARE(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));

        QVERIFY(!writePicture(small, 16, Qt::green).isEmpty());
        QCOMPARE(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
        // The large picture is asked for here for the first time, after the small one was drawn
        // twice.
        QCOMPARE(icon.pixmap(QSize(64, 64)).toImage().pixelColor(8, 8), QColor(Qt::blue));
    }

    void aPictureThatCannotBeReadDrawsNothing()
    {
        const QIcon icon(new PictureIconEngine({{16, QStringLiteral(":/images/no-such-picture.png")}}));
        QVERIFY(icon.pixmap(QSize(16, 16)).isNull());
        // With no entries at all the icon itself is null, whereas above it is the pixmap that is
        // null.
        QVERIFY(QIcon(new PictureIconEngine({})).isNull());
    }
};

QTEST_MAIN(tst_PictureIconEngine)
#include "tst_pictureiconengine.moc"
