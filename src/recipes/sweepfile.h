#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The rows of one sweep of a recipe, in the recording's CSV dialect
// (CsvFormat): the byte order mark, a header naming every column with its
// unit, one row per step written and flushed at once. The file is always a
// new one: "lis-sweep-1.csv", or the next number that is free, so that no
// earlier run's sweep is overwritten.
//
//   Time, Current step (mA), Current set-point (mA), Current measured (mA),
//   TEC temperature set-point (°C), TEC temperature measured (°C), …
class SweepFile
{
public:
    struct Column
    {
        QString parameter;
        bool measured = false; // the measured value, else the set-point
        QString unit;
    };

    SweepFile() = default;
    ~SweepFile();
    SweepFile(const SweepFile &) = delete;
    SweepFile &operator=(const SweepFile &) = delete;

    // Creates "<folder>/<recipe>-sweep-<N>.csv" with N from first up, the
    // first name not taken; false with the reason when it cannot be.
    bool create(const QString &folder, const QString &recipe, int first, const QString &swept,
                const QString &sweptUnit, const QList<Column> &columns, QString *error);
    // One row: the time, the step's set value and the columns' values (NaN
    // for none yet).
    bool writeRow(const QDateTime &time, double stepValue, const QList<double> &values, QString *error);
    void close();

    bool isOpen() const { return file.isOpen(); }
    QString path() const { return filePath; }
    int number() const { return fileNumber; }
    QStringList headers() const { return headerFields; }

private:
    QFile file;
    QString filePath;
    int fileNumber = 0;
    QStringList headerFields;
};
