#pragma once

#include <QString>
#include <Qt>

// One console line as rich text: a span whose style carries the colour as
// #rrggbb, with the text escaped so that it shows exactly as written.
QString consoleHtmlLine(const QString &text, Qt::GlobalColor color);
