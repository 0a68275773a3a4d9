#pragma once

#include "config/device.h"

#include <QString>
#include <QStringList>

#include <limits>

// The description's parameters by name, as the session reads them for the
// instrument interface and the recipes: values in displayed units (°C or °F
// as the temperature setting has it). Worked out without the session, so
// that every case can be tested by table; a set-point's request is
// SetPoint's.
namespace ParameterAccess {

// NaN where there is no register or the board has not reported it yet.
struct Reading
{
    bool found = false;
    QString name;
    QString unit;
    // Which registers the parameter has.
    bool hasSetPoint = false;
    bool hasMeasured = false;
    bool hasMin = false;
    bool hasMax = false;
    double setPoint = std::numeric_limits<double>::quiet_NaN();
    double measured = std::numeric_limits<double>::quiet_NaN();
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
};

// By name, ignoring letter case; null when none.
const parameter_t *find(const device_t &device, const QString &name);
QStringList names(const device_t &device);
Reading read(const device_t &device, const QString &name);

} // namespace ParameterAccess
