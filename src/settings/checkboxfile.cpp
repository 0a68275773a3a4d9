/*
 * Turns the raw values of a model's option registers into text lines and back, with the device ID
 * as part of the file name. Saving goes from options to lines to write(); read() runs the same
 * lines through parseLines() into the caller's map.
 */
#include "settings/checkboxfile.h"

#include "config/command.h"
#include "files/filewrite.h"
#include "files/userfile.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

namespace CheckboxFile {

QString filePath(const QString &dir, const QString &prefix, quint16 deviceId)
{
    // One arg() call fills all four places in a single pass, so a "%2" in the folder name stays as
    // it is. ID 0x000A gives "a".
    return QStringLiteral("%1/%2%3%4")
        .arg(dir, prefix, QString::number(deviceId, 16), QStringLiteral(".cfg"));
}

QString composeLine(const QString &code, int rawValue)
{
    // A raw value of -1 becomes 65535, so code 0a01 gives "0A01:65535".
    return QStringLiteral("%1:%2").arg(code, QString::number(quint16(rawValue))).toUpper();
}

QStringList composeLines(const QList<checkBox_t> &options, const QMap<QString, Command *> &commands)
{
    QStringList lines;
    QSet<QString> handled;
    for (const checkBox_t &option : options) {
        // Several options may be bits of one register; its value needs one line.
        if (handled.contains(option.code))
            continue;
        handled.insert(option.code);
        if (Command *command = commands.value(option.code))
            lines << composeLine(option.code, command->getRawValue());
    }
    return lines;
}

QMap<QString, quint16> parseLines(const QStringList &lines)
{
    QMap<QString, quint16> values;
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const uint number = parts.at(1).toUInt(&ok, 10);
        // 70000 is cut to 4464; "-1" does not parse and gives 0.
        values.insert(parts.at(0), ok ? quint16(number) : quint16(0));
    }
    return values;
}

bool write(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + '\n';
    // Replaces the old file only when everything has been written.
    return FileWrite::replaceContent(path, bytes, true, error);
}

bool read(const QString &path, QMap<QString, quint16> *values, QString *error)
{
    QFile file(path);
    if (UserFile::openForReading(file, QIODevice::Text, error) != UserFile::Outcome::Opened)
        return false;
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    const bool failed = file.error() != QFileDevice::NoError;
    if (failed && error)
        *error = file.errorString();
    file.close();
    if (values) {
        // Merged into the caller's map: keys the file lacks keep their values.
        const QMap<QString, quint16> parsed = parseLines(lines);
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
            values->insert(it.key(), it.value());
    }
    return !failed;
}

} // namespace CheckboxFile
