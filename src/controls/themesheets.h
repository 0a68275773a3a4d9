#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The style sheets and the font of the theme (controls/theme.h has its values).
namespace Theme {

// The section of the style sheet resource named name; empty when there is
// none.
QString styleSheet(const QString &name);

// Gives each widget of the form the section "<form>#<widget>", as a style
// sheet drawn into the form would. The form's own sheet ("<form>") is set
// before setupUi(), where a drawn one would be.
void applyChildStyleSheets(QWidget *form);
// The same for a form loaded whole (QUiLoader), sections named after name:
// the form gets "<name>", each widget "<name>#<widget>".
void applyFormStyleSheets(QWidget *form, const QString &name);

// Registers the embedded font (the family of appFont). Without it, that
// family resolves to a fixed-pitch font of the system, so that the console
// and the panel stay monospaced. True when the embedded font was found.
bool installApplicationFont(const QString &fontFile = QStringLiteral(":/font/ShareTechMono.ttf"));

// The program's icon for every window: one icon (while the application
// exists), shared, each of its sizes decoded once when first needed.
QIcon windowIcon();

} // namespace Theme
