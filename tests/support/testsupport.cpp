#include "testsupport.h"

#include <QByteArray>

namespace TestSupport {

QString sourceDir()
{
    const QByteArray env = qgetenv("LUMATIC_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(LUMATIC_SOURCE_DIR) : QString::fromLocal8Bit(env);
}

QString binaryDir()
{
    const QByteArray env = qgetenv("LUMATIC_BINARY_DIR");
    return env.isEmpty() ? QStringLiteral(LUMATIC_BINARY_DIR) : QString::fromLocal8Bit(env);
}

QString builtProgram(const QString &name)
{
    return binaryDir() + QStringLiteral("/src/") + name;
}

} // namespace TestSupport
