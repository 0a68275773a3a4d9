/*
 * Turns the 16-bit word a register reports into the numbers shown for it. setRawValue() keeps the
 * word, its integer form and the quotient by the divider, then emits valueChanged(); the getters
 * work from those. Readings stay in Celsius inside and are converted through Units on the way out,
 * so a new temperature symbol needs no new reading.
 */
#include "config/command.h"

#include "config/units.h"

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
    return Units::position(realValue, rawNumber, divider, temperatureFlag, Units::scaleOf(tempSymbol));
}

int Command::getRawValue()
{
    // Before the first reading the initial -1 comes out as 65535 here, so hasValue() has to tell
    // the two apart.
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
    return Units::shownUnit(unit, temperatureFlag, tempSymbol);
}

QString Command::descriptionUnit() const
{
    return unit;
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
    // realValue is unchanged, but what getRealValue() and getUnit() return may not be.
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
    // interval is at least 1, so the remainder is defined. With 30 the register is due at counts
    // 0, 30, 60 and 90, then at 0 again after 100.
    const bool due = (pollCounter % interval) == 0;
    pollCounter = pollCounter + 1 > 100 ? 0 : pollCounter + 1;
    return due;
}

void Command::pollOnNextTurn()
{
    // A counter equal to the interval leaves remainder 0, so the next isTimeToPoll() is due.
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

void SignedCommand::setRawValue(ushort value)
{
    // The initial -1 reads as 0xFFFFFFFF and so never equals a 16-bit value.
    if (uint(value) == rawValue.toUInt())
        return;
    rawValue = QVariant::fromValue<ushort>(value);
    valueReceived = true;
    rawNumber = qint16(value);
    // 0xFF9C becomes -100, and with a divider of 10 the value is -10.0.
    realValue = rawNumber / divider;
    emit valueChanged();
}
