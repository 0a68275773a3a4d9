#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct device_t;

// The registers of a description that carry its parameters' values, for the
// publishers of a board's values: which parameter a register's reading
// belongs to, as its set-point or its measured value, and the unit it is
// published in ("degC" for a temperature, the description's unit else; a
// reading is in that unit already).
class ParameterRegisters
{
public:
    enum class Kind { Set, Measured };
    struct Entry
    {
        int parameter = -1; // index into names()
        Kind kind = Kind::Set;
    };

    void load(const device_t &device);
    void clear();

    // The parameters of a register (usually one; none for a register that
    // carries none).
    QList<Entry> entries(const QString &code) const { return byCode.value(code); }
    const QStringList &names() const { return parameterNames; }
    QString unit(int parameter) const { return units.value(parameter); }

private:
    QHash<QString, QList<Entry>> byCode;
    QStringList parameterNames;
    QStringList units;
};
