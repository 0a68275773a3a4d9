/*
 * Opens files for reading, appending or creation only when they are regular files, and names the
 * type of what it refuses. The three public open functions differ in the flags they hand to
 * openChecked, which has one version for Unix and one for other systems. On Unix the type is read
 * from the open descriptor, elsewhere from the path just before Qt opens it. The caller gets an
 * Outcome and, if it passed an error string, the reason when the file was not opened.
 */
#include "files/userfile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace UserFile {

namespace {

#ifdef Q_OS_UNIX
Kind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISFIFO(mode))
        return Kind::Fifo;
    if (S_ISCHR(mode))
        return Kind::CharacterDevice;
    if (S_ISBLK(mode))
        return Kind::BlockDevice;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    return Kind::Other;
}

// open(2) with O_NONBLOCK, so that a FIFO or a device never holds it up,
// then the type of what was opened; a regular file goes on blocking as
// usual and is handed to the QFile.
Outcome openChecked(QFile &file, int flags, QIODevice::OpenMode mode, QString *error)
{
    const QByteArray name = QFile::encodeName(file.fileName());
    int fd = -1;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a
        // terminal from becoming the controlling one. The 0666 counts only when O_CREAT makes the
        // file, and the umask cuts it: with 022 the file gets 0644. A signal can interrupt the
        // call, hence the loop.
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Copied at once, because the calls below may overwrite errno.
        const int reason = errno;
        // Tested before the type: with O_EXCL an existing name of whatever type fails this way, so
        // createNew on a folder gives Exists here, not NotRegular.
        if (reason == EEXIST && (flags & O_EXCL)) {
            if (error)
                *error = qt_error_string(reason);
            return Outcome::Exists;
        }
        // A FIFO without a reader, a folder opened for writing: the type says
        // more than the system's words.
        const Kind kind = kindOf(file.fileName());
        if (kind != Kind::Missing && kind != Kind::Regular) {
            if (error)
                *error = notRegularText(kind);
            return Outcome::NotRegular;
        }
        if (error)
            *error = qt_error_string(reason);
        return Outcome::Failed;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        const int reason = errno;
        ::close(fd);
        if (error)
            *error = qt_error_string(reason);
        return Outcome::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        if (error)
            *error = notRegularText(kindOfMode(status.st_mode));
        return Outcome::NotRegular;
    }
    // The flags are read first so that only O_NONBLOCK is taken out and O_APPEND, for one, stays
    // set.
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags != -1)
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    // AutoCloseHandle makes the QFile close the descriptor from here on; every earlier exit has to
    // close it itself.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return Outcome::Failed;
    }
    return Outcome::Opened;
}
#else
// Without FIFOs to fear: the type from the file system, then Qt's own open.
Outcome openChecked(QFile &file, bool createOnly, QIODevice::OpenMode mode, QString *error)
{
    const Kind kind = kindOf(file.fileName());
    if (kind != Kind::Missing && kind != Kind::Regular) {
        if (error)
            *error = notRegularText(kind);
        return Outcome::NotRegular;
    }
    // Only Missing and Regular get this far, so this refuses an existing regular file.
    if (createOnly && kind != Kind::Missing) {
        if (error)
            *error = QStringLiteral("File exists");
        return Outcome::Exists;
    }
    if (!file.open(mode)) {
        if (error)
            *error = file.errorString();
        return Outcome::Failed;
    }
    return Outcome::Opened;
}
#endif

} // namespace

Kind kindOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status = {};
    // Whatever makes stat fail counts as Missing, a folder that may not be searched as well as a
    // dangling link, so Missing does not prove that the name is free.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::Missing;
    return kindOfMode(status.st_mode);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return Kind::Missing;
    if (info.isDir())
        return Kind::Folder;
    return info.isFile() ? Kind::Regular : Kind::Other;
#endif
}

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Missing:
    case Kind::Regular:
        return QString();
    case Kind::Folder:
        return QStringLiteral("a folder");
    case Kind::Fifo:
        return QStringLiteral("a FIFO");
    case Kind::CharacterDevice:
        return QStringLiteral("a character device");
    case Kind::BlockDevice:
        return QStringLiteral("a block device");
    case Kind::Socket:
        return QStringLiteral("a socket");
    case Kind::Other:
        break;
    }
    return QStringLiteral("a special file");
}

QString notRegularText(Kind kind)
{
    return QStringLiteral("Not a regular file (%1)").arg(kindText(kind));
}

Outcome openForReading(QFile &file, QIODevice::OpenMode extra, QString *error)
{
#ifdef Q_OS_UNIX
    return openChecked(file, O_RDONLY, QIODevice::ReadOnly | extra, error);
#else
    return openChecked(file, false, QIODevice::ReadOnly | extra, error);
#endif
}

Outcome openForAppending(QFile &file, QString *error)
{
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
#ifdef Q_OS_UNIX
    // Qt receives the file already open, so these flags have to agree with the mode above.
    // O_APPEND makes the system put each write at the current end, even if another program has
    // lengthened the file.
    return openChecked(file, O_WRONLY | O_CREAT | O_APPEND, mode, error);
#else
    return openChecked(file, false, mode, error);
#endif
}

Outcome createNew(QFile &file, QString *error)
{
#ifdef Q_OS_UNIX
    // O_EXCL makes the check and the creation one step, so no other program can create the name in
    // between.
    return openChecked(file, O_WRONLY | O_CREAT | O_EXCL, QIODevice::WriteOnly | QIODevice::Unbuffered, error);
#else
    return openChecked(file, true, QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, error);
#endif
}

} // namespace UserFile
