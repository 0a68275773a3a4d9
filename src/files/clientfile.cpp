/*
 * Judges file names against the working directory without opening or creating anything.
 */
#include "files/clientfile.h"

#include <QDir>
#include <QFileInfo>

namespace ClientFile {

// The extension is tested first, so a missing file with the wrong ending gives WrongName, not
// Missing.
Check toRead(const QString &name, const QString &suffix, qint64 maxBytes)
{
    Check check;
    const QFileInfo file(QDir::current(), name);
    check.path = file.absoluteFilePath();
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        check.verdict = Check::Verdict::WrongName;
    else if (!file.exists())
        check.verdict = Check::Verdict::Missing;
    else if (!file.isFile() || file.size() > maxBytes)
        check.verdict = Check::Verdict::NotPlain;
    else
        check.verdict = Check::Verdict::Taken;
    return check;
}

bool insideWorkingDirectory(const QString &path)
{
    const QFileInfo file(QDir::current(), path);
    const QString root = QDir::current().canonicalPath();
    // The folder is resolved, not the file, which may not exist yet.
    QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) // no such folder: judged by its name; creating the file fails anyway
        folder = QDir::cleanPath(file.absolutePath());
    // The added slash keeps a sibling out: "/data/work2" does not pass for root "/data/work".
    return !root.isEmpty() && (folder == root || folder.startsWith(root + QLatin1Char('/')));
}

} // namespace ClientFile
