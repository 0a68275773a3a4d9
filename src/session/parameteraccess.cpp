/*
 * Looks up a parameter by name and copies what its registers currently show into a self-contained
 * Reading. A register can be absent (null pointer) or not yet reported: NaN stands for both, and
 * the has flags tell them apart.
 */
#include "session/parameteraccess.h"

#include "config/command.h"

namespace {
// The displayed value of a register the board has reported; NaN otherwise.
double shown(Command *command)
{
    return command && command->hasValue() ? command->getRealValue() : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

namespace ParameterAccess {

// The result points into device.parameters, so it must not be kept across a change of that list.
// With duplicate names the first one is found.
const parameter_t *find(const device_t &device, const QString &name)
{
    for (const parameter_t &parameter : device.parameters) {
        if (parameter.name.compare(name, Qt::CaseInsensitive) == 0)
            return &parameter;
    }
    return nullptr;
}

QStringList names(const device_t &device)
{
    QStringList list;
    for (const parameter_t &parameter : device.parameters)
        list << parameter.name;
    return list;
}

Reading read(const device_t &device, const QString &name)
{
    Reading reading;
    const parameter_t *parameter = find(device, name);
    if (!parameter)
        return reading;
    reading.found = true;
    // The description's spelling, which may differ in letter case from the name asked for.
    reading.name = parameter->name;
    // The set-point's unit comes first, the measured value's only without a set-point; with
    // neither register the unit stays empty.
    if (Command *unitSource = parameter->value ? parameter->value : parameter->real)
        reading.unit = unitSource->getUnit();
    reading.hasSetPoint = parameter->value != nullptr;
    reading.hasMeasured = parameter->real != nullptr;
    reading.hasMin = parameter->min != nullptr;
    reading.hasMax = parameter->max != nullptr;
    reading.setPoint = shown(parameter->value);
    reading.measured = shown(parameter->real);
    reading.min = shown(parameter->min);
    reading.max = shown(parameter->max);
    return reading;
}

} // namespace ParameterAccess
