#pragma once

#include "config/units.h"
#include "session/reading.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class Command;
struct device_t;

// The text of the recorder's CSV files: comma-separated fields, CR LF line
// ends and quotes only where a field needs them (RFC 4180), numbers with a
// decimal point whatever the locale, time stamps in ISO 8601 with their UTC
// offset. Spreadsheets and pandas.read_csv open such files as they are.
namespace CsvFormat {

// The UTF-8 byte order mark at the start of every file: without it some
// spreadsheets read the degree sign of the units as two other characters.
extern const QByteArray byteOrderMark;
// Heading of the first column.
extern const QString timeHeader;

// A field as written: in double quotes, inner quotes doubled, when it holds a
// comma, a quote, a line break or a blank at either end; as it stands
// otherwise.
QString field(const QString &text);
// The fields joined by commas, with CR LF at the end.
QString line(const QStringList &fields);
// A value in real units: up to 12 significant digits without trailing
// zeros, a decimal point and no group separators; empty for a value that is
// not a number (a register without a value yet).
QString number(double value);
// A raw register value: "0x" and four upper-case hexadecimal digits, which
// no spreadsheet or pandas takes for a number in exponent notation.
QString rawHex(quint16 value);
// The moment as local time offsetSeconds east of UTC, with that offset:
// "2024-05-17T14:03:21.250+02:00" (never "Z", so every row reads alike).
QString timestamp(const QDateTime &time, int offsetSeconds);
// The same with the system time zone's offset at that moment.
QString localTimestamp(const QDateTime &time);

// What a register is for, taken from the description: "<parameter>
// set-point", "<parameter> measured", "<parameter> min" and "<parameter> max"
// for the registers of a parameter control, then the names of limits and
// calibration coefficients, "Laser state", "TEC state", "Options" and
// "Status" for the button, option and LED registers; empty for a register
// the description uses nowhere else. The first role found wins.
QString registerTitle(const device_t &device, const QString &code);

// The symbol a file's temperatures are written in: "F" only for exactly "F",
// as the registers convert, otherwise "C".
QString fileTemperatureSymbol(const QString &symbol);

struct Column
{
    QString code;
    bool raw = false; // the raw value column of the register
    QString header;
    bool temperature = false; // the register carries a temperature
};

// A register's field in a row: for a value column the reading's value in
// real units (a temperature in scale), for a raw column its raw bits; empty
// without a reading.
QString valueField(const Column &column, const Reading *reading, TemperatureScale scale);

// One column per register of the description in code order: code, title and
// unit in parentheses ("0503 TEC temperature measured (°C)", "0700 Laser
// state"); with withRaw, then one raw column per register ("0503 raw").
// Temperatures are in the unit of temperatureSymbol ("C" or "F").
QList<Column> columns(const device_t &device, const QString &temperatureSymbol, bool withRaw);
// "Time" and the columns' headers, as one line; with alarms, "Alarms" last.
QString headerLine(const QList<Column> &columns, bool alarms = false);
// Heading of the last column of a model with a safety supervisor.
extern const QString alarmsHeader;
// The alarms that count at a row's time, in its last column: their texts
// in the order raised, joined with "; "; empty for none.
QString alarmsField(const QStringList &texts);

// The name of the n-th file of a recording, n from 2: "run.csv" gives
// "run-2.csv", "data" gives "data-2", in the same folder.
QString numberedPath(const QString &path, int n);

} // namespace CsvFormat
