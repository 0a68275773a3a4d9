#pragma once

#include <QFile>
#include <QString>

// Opens the files the operator names or keeps (recordings, presets, the
// configuration, pictures, option files, the log) only when they are regular
// files, without ever blocking: a FIFO or a device under such a name would
// freeze the program in open() or read() until someone wrote to it. The type
// is checked on the opened file itself (O_NONBLOCK, then fstat), so that
// nothing can swap the file between the check and the use.
//
//     QFile file(path);
//     QString error;
//     if (!UserFile::openForReading(file, QIODevice::Text, &error)) ...
//
// A refusal reads "Not a regular file (a FIFO)"; other failures carry the
// system's own reason ("No such file or directory"). The file's name is
// taken from the QFile; once opened (through the checked handle) the QFile
// no longer knows it: keep the path where it is needed afterwards.
namespace UserFile {

enum class Kind { Missing, Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, Other };

// What the path names now, following links; never blocks.
Kind kindOf(const QString &path);
// "a FIFO", "a folder", …; empty for Missing and Regular.
QString kindText(Kind kind);
// "Not a regular file (a FIFO)".
QString notRegularText(Kind kind);

// How an open ended.
enum class Outcome { Opened, NotRegular, Exists, Failed };

// For reading (plus the extra flags, e.g. QIODevice::Text), only a regular
// file.
Outcome openForReading(QFile &file, QIODevice::OpenMode extra, QString *error);
// For appending, created when missing, only a regular file; unbuffered, so
// that every write reaches the system at once and fails there.
Outcome openForAppending(QFile &file, QString *error);
// A new file, never an existing one (Exists then); unbuffered.
Outcome createNew(QFile &file, QString *error);

} // namespace UserFile
