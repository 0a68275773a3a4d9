#pragma once

#include <QString>

namespace TestSupport {
// Source tree (sample configuration, profiles) and build tree (executables).
QString sourceDir();
QString binaryDir();
// Path of an executable built by the project, e.g. "virtual-board".
QString builtProgram(const QString &name);
} // namespace TestSupport
