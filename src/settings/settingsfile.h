#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The one order a preset keeps: register "0200" is written only after "0100".
extern const QString orderedCodeFirst;  // "0100"
extern const QString orderedCodeSecond; // "0200"

// Settings files (*.msf): a preset of a board's register values, one
// "code:value" line each, headed by the "DEVICE:" line naming the model.
// Composing and taking apart only; the main window does the file I/O.
namespace SettingsFile {

extern const QString extension;  // ".msf"
extern const QString deviceKey;  // "DEVICE"
constexpr int maxRecentFiles = 5;

// The name with ".msf" appended unless it already ends in it (exact case:
// "preset.MSF" becomes "preset.MSF.msf").
QString withExtension(const QString &path);

// The lines of a file, upper-cased, without line ends:
//  - "DEVICE:" + the device ID as four hex digits;
//  - one line per register in the map's (ascending code) order, code + ":" +
//    the low 16 bits of its raw value as four hex digits; the laser state
//    word is left out, and "0200" never comes before "0100": reached first
//    it is held back until "0100" has been written, and dropped without it
//    (the duration must reach the board after the frequency it depends on);
//  - when the map holds the laser state word: one "0700:" line per option
//    of that register, carrying the given on- or off-command text. Options
//    on other registers get no line of their own: their register's value
//    line already restores them, and writing their texts into the laser
//    state word would switch the laser.
struct OptionState
{
    QString code;    // the option's register
    QString command; // its on- or off-command text
};
QStringList compose(quint16 deviceId, const QMap<QString, int> &rawValues,
                    const QList<OptionState> &options);

// A file taken apart.
struct Contents
{
    // Every "DEVICE" line's ID in file order (a value that does not parse
    // reads as 0, which names no device).
    QList<quint32> deviceIds;
    // The write request of every other "code:value" line, in file order.
    QStringList requests;
    // Lines that are not of the form code:value.
    int skippedLines = 0;

    enum class Verdict { Accepted, NoDeviceLine, OtherDevice };
    // A file is replayed only when it names the connected model: it has a
    // DEVICE line and every DEVICE line names currentDeviceId (0: no model
    // known, nothing matches).
    Verdict verdictFor(quint16 currentDeviceId) const;
};

// Splits each line at ":" dropping empty parts; lines that do not give
// exactly two parts are skipped. The key "DEVICE" is matched in any case.
Contents parse(const QStringList &lines);

// The recent-files list after saving path: every earlier occurrence removed,
// path in front, no more than maxRecentFiles entries (the oldest go).
QStringList withRecentFile(QStringList recent, const QString &path);

} // namespace SettingsFile
