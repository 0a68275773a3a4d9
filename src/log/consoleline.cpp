/*
 * Builds a coloured HTML span; name() yields plain #rrggbb, so only the text needs escaping.
 */
#include "log/consoleline.h"

#include <QColor>

QString consoleHtmlLine(const QString &text, Qt::GlobalColor color)
{
    return QStringLiteral("<span style=\"width: 100%; color: ") + QColor(color).name()
           + QStringLiteral(";\">") + text.toHtmlEscaped() + QStringLiteral("</span>");
}
