/*
 * Finds the source and build trees and caps the size of the files this process writes. For both
 * trees an environment variable wins over the path compiled in, and an unset or empty one leaves
 * the compiled path.
 */
#include "testsupport.h"

#include <QByteArray>

#include <csignal>
#include <sys/resource.h>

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

FileSizeLimit::FileSizeLimit(qint64 limitBytes)
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    previous = limit.rlim_cur;
    // Ignored before the limit is lowered, because the signal's default action ends the process.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(limitBytes);
    active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!active)
        return;
    // Read again so that the hard limit goes back unchanged with the old soft one.
    struct rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace TestSupport
