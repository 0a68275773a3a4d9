#pragma once

#include <QString>

// Temperatures are Celsius on the wire, in the description and in every
// reading; they are shown in Fahrenheit only where a register carries a
// temperature and the temperature symbol is exactly "F". Every conversion
// between the two, and every decision whether one is due, is made here.
enum class TemperatureScale { Celsius, Fahrenheit };

namespace Units {

// "F" (exactly: "f" is not) is Fahrenheit; any other symbol is Celsius.
TemperatureScale scaleOf(const QString &symbol);
// "C" or "F".
QString symbolOf(TemperatureScale scale);
// Whether a value is shown otherwise than the description has it: a
// temperature in Fahrenheit.
bool converts(bool isTemperature, TemperatureScale scale);
// A value in the description's unit as shown: a temperature in the scale,
// anything else as it is.
double shown(double value, bool isTemperature, TemperatureScale scale);
// A shown value back in the description's unit.
double fromShown(double shownValue, bool isTemperature, TemperatureScale scale);
// The unit as shown: a temperature's unit ("°") followed by the symbol
// text, anything else's as it is.
QString shownUnit(const QString &unit, bool isTemperature, const QString &symbol);
// Decimals of a shown value: a Fahrenheit value has a digit more than the
// Celsius one it comes from.
int shownDecimals(int decimals, bool isTemperature, TemperatureScale scale);

// The shown value as factor × value + offset, for figures (a mean, a
// spread) taken over values in the description's unit.
struct Linear
{
    double factor = 1.0;
    double offset = 0.0;
};
Linear shownLinear(bool isTemperature, TemperatureScale scale);

// Where a value stands on a slider or bar, in raw steps of the shown unit:
// the register's raw number (sign applied), or for a temperature shown in
// Fahrenheit the Fahrenheit value times the divider, halves rounded upward.
int position(double value, int rawNumber, double divider, bool isTemperature, TemperatureScale scale);

} // namespace Units

// x × 9 / 5 + 32 and (x − 32) × 5 / 9, evaluated in this order.
double celsiusToFahrenheit(double x);
double fahrenheitToCelsius(double x);

// Nearest integer, halves upward (2.5 -> 3, -2.5 -> -2); 0 for a non-finite
// number, and saturated at the ends of int.
int roundHalfUp(double x);
