#pragma once

#include <QString>
#include <QStringList>

// "1.0.5", built from the version numbers.
QString applicationVersionText();

// True when the arguments carry -d or --debug. Anything else on the command
// line is accepted silently.
bool debugOptionGiven(const QStringList &arguments);
