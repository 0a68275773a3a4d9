#pragma once

#include "product/version.h"

#include <QString>

// The product's names and version, for the window's title, the help text,
// the instrument interface's identification and the update check.
extern const QString appDisplayName;  // "Ostrel Lumatic"
extern const QString windowTitleText; // "Ostrel Lumatic v.1.0.5"

// "1.0.5", built from the version numbers.
QString applicationVersionText();
