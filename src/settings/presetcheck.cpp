/*
 * Checks a settings file against the loaded model and turns it into the write requests that may go
 * to the board. load() reads the file under a size cap and hands the bytes to check(), which
 * judges the form of the lines and the device ID before it picks the writes. A refused file gives
 * a Result without requests; an accepted one carries the requests in sending order and the lines
 * left out, and the Result's own methods word these for the console. Codes are compared in upper
 * case, so Registers::of() and check() must both convert them.
 */
#include "settings/presetcheck.h"

#include "config/command.h"
#include "config/devicelimit.h"
#include "files/userfile.h"
#include "protocol/protocol.h"
#include "settings/settingsfile.h"

#include <QFile>
#include <QHash>

#include <algorithm>

namespace PresetCheck {

namespace {

// A console line names at most this many left-out lines of one kind.
constexpr int maxNamedLines = 20;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The words follow "Left out of the settings file, " and stand before a colon, so they carry no
// capital at the start and no full stop.
QString reasonText(LeftOut::Reason reason)
{
    switch (reason) {
    case LeftOut::Reason::LaserSwitch:
        return QStringLiteral("the laser switch is never written from a settings file");
    case LeftOut::Reason::TecSwitch:
        return QStringLiteral("the TEC switch is never written from a settings file");
    case LeftOut::Reason::ReadOnly:
        return QStringLiteral("registers this model only reads");
    case LeftOut::Reason::Unknown:
        return QStringLiteral("registers this model does not have");
    case LeftOut::Reason::NotCodeValue:
        return QStringLiteral("lines that are not code:value");
    case LeftOut::Reason::Repeated:
        return QStringLiteral("registers a later line sets again (the last value counts)");
    }
    return QString();
}

Result refused(Result::Verdict verdict)
{
    Result result;
    result.verdict = verdict;
    return result;
}

Result badLine(int line, const QString &text, const QString &error)
{
    Result result = refused(Result::Verdict::BadLine);
    result.line = line;
    result.lineText = text;
    result.error = error;
    return result;
}

// Splits at line feeds and keeps blank lines inside the text, so that index + 1 is the line number
// an editor shows. "A\r\nB\n" gives "A" and "B"; empty input gives no line.
QStringList fileLines(const QByteArray &bytes)
{
    QList<QByteArray> raw = bytes.split('\n');
    // The line end after the last line opens no line of its own.
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    QStringList lines;
    lines.reserve(raw.size());
    for (QByteArray &line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    return lines;
}

} // namespace

// known comes from the model's commands, writable from the controls that write, so a code can
// stand in one and not the other; check() asks for both. The switches' codes land in writable with
// the other buttons, which is why check() tests laser and tec first. Null pointers among
// parameters, limits and calibrations are skipped.
Registers Registers::of(const device_t &device)
{
    Registers registers;
    for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it)
        registers.known.insert(it.key().toUpper());
    // The set-point is what a parameter's control writes.
    for (const parameter_t &parameter : device.parameters) {
        if (parameter.value)
            registers.writable.insert(parameter.value->getCode().toUpper());
    }
    for (const DeviceLimit *limit : device.limits) {
        if (limit)
            registers.writable.insert(limit->getCode().toUpper());
    }
    for (const calibration_t &calibration : device.calibrations) {
        if (calibration.command)
            registers.writable.insert(calibration.command->getCode().toUpper());
    }
    for (const checkBox_t &option : device.checkBoxes)
        registers.writable.insert(option.code.toUpper());
    for (auto it = device.buttons.cbegin(); it != device.buttons.cend(); ++it)
        registers.writable.insert(it.value().code.toUpper());
    if (device.buttons.contains(QStringLiteral("laser")))
        registers.laser.insert(device.buttons.value(QStringLiteral("laser")).code.toUpper());
    if (device.buttons.contains(QStringLiteral("tec")))
        registers.tec.insert(device.buttons.value(QStringLiteral("tec")).code.toUpper());
    return registers;
}

// Works in two passes. The first reads the lines, so one malformed code or value refuses the file
// whatever device it names; the second, reached only for the right device, sorts the values into
// writes and left-out lines.
Result check(const QByteArray &fileBytes, const Registers &registers, quint16 currentDeviceId)
{
    if (fileBytes.size() > maxFileBytes) {
        Result result = refused(Result::Verdict::TooLarge);
        result.fileBytes = fileBytes.size();
        return result;
    }

    struct Value
    {
        int line;
        QString text;
        QString code;
        QString value;
    };
    QList<Value> values;
    QList<LeftOut> leftOut;
    SettingsFile::Contents contents;
    const QStringList lines = fileLines(fileBytes);
    for (int i = 0; i < lines.size(); ++i) {
        const QString &text = lines.at(i);
        const int line = i + 1;
        // Empty pieces are dropped: "0A01::0005" still has two parts and passes, "0A01:" has one
        // and is left out.
        const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() != 2) {
            // Blank lines are passed over without a report.
            if (!text.trimmed().isEmpty())
                leftOut << LeftOut{line, text, LeftOut::Reason::NotCodeValue};
            continue;
        }
        if (parts.at(0).toUpper() == SettingsFile::deviceKey) {
            bool ok = false;
            // Read as 32 bits, so that 10010 stays 0x10010 and is not cut to 0010. An ID that is
            // no hex number still enters the list, as 0.
            const quint32 id = parts.at(1).toUInt(&ok, 16);
            contents.deviceIds << (ok ? id : 0u);
            continue;
        }
        if (!Protocol::isHexWord(parts.at(0)))
            return badLine(line, text, QStringLiteral("the register code is not four hexadecimal digits"));
        if (!Protocol::isHexWord(parts.at(1)))
            return badLine(line, text, QStringLiteral("the value is not four hexadecimal digits"));
        values << Value{line, text, parts.at(0).toUpper(), parts.at(1).toUpper()};
    }

