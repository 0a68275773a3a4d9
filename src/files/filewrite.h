#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writing the program's files so that a failure is seen and says why, and
// never leaves a file half old, half new.
namespace FileWrite {

// Writes all the bytes, however many calls the system takes for them. On a
// failure the reason is the system's ("No space left on device"), not
// Qt's "Unknown error" of a short write. written, when given, is what
// reached the file (part of the bytes after a failure).
bool writeAll(QFileDevice &file, const QByteArray &bytes, QString *error, qint64 *written = nullptr);

// Replaces the file's content with these bytes: written aside, synced and
// renamed over the old file only when every byte was written. On any
// failure the old file stays whole and error has the reason. An existing
// path that is no regular file (a FIFO, a device) is refused, never opened.
// With text true, line ends are the platform's.
bool replaceContent(const QString &path, const QByteArray &bytes, bool text, QString *error);

// "Cannot write /path/file: reason"
QString failureText(const QString &path, const QString &reason);

} // namespace FileWrite
