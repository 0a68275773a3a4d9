/*
 * Gives test programs their paths, edited copies of the sample configuration and a limit on file
 * size. Each tree's path comes from an environment variable when that is not empty, else from the
 * value compiled in. The configuration is edited as text, and an edit that does not find its
 * element where expected returns false.
 */
#include "testsupport.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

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

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeConfigWithUnlabelledLed()
{
    QString xml = fileText(sourceDir() + QStringLiteral("/DDBconfig.xml"));
    const QString labelled = QStringLiteral("<Led label=\"I-limit\">");
    const int first = xml.indexOf(labelled);
    // The LED must come before the TEC-300 entry, so that it belongs to a model ahead of it. A
    // missing TEC-300 gives -1, which fails this test as well.
    if (first < 0 || first > xml.indexOf(QStringLiteral("name=\"TEC-300\"")))
        return false;
    xml.replace(first, labelled.size(), QStringLiteral("<Led>"));
    QFile file(QStringLiteral("DDBconfig.xml"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml.toUtf8()) > 0;
}

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromLatin1(item);
    return list;
}

bool writeSampleConfig(const QString &path, SampleSafety safety)
{
    QString xml = fileText(sourceDir() + QStringLiteral("/DDBconfig.xml"));
    if (xml.isEmpty())
        return false;
    if (safety == SampleSafety::Removed) {
        // With the comment that introduces it and the blank line before.
        static const QRegularExpression element(
            QStringLiteral("\\n[ \\t]*\\n(?:[ \\t]*<!--(?:(?!-->).)*-->\\s*)?[ \\t]*<Safety>.*?</Safety>"),
            QRegularExpression::DotMatchesEverythingOption);
        xml.remove(element);
        // The pattern needs a blank line before the element; an element laid out otherwise would
        // survive it and is caught here.
        if (xml.contains(QLatin1String("<Safety")))
            return false;
    }
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(xml.toUtf8()) > 0;
}

bool writeSampleConfig(const QString &path, const QString &firstModelSafety)
{
    QString xml = fileText(sourceDir() + QStringLiteral("/DDBconfig.xml"));
    static const QRegularExpression element(QStringLiteral("<Safety>.*?</Safety>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch found = element.match(xml);
    if (!found.hasMatch() || found.capturedStart() > xml.indexOf(QStringLiteral("name=\"TEC-300\"")))
        return false;
    xml.replace(found.capturedStart(), found.capturedLength(), firstModelSafety);
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(xml.toUtf8()) > 0;
}

FileSizeLimit::FileSizeLimit(qint64 limitBytes)
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    previous = limit.rlim_cur;
    // SIGXFSZ ends a process by default, so it is ignored before the limit is lowered.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard limit stays, which lets the destructor raise the soft
    // one again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(limitBytes);
    active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    // If the limit was never set, there is nothing to put back.
    if (!active)
        return;
    struct rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace TestSupport