    // Judged after the whole file is read, since a device line may stand anywhere and more than
    // once.
    switch (contents.verdictFor(currentDeviceId)) {
    case SettingsFile::Contents::Verdict::NoDeviceLine:
        return refused(Result::Verdict::NoDeviceLine);
    case SettingsFile::Contents::Verdict::OtherDevice:
        return refused(Result::Verdict::OtherDevice);
    case SettingsFile::Contents::Verdict::Accepted:
        break;
    }

    Result result;
    result.fileBytes = fileBytes.size();
    // Per code: where its write goes out (the first line's place) and the
    // line whose value counts (the last).
    QHash<QString, int> slotOfCode;
    // These point into values, which must not change from here on.
    QList<const Value *> writes;
    int asked = 0;
    for (const Value &v : qAsConst(values)) {
        LeftOut::Reason reason;
        // The order picks the reason given: a switch's register is also among the writable ones,
        // so it must be caught before the tests that would let it through.
        if (registers.laser.contains(v.code))
            reason = LeftOut::Reason::LaserSwitch;
        else if (registers.tec.contains(v.code))
            reason = LeftOut::Reason::TecSwitch;
        else if (!registers.known.contains(v.code))
            reason = LeftOut::Reason::Unknown;
        else if (!registers.writable.contains(v.code))
            reason = LeftOut::Reason::ReadOnly;
        else {
            ++asked;
            const auto slot = slotOfCode.constFind(v.code);
            if (slot == slotOfCode.cend()) {
                slotOfCode.insert(v.code, writes.size());
                writes << &v;
                continue;
            }
            const Value *earlier = writes.at(slot.value());
            leftOut << LeftOut{earlier->line, earlier->text, LeftOut::Reason::Repeated};
            writes[slot.value()] = &v;
            continue;
        }
        leftOut << LeftOut{v.line, v.text, reason};
    }
    // Registers of the model that a preset writes, those of the switches
    // (never written from a file) apart.
    const int writable = ((registers.writable & registers.known) - registers.laser - registers.tec).size();
    // Each code counted in asked is one of these registers, so only repeats can push it over: with
    // 3 writable registers, four lines for a single code are refused, three are not.
    if (asked > writable) {
        Result refusal = refused(Result::Verdict::TooManyWrites);
        refusal.fileBytes = fileBytes.size();
        refusal.writesAsked = asked;
        refusal.writableRegisters = writable;
        return refusal;
    }
    for (const Value *v : qAsConst(writes))
        result.requests << Protocol::writeRequestText(v->code, v->value);
    // Malformed lines were gathered in the first pass and repeats out of turn, so the list is put
    // back into file order.
    std::stable_sort(leftOut.begin(), leftOut.end(),
                     [](const LeftOut &a, const LeftOut &b) { return a.line < b.line; });
    result.leftOut = leftOut;
    return result;
}

