/*
 * Builds the lookup from a register's code to the parameters it feeds. Names and units grow in
 * step, and each entry's index points into both lists.
 */
#include "fleet/parameterregisters.h"

#include "config/command.h"
#include "config/device.h"
#include "fleet/fleetmetrics.h"

void ParameterRegisters::load(const device_t &device)
{
    clear();
    for (const parameter_t &parameter : device.parameters) {
        const Command *unitSource = parameter.value ? parameter.value : parameter.real;
        if (!unitSource)
            continue;
        // Taken after the skip, so indexes have no gaps: if the second of three parameters has no
        // command, the third gets index 1. A code used for both sides gets two entries.
        const int index = static_cast<int>(parameterNames.size());
        parameterNames << parameter.name;
        // The command's unit without the temperature's symbol: a reading is
        // in the description's unit, Celsius for a temperature.
        units << FleetMetrics::unitLabel(unitSource->isTemperature() ? QString() : unitSource->getUnit(),
                                         unitSource->isTemperature());
        if (parameter.value)
            byCode[parameter.value->getCode()].append(Entry{index, Kind::Set});
        if (parameter.real)
            byCode[parameter.real->getCode()].append(Entry{index, Kind::Measured});
    }
}

void ParameterRegisters::clear()
{
    byCode.clear();
    parameterNames.clear();
    units.clear();
}
