#pragma once

#include <QString>

// Temperatures are Celsius on the wire, in the description and in every
// reading; they are shown in Fahrenheit only where a register carries a
// temperature and the temperature symbol is exactly "F". Every conversion
// between the two goes through here.
enum class TemperatureScale { Celsius, Fahrenheit };

namespace Units {

// "F" (exactly: "f" is not) is Fahrenheit; any other symbol is Celsius.
TemperatureScale scaleOf(const QString &symbol);
// "C" or "F".
QString symbolOf(TemperatureScale scale);
// A value in the description's unit as shown: a temperature in the scale,
// anything else as it is.
double shown(double value, bool isTemperature, TemperatureScale scale);
// A shown value back in the description's unit.
double fromShown(double shownValue, bool isTemperature, TemperatureScale scale);

} // namespace Units

// x × 9 / 5 + 32 and (x − 32) × 5 / 9, evaluated in this order.
double celsiusToFahrenheit(double x);
double fahrenheitToCelsius(double x);
