/*
 * Loads one form from the resources through a FormLoader and checks that this neither changes the
 * application's library paths nor leaves a designer plugin mapped into the process. The loader
 * lives in an inner scope, and on Linux the process's memory map is read after that scope has
 * ended.
 */
#include "controls/formloader.h"

#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QtTest>

class tst_FormLoader : public QObject
{
    Q_OBJECT

    static QByteArray mappedDesignerPlugins()
    {
        // The map has a line per mapped region with the path of its backing file, so a loaded
        // plugin shows by its directory. The result is also empty when the map cannot be opened.
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return QByteArray();
        QByteArray found;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            if (line.contains("/designer/"))
                found += line + '\n';
        }
        return found;
    }

private slots:
    void loadsTheFormsWithoutDesignerPlugins()
    {
        const QStringList paths = QCoreApplication::libraryPaths();
        // Declared outside the inner scope, so the loaded form outlives its loader and still
        // exists when the map is read.
        QWidget parent;
        {
            FormLoader loader;
            QVERIFY(loader.pluginPaths().isEmpty());
            // Everything else sees the paths as they were.
            QCOMPARE(QCoreApplication::libraryPaths(), paths);

            QFile form(QStringLiteral(":/forms/parambigwidget.ui"));
            QVERIFY(form.open(QIODevice::ReadOnly));
            QWidget *widget = loader.load(&form, &parent);
            QVERIFY2(widget, qPrintable(loader.errorString()));
            QVERIFY(widget->findChild<QSlider *>(QStringLiteral("valueSlider")));
            QVERIFY(widget->findChild<QLabel *>(QStringLiteral("titleLabel")));
        }
#ifdef Q_OS_LINUX
        const QByteArray plugins = mappedDesignerPlugins();
        QVERIFY2(plugins.isEmpty(), plugins.constData());
#endif
    }
};

QTEST_MAIN(tst_FormLoader)
#include "tst_formloader.moc"
