/*
 * Turns a board's raw register values into the text lines of a preset, and such lines back into
 * write requests. compose fixes the order of the lines and parse keeps it, so the order in the
 * file is the order of the requests. parse refuses nothing itself: it gathers the device IDs,
 * which verdictFor then weighs against the connected model. Nothing is kept between calls.
 */
#include "settings/settingsfile.h"

#include "protocol/protocol.h"

#include <QLatin1Char>

const QString orderedCodeFirst = QStringLiteral("0100");
const QString orderedCodeSecond = QStringLiteral("0200");

namespace SettingsFile {

const QString extension = QStringLiteral(".msf");
const QString deviceKey = QStringLiteral("DEVICE");

namespace {
// Pads with zeros to four digits: 26 gives "001a", and line() then raises it to "001A".
QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString line(const QString &code, const QString &value)
{
    return (code + QLatin1Char(':') + value).toUpper();
}
} // namespace

QString withExtension(const QString &path)
{
    return path.endsWith(extension, Qt::CaseSensitive) ? path : path + extension;
}

QStringList compose(quint16 deviceId, const QMap<QString, int> &rawValues,
                    const QList<OptionState> &options)
{
    QStringList lines{line(deviceKey, hex4(deviceId))};
    bool firstWritten = false;
    QString heldSecond;
    for (auto it = rawValues.cbegin(); it != rawValues.cend(); ++it) {
        const QString &code = it.key();
        if (code == laserStateCode)
            continue;
        // Signed registers hold negative numbers; the file, like the wire,
        // carries their 16-bit two's complement.
        const QString valueLine = line(code, hex4(quint16(it.value())));
        // The map runs in ascending code order, so this branch is reached just when the map has no
        // "0100" at all.
        if (code == orderedCodeSecond && !firstWritten) {
            heldSecond = valueLine;
            continue;
        }
        lines << valueLine;
        if (code == orderedCodeFirst) {
            firstWritten = true;
            if (!heldSecond.isEmpty())
                lines << heldSecond;
            heldSecond.clear();
        }
    }
    if (rawValues.contains(laserStateCode)) {
        for (const OptionState &option : options) {
            if (option.code.compare(laserStateCode, Qt::CaseInsensitive) == 0)
                lines << line(laserStateCode, option.command);
        }
    }
    return lines;
}

Contents parse(const QStringList &lines)
{
    Contents contents;
    for (const QString &text : lines) {
        const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() != 2) {
            ++contents.skippedLines;
            continue;
        }
        if (parts.at(0).toUpper() == deviceKey) {
            bool ok = false;
            const quint32 id = parts.at(1).toUInt(&ok, 16);
            // Kept at 32 bits: "10001" stays 0x10001, where a cut to 16 bits would let it pass for
            // model 0x0001.
            contents.deviceIds << (ok ? id : 0u);
            continue;
        }
        contents.requests << Protocol::writeRequestText(parts.at(0), parts.at(1));
    }
    return contents;
}

Contents::Verdict Contents::verdictFor(quint16 currentDeviceId) const
{
    // No IDs would leave the loop below nothing to object to, so this case is settled first.
    if (deviceIds.isEmpty())
        return Verdict::NoDeviceLine;
    if (currentDeviceId == 0)
        return Verdict::OtherDevice;
    for (quint32 id : deviceIds) {
        if (id != currentDeviceId)
            return Verdict::OtherDevice;
    }
    return Verdict::Accepted;
}

QStringList withRecentFile(QStringList recent, const QString &path)
{
    // Room is made before the prepend: five other entries shrink to four, and path makes five
    // again.
    recent.removeAll(path);
    while (recent.size() >= maxRecentFiles)
        recent.removeLast();
    recent.prepend(path);
    return recent;
}

} // namespace SettingsFile
