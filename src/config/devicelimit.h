/*
 * Pairs the register that holds a limit with a lower and an upper bound, each given either as
 * another register or as a fixed number.
 */
#pragma once

#include <QString>

class Command;

// A changeable limit register with the range it may take.
class DeviceLimit
{
public:
    // The argument types choose the overload, so a fixed bound of zero has to be written 0.0: a
    // plain 0 converts equally well to a null Command pointer and is ambiguous.
    DeviceLimit(QString name, Command *limitCode, Command *minCode, Command *maxCode);
    DeviceLimit(QString name, Command *limitCode, double minValue, Command *maxCode);
    DeviceLimit(QString name, Command *limitCode, Command *minCode, double maxValue);
    DeviceLimit(QString name, Command *limitCode, double minValue, double maxValue);

    QString getName() const;
    QString getCode() const;
    QString getUnit() const;
    bool isTemperature() const;
    QString getTempSymbol() const;
    double getDivider() const;
    double getLimitValue() const;
    int getLimitRawValue() const;
    double getMin() const;
    double getMax() const;
    int getMinRaw() const;
    int getMaxRaw() const;
    void pollOnNextTurn();

private:
    double minValue = 0.0;
    double maxValue = 0.0;
    Command *minCode = nullptr;
    Command *maxCode = nullptr;
    Command *limitCode = nullptr;
    QString name;
};
