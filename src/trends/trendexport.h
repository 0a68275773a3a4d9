#pragma once

#include "recording/trendviewport.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The Trends view's picture for a report: a title line (model, board, the
// time shown), the plot, and the figures of the shown traces under it, dark
// as on screen or light for print, written as PNG.
class TrendExport
{
    Q_DECLARE_TR_FUNCTIONS(TrendExport)
public:
    enum class Look { Dark, Light };

    // The figures under the plot: a header and one row per shown trace, the
    // first cell in the trace's colour.
    struct Figures
    {
        QStringList header;
        QList<QStringList> rows;
        QList<QColor> colours;
    };

    // "Ostrel Lumatic trends: <model> on <board>, <from> to <to>".
    static QString title(const QString &model, const QString &board, const TrendViewport::Window &shown);
    // The export's background around and between the panes.
    static QColor background(Look look);
    // The title, the plot (panes already on the background) and the figures.
    static QImage compose(const QImage &plot, const QString &title, const Figures &figures, Look look,
                          const QFont &font);
    // Encoded first, then put in place whole: a full disk leaves an older
    // picture of the same name as it was.
    static bool writePng(const QString &path, const QImage &image, QString *errorText);
};
