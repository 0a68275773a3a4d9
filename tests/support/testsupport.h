#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>

namespace TestSupport {

// How long a test waits for an event before it gives up: far beyond what
// anything takes on an idle machine, so that a busy one (the suite on two
// loaded cores) makes a wait longer but never ends it early. Qt's own waits
// (QTRY_* without a time-out, qWaitForWindowExposed, qWaitForWindowActive)
// give up after 5 s.
inline constexpr int eventWaitMs = 30000;

// A full disk for this process: while the object lives, no file of the
// process can grow past limitBytes (RLIMIT_FSIZE); a write beyond fails
// with EFBIG, "File too large", after a short write of what still fits, as
// on a disk that fills up. SIGXFSZ is ignored meanwhile. The limit in force
// before comes back when the object goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 limitBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isActive() const { return active; }

private:
    bool active = false;
    quint64 previous = 0;
    void (*previousHandler)(int) = nullptr;
};

// Source tree (sample configuration, profiles) and build tree (executables).
QString sourceDir();
QString binaryDir();
// Path of an executable built by the project, e.g. "virtual-board".
QString builtProgram(const QString &name);

// A text file's contents (UTF-8); empty when it cannot be read.
QString fileText(const QString &path);
// The sample DDBconfig.xml into the working directory with one LED of the
// first model (the LDD-1500 TEC's current limit, which no trip names)
// unlabelled: loading that model leaves a note for the log file only
// (unlabelledLedNote).
bool writeConfigWithUnlabelledLed();
inline constexpr char unlabelledLedNote[] = "[INFO][xmlReader] Some led has no label.";
// The sample DDBconfig.xml of the source tree written to path: as it is, or
// without its <Safety> elements, which is how the program behaves for a
// model that has none (no ramps, no laser permit, no trips).
enum class SampleSafety { Kept, Removed };
bool writeSampleConfig(const QString &path, SampleSafety safety);
// The same with the first model's (the LDD-1500 TEC's) <Safety> element
// replaced by this one (none when empty).
bool writeSampleConfig(const QString &path, const QString &firstModelSafety);

// Texts written as plain literals, for the rows of a table.
QStringList texts(std::initializer_list<const char *> items);

// The named child of a window or dialog. A missing one ends the test program
// with its name, rather than a crash on a null pointer somewhere later.
template<typename T>
T *child(const QObject &parent, const char *name)
{
    auto *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
} // namespace TestSupport
