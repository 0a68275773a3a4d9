#pragma once

#include "config/device.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Decides what of a settings file (*.msf) may go to the board, before
// anything is sent. The whole file is checked first; a file is refused as a
// whole (too large, a malformed code or value, not for the connected model),
// or accepted with the write requests to send and the lines left out.
//
// Loading a preset never switches the laser or the TEC and never writes a
// register the description only reads:
//  - the registers of the description's "laser" and "tec" buttons are never
//    written from a file;
//  - a register is written only when the description lets the operator
//    write it: the set value of a parameter control, a limit, a calibration
//    coefficient or an option. Every other register of the description
//    (bounds, measured values, status words) is only read, and a code the
//    description does not name at all is left out too.
// The file format and what a saved file holds do not change: a saved file
// still lists every register, and loading leaves out what it must.
//
// A preset writes each register once: where lines repeat a code, the last
// value counts and goes out in the place of the first line. A file asking
// for more writes than the model has registers to write is no preset (a
// saved one asks for each of them once at most) and is refused.
namespace PresetCheck {

// Larger than any preset of a real board (a few hundred bytes) by far.
constexpr qint64 maxFileBytes = 1024 * 1024;

// What the loaded description says about its registers; codes upper-cased,
// as they go out on the wire.
struct Registers
{
    QSet<QString> known;    // every register of the description
    QSet<QString> writable; // what the operator may write through the panel
    QSet<QString> laser;    // the laser button's register
    QSet<QString> tec;      // the TEC button's register

    static Registers of(const device_t &device);
};

struct LeftOut
{
    enum class Reason { LaserSwitch, TecSwitch, ReadOnly, Unknown, NotCodeValue, Repeated };
    int line = 0; // from 1
    QString text; // the line as it stands in the file
    Reason reason = Reason::Unknown;
};

struct Result
{
    enum class Verdict { Accepted, FileError, TooLarge, BadLine, NoDeviceLine, OtherDevice, TooManyWrites };
    Verdict verdict = Verdict::Accepted;
    // FileError: the file's error text. BadLine: the offending line, its
    // number and what is wrong with it.
    QString error;
    int line = 0;
    QString lineText;
    qint64 fileBytes = 0;
    // TooManyWrites: the writes the file asks for and the registers the
    // model lets a preset write.
    int writesAsked = 0;
    int writableRegisters = 0;

    // Accepted: the write requests, in file order, and what was left out.
    QStringList requests;
    QList<LeftOut> leftOut;

    bool accepted() const { return verdict == Verdict::Accepted; }
    // The red console line of a refusal; names the file and, where it is
    // about one line, that line. The two device texts are those of a
    // refusal for another model since the beginning.
    QString refusal(const QString &path) const;
    // One line per reason, naming the left-out lines; empty when none.
    QStringList leftOutLines() const;
    // "Settings file: N values sent." (with the number of lines left out);
    // written: how many of the requests went out, when the link dropped
    // the others.
    QString sentLine() const { return sentLine(requests.size()); }
    QString sentLine(int written) const;
};

// Checks the bytes of a file for the connected model (currentDeviceId 0: no
// model known, every file is for another device). Lines end in LF or CR LF.
Result check(const QByteArray &fileBytes, const Registers &registers, quint16 currentDeviceId);

// Reads the file (no more than maxFileBytes + 1 bytes of it) and checks it.
Result load(const QString &path, const Registers &registers, quint16 currentDeviceId);

} // namespace PresetCheck
