#include "config/devicelimit.h"
// Placeholder so that the tree links while the real implementation is built.
DeviceLimit::DeviceLimit(QString name, Command *limitCode, Command *, Command *) : limitCode(limitCode), name(name) {}
DeviceLimit::DeviceLimit(QString name, Command *limitCode, double, Command *) : limitCode(limitCode), name(name) {}
DeviceLimit::DeviceLimit(QString name, Command *limitCode, Command *, double) : limitCode(limitCode), name(name) {}
DeviceLimit::DeviceLimit(QString name, Command *limitCode, double, double) : limitCode(limitCode), name(name) {}
QString DeviceLimit::getName() const { return name; }
QString DeviceLimit::getCode() const { return {}; }
QString DeviceLimit::getUnit() const { return {}; }
bool DeviceLimit::isTemperature() const { return false; }
QString DeviceLimit::getTempSymbol() const { return {}; }
double DeviceLimit::getDivider() const { return 1.0; }
double DeviceLimit::getLimitValue() const { return 0.0; }
int DeviceLimit::getLimitRawValue() const { return 0; }
double DeviceLimit::getMin() const { return 0.0; }
double DeviceLimit::getMax() const { return 0.0; }
int DeviceLimit::getMinRaw() const { return 0; }
int DeviceLimit::getMaxRaw() const { return 0; }
void DeviceLimit::pollOnNextTurn() {}
