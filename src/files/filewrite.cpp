#include "files/filewrite.h"

#include "files/userfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace FileWrite {

namespace {
// Qt's text for an error without a reason of the system's.
bool saysNothing(const QString &text)
{
    return text.isEmpty() || text == QCoreApplication::translate("QIODevice", "Unknown error");
}
} // namespace

bool writeAll(QFileDevice &file, const QByteArray &bytes, QString *error, qint64 *written)
{
    qint64 done = 0;
    bool ok = true;
    // A short write is no error to the system: the next call for the rest
    // fails with the reason.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    // A buffered file writes here; a short write again needs a second call
    // to learn why.
    if (ok && !file.flush() && !file.flush())
        ok = false;
    if (written)
        *written = done;
    if (ok)
        return true;
    if (error) {
        *error = file.errorString();
        if (saysNothing(*error))
            *error = QStringLiteral("the system took only part of what was written");
    }
    return false;
}

bool replaceContent(const QString &path, const QByteArray &bytes, bool text, QString *error)
{
    const UserFile::Kind kind = UserFile::kindOf(path);
    if (kind != UserFile::Kind::Missing && kind != UserFile::Kind::Regular) {
        if (error)
            *error = UserFile::notRegularText(kind);
        return false;
    }
    QSaveFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (text)
        mode |= QIODevice::Text;
    if (!file.open(mode)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Qt 5 renames the new file over the old one even after a failed write
    // unless told: each write is checked, and a failure discards the new file.
    if (!writeAll(file, bytes, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString failureText(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace FileWrite
