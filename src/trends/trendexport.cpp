/*
 * Composes the report picture from a finished plot image: a title line above, the plot, then a
 * table of figures, on a canvas wide enough for the widest of the three. Sizes are worked out in
 * logical units and multiplied by the plot's pixel ratio only when the canvas is made. Writing
 * encodes the PNG in memory before the target file is touched.
 */
#include "trends/trendexport.h"

#include "files/filewrite.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetrics>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QVector>

#include <algorithm>

QString TrendExport::title(const QString &model, const QString &board, const TrendViewport::Window &shown)
{
    const QLocale c = QLocale::c();
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(shown.from);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(shown.to);
    // Within one day the end needs no date: "03.02.2024 10:00:00 to 10:10:00". Past midnight it is
    // given in full.
    const QString end = c.toString(to, from.date() == to.date() ? QStringLiteral("HH:mm:ss")
                                                               : QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const QString span = tr("%1 to %2").arg(c.toString(from, QStringLiteral("dd.MM.yyyy HH:mm:ss")), end);
    QString source = model.isEmpty() ? tr("no model") : model;
    if (!board.isEmpty())
        source = tr("%1 on %2").arg(source, board);
    return tr("Ostrel Lumatic trends: %1, %2").arg(source, span);
}

QColor TrendExport::background(Look look)
{
    return look == Look::Light ? QColor(Qt::white) : QColor(51, 51, 51);
}

QImage TrendExport::compose(const QImage &plot, const QString &title, const Figures &figures, Look look,
                            const QFont &font)
{
    const QColor text = look == Look::Light ? QColor(Qt::black) : QColor(Qt::white);
    // A whole ratio of at least 1, as it divides the plot's size below.
    const int dpr = qMax(1, qRound(plot.devicePixelRatio()));
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics metrics(font);
    const int pad = 8;
    const int line = metrics.height() + 4;
    // Column widths from the widest text of each column (the header bold).
    QFont headerFont = font;
    headerFont.setBold(true);
    const QFontMetrics headerMetrics(headerFont);
    const QStringList &header = figures.header;
    QVector<int> widths(header.size(), 0);
    for (int c = 0; c < header.size(); ++c) {
        widths[c] = headerMetrics.horizontalAdvance(header.at(c));
        // A row needs a cell for each header column, and drawRow() needs a width for each cell, so
        // rows and header must be equally long.
        for (const QStringList &row : figures.rows)
            widths[c] = qMax(widths[c], metrics.horizontalAdvance(row.at(c)));
        widths[c] += 2 * pad;
    }
    // From pixels to logical units: 2200 x 1000 pixels at a ratio of 2 take up 1100 x 500.
    const QSize plotSize = plot.size() / dpr;
    int tableWidth = 0;
    for (int w : qAsConst(widths))
        tableWidth += w;
    const int width = std::max({plotSize.width(), tableWidth + 2 * pad, titleMetrics.horizontalAdvance(title) + 2 * pad});
    const int titleHeight = titleMetrics.height() + 2 * pad;
    // The header counts as a line of its own: three traces make four lines.
    const int height = titleHeight + plotSize.height() + pad + line * (1 + int(figures.rows.size())) + pad;

    QImage image(QSize(width, height) * dpr, QImage::Format_ARGB32_Premultiplied);
    // From here on the painter works in logical units, so the layout is the same at every ratio
    // and only the sharpness differs.
    image.setDevicePixelRatio(dpr);
    image.fill(background(look));
    QPainter painter(&image);
    painter.setPen(text);
    painter.setFont(titleFont);
    painter.drawText(QRect(pad, 0, width - 2 * pad, titleHeight), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.drawImage(QPoint(0, titleHeight), plot);
    painter.setFont(font);
    int y = titleHeight + plotSize.height() + pad;
    const auto drawRow = [&](const QStringList &cells, const QColor &firstColour, bool bold) {
        QFont rowFont = font;
        rowFont.setBold(bold);
        painter.setFont(rowFont);
        int x = pad;
        for (int c = 0; c < cells.size(); ++c) {
            painter.setPen(c == 0 ? firstColour : text);
            // From the third column on, cells are set flush right, so that the figures of a column
            // end at one edge.
            const Qt::Alignment align = c < 2 ? Qt::AlignLeft : Qt::AlignRight;
            painter.drawText(QRect(x + pad, y, widths.at(c) - 2 * pad, line), align | Qt::AlignVCenter, cells.at(c));
            x += widths.at(c);
        }
        y += line;
    };
    drawRow(header, text, true);
    // A row without a colour of its own falls back to the text colour.
    for (int i = 0; i < figures.rows.size(); ++i)
        drawRow(figures.rows.at(i), figures.colours.value(i, text), false);
    painter.end();
    return image;
}

bool TrendExport::writePng(const QString &path, const QImage &image, QString *errorText)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // If the encoding fails, the file at path is not touched; errorText may be null.
    if (!writer.write(image)) {
        if (errorText)
            *errorText = writer.errorString();
        return false;
    }
    return FileWrite::replaceContent(path, buffer.data(), false, errorText);
}
