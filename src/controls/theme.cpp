/*
 * Defines the shared globals; the header's extern gives const appFont external linkage.
 */
#include "controls/theme.h"

const QFont appFont(QStringLiteral("Share Tech Mono"), 9);
QLocale systemLocale;
