/*
 * Converts temperatures between Celsius and the shown scale, leaving other quantities as they are.
 */
#include "config/units.h"

#include <QLatin1String>

namespace Units {

TemperatureScale scaleOf(const QString &symbol)
{
    return symbol == QLatin1String("F") ? TemperatureScale::Fahrenheit : TemperatureScale::Celsius;
}

QString symbolOf(TemperatureScale scale)
{
    return scale == TemperatureScale::Fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

double shown(double value, bool isTemperature, TemperatureScale scale)
{
    return isTemperature && scale == TemperatureScale::Fahrenheit ? celsiusToFahrenheit(value) : value;
}

double fromShown(double shownValue, bool isTemperature, TemperatureScale scale)
{
    return isTemperature && scale == TemperatureScale::Fahrenheit ? fahrenheitToCelsius(shownValue) : shownValue;
}

} // namespace Units

double celsiusToFahrenheit(double x)
{
    // Multiplying first keeps the arithmetic in double: 25 gives 225 / 5 + 32 = 77, while 9 / 5 on
    // its own would be the integer 1.
    return x * 9 / 5 + 32;
}

double fahrenheitToCelsius(double x)
{
    // The inverse: 77 gives 45 * 5 / 9 = 25.
    return (x - 32) * 5 / 9;
}