Result load(const QString &path, const Registers &registers, quint16 currentDeviceId)
{
    QFile file(path);
    QString error;
    // Only a regular file: a FIFO would hold the program up in open().
    if (UserFile::openForReading(file, {}, &error) != UserFile::Outcome::Opened) {
        Result result = refused(Result::Verdict::FileError);
        result.error = error;
        return result;
    }
    if (file.size() > maxFileBytes) {
        Result result = refused(Result::Verdict::TooLarge);
        result.fileBytes = file.size();
        return result;
    }
    // A file that grows while it is read (or a device without a size) is
    // cut one byte past the cap, which is enough to refuse it.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // read() returns a short or empty array on failure as well, so only the error state tells a
    // broken read from a small file.
    if (file.error() != QFileDevice::NoError) {
        Result result = refused(Result::Verdict::FileError);
        result.error = file.errorString();
        return result;
    }
    return check(bytes, registers, currentDeviceId);
}

QString Result::refusal(const QString &path) const
{
    switch (verdict) {
    case Verdict::Accepted:
        return QString();
    case Verdict::FileError:
        return QStringLiteral("Settings file %1 can't be read: %2").arg(quoted(path), error);
    case Verdict::TooLarge:
        return QStringLiteral("Settings file %1 is refused: it is larger than %2 MiB, far more than any preset; "
                              "nothing was sent.")
            .arg(quoted(path), QString::number(maxFileBytes / (1024 * 1024)));
    case Verdict::BadLine:
        // The strings go in with one arg() call, so that a percent sign in the path or the line is
        // not taken for a place to fill.
        return QStringLiteral("Settings file %1 is refused: line %2 %3: %4; nothing was sent.")
            .arg(quoted(path), QString::number(line), quoted(Protocol::shownText(lineText)), error);
    case Verdict::TooManyWrites:
        return QStringLiteral("Settings file %1 is refused: it asks for %2 writes, and this model has %3 registers "
                              "a preset writes, each once; it is no preset. Nothing was sent.")
            .arg(quoted(path))
            .arg(writesAsked)
            .arg(writableRegisters);
    case Verdict::NoDeviceLine:
        return QStringLiteral("This configuration file does not name its device");
    case Verdict::OtherDevice:
        return QStringLiteral("This configuration file was created for another device");
    }
    return QString();
}

QStringList Result::leftOutLines() const
{
    QStringList lines;
    // This order sets the order of the console lines; a reason missing from the list would never
    // be shown.
    for (const LeftOut::Reason reason : {LeftOut::Reason::LaserSwitch, LeftOut::Reason::TecSwitch,
                                         LeftOut::Reason::ReadOnly, LeftOut::Reason::Unknown,
                                         LeftOut::Reason::NotCodeValue, LeftOut::Reason::Repeated}) {
        QStringList named;
        int count = 0;
        for (const LeftOut &entry : leftOut) {
            if (entry.reason != reason)
                continue;
            // count goes on past the limit while named stops: 25 lines of one kind give 20 names
            // and "and 5 more".
            if (++count <= maxNamedLines)
                named << QStringLiteral("line %1 (%2)").arg(entry.line).arg(Protocol::shownText(entry.text));
        }
        if (count == 0)
            continue;
        QString text = QStringLiteral("Left out of the settings file, %1: %2").arg(reasonText(reason), named.join(QStringLiteral(", ")));
        if (count > maxNamedLines)
            text += QStringLiteral(" and %1 more").arg(count - maxNamedLines);
        lines << text;
    }
    return lines;
}

// With 5 requests, 3 written and 1 line left out, it says "3 of 5 values sent, 1 line left out"
// and that the other 2 never reached the board. With no requests at all, 0 counts as complete and
// gives "0 values sent".
QString Result::sentLine(int written) const
{
    const auto values = [](int n) {
        return n == 1 ? QStringLiteral("1 value") : QStringLiteral("%1 values").arg(n);
    };
    const QString left = leftOut.isEmpty() ? QString()
                         : leftOut.size() == 1 ? QStringLiteral(", 1 line left out")
                                               : QStringLiteral(", %1 lines left out").arg(leftOut.size());
    if (written >= requests.size())
        return QStringLiteral("Settings file: %1 sent%2.").arg(values(requests.size()), left);
    return QStringLiteral("Settings file: %1 of %2 sent%3; the other %4 never reached the board (the link dropped "
                          "them on an error reply, a time-out or the port closing).")
        .arg(QString::number(written), values(requests.size()), left, QString::number(requests.size() - written));
}

} // namespace PresetCheck
