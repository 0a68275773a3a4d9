/*
 * Joins the register of a limit with a lower and an upper bound, each read from another register
 * or given as a fixed number. The constructor chosen decides the kind, and getMin and getMax
 * prefer the register when its pointer is set. Nothing is cached: values are worked out on
 * request, so they follow new replies and a change of temperature scale.
 */
#include "config/devicelimit.h"

#include "config/command.h"

#include <QDebug>
#include <QtGlobal>

#include <utility>

namespace {
// Values this close to zero come from float noise in the conversions
// (a Fahrenheit round trip, a divider); the dialog shows them as 0.
double zeroSnapped(double x)
{
    return qAbs(x) < 0.0001 ? 0.0 : x;
}

// Only logs; the object is still built and keeps the null pointer.
void checkPointer(const Command *command, const char *text)
{
    if (!command)
        qDebug() << "DeviceLimit" << text;
}
} // namespace

DeviceLimit::DeviceLimit(QString name, Command *limitCode, Command *minCode, Command *maxCode)
    : minCode(minCode)
    , maxCode(maxCode)
    , limitCode(limitCode)
    , name(std::move(name))
{
    checkPointer(limitCode, "limitCode pointer is NULL");
    checkPointer(minCode, "minCode pointer is NULL");
    checkPointer(maxCode, "maxCode pointer is NULL");
}

DeviceLimit::DeviceLimit(QString name, Command *limitCode, double minValue, Command *maxCode)
    : minValue(minValue)
    , maxCode(maxCode)
    , limitCode(limitCode)
    , name(std::move(name))
{
    checkPointer(limitCode, "limitCode pointer is NULL");
    checkPointer(maxCode, "maxCode pointer is NULL");
}

DeviceLimit::DeviceLimit(QString name, Command *limitCode, Command *minCode, double maxValue)
    : maxValue(maxValue)
    , minCode(minCode)
    , limitCode(limitCode)
    , name(std::move(name))
{
    checkPointer(limitCode, "limitCode pointer is NULL");
    checkPointer(minCode, "minCode pointer is NULL");
}

// Write a zero bound as 0.0: a literal 0 also converts to a null pointer, which makes the
// overloads ambiguous.
DeviceLimit::DeviceLimit(QString name, Command *limitCode, double minValue, double maxValue)
    : minValue(minValue)
    , maxValue(maxValue)
    , limitCode(limitCode)
    , name(std::move(name))
{
    checkPointer(limitCode, "limitCode pointer is NULL");
}

QString DeviceLimit::getName() const
{
    return name;
}

// The reader always passes a limit register; the guards below only keep a
// misused object (already reported by the constructor) from crashing.

QString DeviceLimit::getCode() const
{
    return limitCode ? limitCode->getCode() : QString();
}

QString DeviceLimit::getUnit() const
{
    return limitCode ? limitCode->getUnit() : QString();
}

bool DeviceLimit::isTemperature() const
{
    return limitCode && limitCode->isTemperature();
}

QString DeviceLimit::getTempSymbol() const
{
    return isTemperature() ? limitCode->getTempSymbol() : QString();
}

double DeviceLimit::getDivider() const
{
    return limitCode ? limitCode->getDivider() : 1.0;
}

double DeviceLimit::getLimitValue() const
{
    return limitCode ? zeroSnapped(limitCode->getRealValue()) : 0.0;
}

int DeviceLimit::getLimitRawValue() const
{
    // The real value is already in the shown scale, so in Fahrenheit this can differ from the word
    // the board reported.
    return limitCode ? roundHalfUp(limitCode->getRealValue() * limitCode->getDivider()) : 0;
}

double DeviceLimit::getMin() const
{
    if (minCode)
        return zeroSnapped(minCode->getRealValue());
    // Fixed bounds are written in Celsius in the description.
    return zeroSnapped(Units::shown(minValue, isTemperature(), Units::scaleOf(getTempSymbol())));
}

double DeviceLimit::getMax() const
{
    if (maxCode)
        return zeroSnapped(maxCode->getRealValue());
    // A fixed 40 becomes 104 in Fahrenheit; a register bound is converted by its own getRealValue
    // instead.
    return zeroSnapped(Units::shown(maxValue, isTemperature(), Units::scaleOf(getTempSymbol())));
}

int DeviceLimit::getMinRaw() const
{
    // The divider is the limit register's, not the bound's: a bound register holding 1500 with
    // divider 100 is 15.0, which gives 150 for a limit with divider 10.
    return roundHalfUp(getMin() * getDivider());
}

int DeviceLimit::getMaxRaw() const
{
    return roundHalfUp(getMax() * getDivider());
}

void DeviceLimit::pollOnNextTurn()
{
    // Registers used as bounds keep their own polling rhythm.
    if (limitCode)
        limitCode->pollOnNextTurn();
}
