/*
 * Writes the rows of a sweep to a CSV file that no earlier run holds. create() closes what is
 * still open, claims the first free number and writes the header; writeRow() appends to the same
 * open QFile, and close() or the destructor ends it. What path(), number() and headers() return
 * goes with a create() that returned true.
 */
#include "recipes/sweepfile.h"

#include "files/filewrite.h"
#include "files/userfile.h"
#include "recording/csvformat.h"

#include <QDir>

namespace {
// Numbers tried before giving up, as the recorder does.
constexpr int maxNumbers = 10000;

QString header(const QString &name, const QString &unit)
{
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}
} // namespace

SweepFile::~SweepFile()
{
    close();
}

bool SweepFile::create(const QString &folder, const QString &recipe, int first, const QString &swept,
                       const QString &sweptUnit, const QList<Column> &columns, QString *error)
{
    // One object may serve several sweeps in turn, and a QFile must not be renamed while it is
    // open.
    close();
    QString reason;
    for (int n = std::max(1, first);; ++n) {
        filePath = QDir(folder).absoluteFilePath(QStringLiteral("%1-sweep-%2.csv").arg(recipe).arg(n));
        file.setFileName(filePath);
        const UserFile::Outcome outcome = UserFile::createNew(file, &reason);
        if (outcome == UserFile::Outcome::Opened) {
            fileNumber = n;
            break;
        }
        // A taken name leads on to the next number; another failure ends the search with its
        // reason.
        if (outcome != UserFile::Outcome::Exists || n - first >= maxNumbers) {
            if (error)
                *error = FileWrite::failureText(filePath, reason);
            return false;
        }
    }
    headerFields = QStringList{CsvFormat::timeHeader, header(swept + QStringLiteral(" step"), sweptUnit)};
    for (const Column &column : columns)
        headerFields << header(column.parameter + (column.measured ? QStringLiteral(" measured")
                                                                   : QStringLiteral(" set-point")),
                               column.unit);
    if (!FileWrite::writeAll(file, CsvFormat::byteOrderMark + CsvFormat::line(headerFields).toUtf8(), &reason)) {
        // Closed first, since Windows does not remove an open file.
        file.close();
        QFile::remove(filePath); // made just now
        if (error)
            *error = FileWrite::failureText(filePath, reason);
        return false;
    }
    return true;
}

// The values come in the order and number of the columns given to create(). NaN becomes an empty
// field, so {1.5, NaN} ends the row in "1.5," and the columns stay aligned.
bool SweepFile::writeRow(const QDateTime &time, double stepValue, const QList<double> &values, QString *error)
{
    QStringList fields{CsvFormat::localTimestamp(time), CsvFormat::number(stepValue)};
    for (const double value : values)
        fields << CsvFormat::number(value);
    QString reason;
    if (!FileWrite::writeAll(file, CsvFormat::line(fields).toUtf8(), &reason)) {
        if (error)
            *error = FileWrite::failureText(filePath, reason);
        return false;
    }
    return true;
}

void SweepFile::close()
{
    file.close();
}
