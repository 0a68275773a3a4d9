#pragma once

#include "config/device.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The file that keeps a model's option states between connections: one line
// "CODE:VALUE" per register that carries options, the raw value in decimal.
namespace CheckboxFile {

// "%1/%2%3%4": folder, prefix, the device ID in lower-case hex without
// leading zeros, ".cfg". The folder may end in a separator already; the
// doubled one that gives is harmless.
QString filePath(const QString &dir, const QString &prefix, quint16 deviceId);

// "code:value", upper-cased; the value is the register's 16 bits (0..65535),
// so that a signed register reads back the same.
QString composeLine(const QString &code, int rawValue);

// One line per register code that options name, in the order the codes first
// occur among the options; codes without a register are left out.
QStringList composeLines(const QList<checkBox_t> &options, const QMap<QString, Command *> &commands);

// Saved values by key as written. A line needs a key and a value separated
// by ':' (empty parts do not count); a value that is not a decimal number
// reads as 0 and is cut to 16 bits; a later line replaces an earlier one.
QMap<QString, quint16> parseLines(const QStringList &lines);

// Writes the lines (each ending in a line break, text mode) to a new file
// that then replaces the old one, so that a failed write never leaves a
// truncated file behind. On failure returns false with the file's error text.
bool write(const QString &path, const QStringList &lines, QString *error = nullptr);

// Reads and parses the file. On failure returns false with the file's error
// text; the values read up to then are kept.
bool read(const QString &path, QMap<QString, quint16> *values, QString *error = nullptr);

} // namespace CheckboxFile
