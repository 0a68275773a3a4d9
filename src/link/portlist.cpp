/*
 * Builds the list of ports to choose from and maintains the short list of recent ones. entries()
 * merges the system's ports, the links found by stableNames(), the recent ports and the stored
 * one; the first source to name a port supplies its text. Comparisons go through samePort(), which
 * doesn't resolve links, so ttyUSB0 and a link to it are both listed.
 */
#include "link/portlist.h"

#include <QDir>
#include <QFileInfo>

namespace PortList {

bool samePort(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QList<Entry> stableNames(const QString &folder)
{
    QList<Entry> names;
    // Device files are "system" entries; a link whose adapter is gone too.
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                           QDir::Name);
    for (const QFileInfo &link : links) {
        // isDir() follows links, so a link to a folder is skipped as well.
        if (link.isDir())
            continue;
        const QString path = QDir::cleanPath(link.absoluteFilePath());
        // Only the last part of the target is kept: a link to ../../ttyUSB0 shows ttyUSB0.
        const QString target = link.isSymLink() ? QFileInfo(link.symLinkTarget()).fileName() : QString();
        names.append({path, target.isEmpty() ? path : QStringLiteral("%1 \u2192 %2").arg(path, target)});
    }
    return names;
}

QList<Entry> entries(const QStringList &systemPorts, const QList<Entry> &stable, const QStringList &recent,
                     const QString &stored)
{
    QList<Entry> list;
    // Searches the list as it grows, so duplicates within one source are dropped too.
    const auto listed = [&list](const QString &port) {
        for (const Entry &entry : qAsConst(list)) {
            if (samePort(entry.port, port))
                return true;
        }
        return false;
    };
    for (const QString &name : systemPorts) {
        if (!listed(name))
            list.append({name, name});
    }
    for (const Entry &entry : stable) {
        if (!listed(entry.port))
            list.append(entry);
    }
    QStringList more = recent;
    more.append(stored);
    for (const QString &port : qAsConst(more)) {
        if (!port.isEmpty() && !listed(port))
            list.append({port, port});
    }
    return list;
}

QStringList withRecent(QStringList recent, const QString &port)
{
    if (port.isEmpty())
        return recent;
    // Runs backwards so that removeAt() doesn't shift entries still to be compared.
    for (int i = recent.size() - 1; i >= 0; --i) {
        if (samePort(recent.at(i), port))
            recent.removeAt(i);
    }
    recent.prepend(port);
    while (recent.size() > recentCount)
        recent.removeLast();
    return recent;
}

} // namespace PortList
