#include "config/units.h"

#include <QLatin1String>

#include <cmath>

namespace Units {

TemperatureScale scaleOf(const QString &symbol)
{
    return symbol == QLatin1String("F") ? TemperatureScale::Fahrenheit : TemperatureScale::Celsius;
}

QString symbolOf(TemperatureScale scale)
{
    return scale == TemperatureScale::Fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

bool converts(bool isTemperature, TemperatureScale scale)
{
    return isTemperature && scale == TemperatureScale::Fahrenheit;
}

double shown(double value, bool isTemperature, TemperatureScale scale)
{
    return converts(isTemperature, scale) ? celsiusToFahrenheit(value) : value;
}

double fromShown(double shownValue, bool isTemperature, TemperatureScale scale)
{
    return converts(isTemperature, scale) ? fahrenheitToCelsius(shownValue) : shownValue;
}

QString shownUnit(const QString &unit, bool isTemperature, const QString &symbol)
{
    return isTemperature ? unit + symbol : unit;
}

int shownDecimals(int decimals, bool isTemperature, TemperatureScale scale)
{
    return converts(isTemperature, scale) ? decimals + 1 : decimals;
}

Linear shownLinear(bool isTemperature, TemperatureScale scale)
{
    return converts(isTemperature, scale) ? Linear{9.0 / 5.0, 32.0} : Linear{};
}

int position(double value, int rawNumber, double divider, bool isTemperature, TemperatureScale scale)
{
    if (converts(isTemperature, scale))
        return roundHalfUp(shown(value, true, scale) * divider);
    return rawNumber;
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
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return int(r);
}
