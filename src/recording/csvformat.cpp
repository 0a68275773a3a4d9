/*
 * Turns readings, times and register descriptions into the text of CSV files. columns() fixes the
 * order and headings of a recording, headerLine() writes them, and valueField() gives the matching
 * field of a row. line() does the quoting for all fields, so the other functions return plain
 * text. The functions keep no state between calls, so header and rows agree only if the caller
 * uses the same column list and temperature unit for both.
 */
#include "recording/csvformat.h"

#include "config/command.h"
#include "config/device.h"
#include "config/devicelimit.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace CsvFormat {

const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
const QString timeHeader = QStringLiteral("Time");
const QString alarmsHeader = QStringLiteral("Alarms");

QString field(const QString &text)
{
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                             || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
                             || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: a
    // "b", c becomes "a ""b"", c".
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Takes the fields unquoted; one that has already been through field() would be quoted twice.
QString line(const QStringList &fields)
{
    QStringList written;
    written.reserve(fields.size());
    for (const QString &f : fields)
        written << field(f);
    return written.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

QString number(double value)
{
    if (!std::isfinite(value))
        return QString();
    // 'g' keeps a register's full resolution (five digits and a divider)
    // while dropping the binary noise of a conversion (77.01800000000001).
    const QString text = QString::number(value, 'g', 12);
    // A negative zero, or a tiny negative value scaled to it, would otherwise show a sign that
    // means nothing.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString rawHex(quint16 value)
{
    // The prefix is added after toUpper(), so its x stays small: 171 gives "0x00AB".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString timestamp(const QDateTime &time, int offsetSeconds)
{
    // The UTC time is moved by the offset so that its clock face reads as local time; the offset
    // is then written by hand. 12:03 UTC with 7200 gives "14:03" and "+02:00". For -12600 the 210
    // minutes give "-03:30", the sign coming from offsetSeconds alone.
    const QDateTime shifted = time.toUTC().addSecs(offsetSeconds);
    const int minutes = std::abs(offsetSeconds) / 60;
    const QString offset = QStringLiteral("%1%2:%3")
                               .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // The C locale: the system's could bring digits of another script.
    return QLocale::c().toString(shifted, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + offset;
}

QString localTimestamp(const QDateTime &time)
{
    // The offset is looked up for this very moment, so rows on either side of a clock change carry
    // different offsets.
    return timestamp(time, time.toLocalTime().offsetFromUtc());
}

// The order of the searches decides the title when a code is used in several places: parameters,
// limits, calibrations, the two buttons, options, LEDs. Moving a block would change headings in
// new files.
QString registerTitle(const device_t &device, const QString &code)
{
    for (const parameter_t &parameter : device.parameters) {
        const struct
        {
            Command *command;
            const char *role;
        } roles[] = {{parameter.value, " set-point"}, {parameter.real, " measured"}, {parameter.min, " min"},
                     {parameter.max, " max"}};
        for (const auto &role : roles) {
            // The parameter's name and the role make the title, as in "TEC temperature" + "
            // measured". A role without a command is passed over.
            if (role.command && role.command->getCode() == code)
                return parameter.name + QLatin1String(role.role);
        }
    }
    for (const DeviceLimit *limit : device.limits) {
        if (limit && limit->getCode() == code)
            return limit->getName();
    }
    for (const calibration_t &calibration : device.calibrations) {
        if (calibration.command && calibration.command->getCode() == code)
            return calibration.name;
    }
    const auto laser = device.buttons.constFind(QStringLiteral("laser"));
    if (laser != device.buttons.cend() && laser->code == code)
        return QStringLiteral("Laser state");
    const auto tec = device.buttons.constFind(QStringLiteral("tec"));
    if (tec != device.buttons.cend() && tec->code == code)
        return QStringLiteral("TEC state");
    for (const checkBox_t &option : device.checkBoxes) {
        if (option.code == code)
            return QStringLiteral("Options");
    }
    for (const leds_t &led : device.leds) {
        for (const ledMask_t &mask : led.masks) {
            if (mask.code == code)
                return QStringLiteral("Status");
        }
    }
    return QString();
}

QString fileTemperatureSymbol(const QString &symbol)
{
    return Units::symbolOf(Units::scaleOf(symbol));
}

QString valueField(const Column &column, const Reading *reading, TemperatureScale scale)
{
    if (!reading)
        return QString();
    // Raw bits are returned before any conversion, so the temperature scale does not touch them.
    // For value columns, scale has to be the one named by the symbol given to columns(), or
    // numbers and headings disagree.
    if (column.raw)
        return rawHex(reading->raw);
    return number(Units::shown(reading->value, column.temperature, scale));
}

QList<Column> columns(const device_t &device, const QString &temperatureSymbol, bool withRaw)
{
    const QString symbol = fileTemperatureSymbol(temperatureSymbol);
    QList<Column> list;
    for (auto it = device.commands.cbegin(); it != device.commands.cend(); ++it) {
        const Command *command = it.value();
        if (!command)
            continue;
        const QString unit = Units::shownUnit(command->descriptionUnit(), command->isTemperature(), symbol);
        // Built up as code, title and unit: "0503", then " TEC temperature measured", then "
        // (°C)". An empty title or unit leaves its part out, blank included.
        QString header = it.key();
        const QString title = registerTitle(device, it.key());
        if (!title.isEmpty())
            header += QLatin1Char(' ') + title;
        if (!unit.isEmpty())
            header += QStringLiteral(" (") + unit + QLatin1Char(')');
        list << Column{it.key(), false, header, command->isTemperature()};
    }
    if (withRaw) {
        // The count is taken before the loop, because the list grows inside it and the loop would
        // otherwise never end.
        const int values = list.size();
        for (int i = 0; i < values; ++i)
            list << Column{list.at(i).code, true, list.at(i).code + QStringLiteral(" raw"), false};
    }
    return list;
}

QString headerLine(const QList<Column> &columns, bool alarms)
{
    QStringList fields{timeHeader};
    for (const Column &column : columns)
        fields << column.header;
    if (alarms)
        fields << alarmsHeader;
    return line(fields);
}

QString alarmsField(const QStringList &texts)
{
    // A comma as separator would force quotes around each field with two alarms or more.
    return texts.join(QStringLiteral("; "));
}

QString numberedPath(const QString &path, int n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // Only the last suffix is split off: "run.v1.csv" with 2 gives "run.v1-2.csv".
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = base + QLatin1Char('-') + QString::number(n);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    const QString folder = info.path();
    // QFileInfo reports "." for a bare name too; "run.csv" gives "run-2.csv" without a folder,
    // while "./run.csv" keeps its "./".
    if (folder == QLatin1String(".") && !path.startsWith(QLatin1String("./")))
        return name;
    return folder + QLatin1Char('/') + name;
}

} // namespace CsvFormat
