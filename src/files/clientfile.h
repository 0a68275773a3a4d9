#pragma once

#include <QString>
#include <QtGlobal>

// Files that a script names: a preset or a recipe to read, a recording to
// write. The name comes from outside (a client of the instrument interface,
// a line of a recipe), so the program takes only what the kind allows: a
// relative name from the working directory, the kind's extension, a plain
// file of a sane size.
namespace ClientFile {

// Presets and recipes are a few hundred bytes; anything this large is none.
constexpr qint64 maxReadBytes = 1024 * 1024;

struct Check
{
    enum class Verdict {
        Taken,     // a plain file of that kind, no larger than the limit
        WrongName, // the name does not end in the kind's extension
        Missing,   // no such file
        NotPlain,  // a folder, a FIFO, a device, or larger than the limit
    };
    Verdict verdict = Verdict::Missing;
    QString path; // absolute, as the working directory makes it
};

// A file to read: its name ends in suffix (".msf"), compared ignoring
// letter case.
Check toRead(const QString &name, const QString &suffix, qint64 maxBytes = maxReadBytes);

// Whether the file's folder, links resolved, is the working directory or
// below it (a folder that does not exist is judged by its name).
bool insideWorkingDirectory(const QString &path);

} // namespace ClientFile
