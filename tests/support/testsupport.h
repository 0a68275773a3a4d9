#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace TestSupport {
// Source tree (sample configuration, profiles) and build tree (executables).
QString sourceDir();
QString binaryDir();
// Path of an executable built by the project, e.g. "virtual-board".
QString builtProgram(const QString &name);

// The named child of a window or dialog. A missing one ends the test program
// with its name, rather than a crash on a null pointer somewhere later.
template<typename T>
T *child(const QObject &parent, const char *name)
{
    auto *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
} // namespace TestSupport
