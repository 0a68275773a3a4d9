/*
 * Holds a register's last value in several forms and rounds doubles to int. A reply enters through
 * setRawValue, which stores the 16-bit word, its number and that number over the divider, then
 * emits valueChanged. The stored real value stays unconverted; getters apply the temperature scale
 * when asked, so switching the symbol needs no new reply.
 */
#include "config/command.h"

#include "config/units.h"

#include <cmath>

int roundHalfUp(double x)
{
    // A divider of 0 makes values infinite or NaN; converting those to int
    // is undefined, so they give 0 and callers check std::isfinite first
    // where a value must not be sent.
    if (!std::isfinite(x))
        return 0;
    // floor(x + 0.5) would round 0.49999999999999994 up; the fraction
    // is exact, so compare it instead.
    const double whole = std::floor(x);
    const double r = (x - whole) >= 0.5 ? whole + 1.0 : whole;
    // Converting a double outside the range of int is undefined, so both ends are caught before
    // the cast.
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return int(r);
}

// An interval of 0 would divide by zero in isTimeToPoll, so it is held within 1..100.
Command::Command(QString code, QString unit, double divider, quint8 interval, bool isTemperature,
                 QObject *parent)
    : QObject(parent)
    , tempSymbol(Units::symbolOf(TemperatureScale::Celsius))
    , unit(std::move(unit))
    , code(std::move(code))
    , divider(divider)
    , temperatureFlag(isTemperature)
    , rawValue(qint32(-1))
    , interval(interval == 0 ? 1 : (interval > 100 ? 100 : interval))
{
}

double Command::getRealValue()
{
    return Units::shown(realValue, temperatureFlag, Units::scaleOf(tempSymbol));
}

int Command::getDisplayRawValue()
{
    // With divider 10, a stored 25.0 degrees Celsius gives 77.0 and so 770 here, while rawNumber
    // stays 250.
    if (temperatureFlag && Units::scaleOf(tempSymbol) == TemperatureScale::Fahrenheit)
        return roundHalfUp(Units::shown(realValue, true, TemperatureScale::Fahrenheit) * divider);
    return rawNumber;
}

int Command::getRawValue()
{
    return int(rawValue.toUInt() & 0xFFFFu);
}

bool Command::isSigned()
{
    return false;
}

QString Command::getCode() const
{
    return code;
}

QString Command::getUnit() const
{
    return temperatureFlag ? unit + tempSymbol : unit;
}

double Command::getDivider() const
{
    return divider;
}

bool Command::isTemperature() const
{
    return temperatureFlag;
}

QString Command::getTempSymbol() const
{
    return tempSymbol;
}

void Command::setTempSymbol(QString symbol)
{
    tempSymbol = std::move(symbol);
    emit valueChanged();
}

bool Command::hasValue() const
{
    return valueReceived;
}

int Command::getInterval() const
{
    return interval;
}

bool Command::isTimeToPoll()
{
    // Each call advances the counter, so ask once per turn; with interval 3, counts 0, 3 and 6 are
    // due.
    const bool due = (pollCounter % interval) == 0;
    pollCounter = pollCounter + 1 > 100 ? 0 : pollCounter + 1;
    return due;
}

void Command::pollOnNextTurn()
{
    // The interval leaves no remainder by itself, so the next isTimeToPoll returns true.
    pollCounter = interval;
}

void Command::setRawValue(ushort value)
{
    rawValue = QVariant::fromValue<ushort>(value);
    valueReceived = true;
    rawNumber = value;
    realValue = value / divider;
    emit valueChanged();
}

SignedCommand::SignedCommand(QString code, QString unit, double divider, quint8 interval,
                             bool isTemperature, QObject *parent)
    : Command(std::move(code), std::move(unit), divider, interval, isTemperature, parent)
{
}

int SignedCommand::getRawValue()
{
    return int(qint16(quint16(rawValue.toUInt() & 0xFFFFu)));
}

bool SignedCommand::isSigned()
{
    return true;
}

// Unlike in the base class, a repeated word emits nothing. With divider 10, 0xFF38 becomes -200
// and then -20.0.
void SignedCommand::setRawValue(ushort value)
{
    // The initial -1 reads as 0xFFFFFFFF and so never equals a 16-bit value.
    if (uint(value) == rawValue.toUInt())
        return;
    rawValue = QVariant::fromValue<ushort>(value);
    valueReceived = true;
    rawNumber = qint16(value);
    realValue = rawNumber / divider;
    emit valueChanged();
}
