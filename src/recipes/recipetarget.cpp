/*
 * Takes a snapshot of a session's model, with its parameters, options and switches, and finds
 * entries in it by name regardless of letter case. Limits are copied as numbers, so a reading that
 * arrives later shows up only in a newly taken snapshot.
 */
#include "recipes/recipetarget.h"

#include "session/devicesession.h"

const RecipeTarget::Parameter *RecipeTarget::parameter(const QString &name) const
{
    for (const Parameter &parameter : parameters) {
        // The returned pointer aims into this target's own list, so it holds only while the target
        // lives and the list is unchanged.
        if (parameter.name.compare(name, Qt::CaseInsensitive) == 0)
            return &parameter;
    }
    return nullptr;
}

bool RecipeTarget::hasOption(const QString &name) const
{
    return options.contains(name, Qt::CaseInsensitive);
}

RecipeTarget RecipeTarget::of(const DeviceSession &session)
{
    RecipeTarget target;
    target.model = session.modelName();
    const device_t &device = session.description();
    for (const parameter_t &described : device.parameters) {
        const DeviceSession::ParameterReading reading = session.parameter(described.name);
        Parameter parameter;
        parameter.name = described.name;
        parameter.unit = reading.unit;
        // These flags come from the model's description, while min and max come from the session,
        // so a limit may exist and still be NaN.
        parameter.hasSetPoint = described.value != nullptr;
        parameter.hasMeasured = described.real != nullptr;
        parameter.hasMin = described.min != nullptr;
        parameter.hasMax = described.max != nullptr;
        parameter.min = reading.min;
        parameter.max = reading.max;
        target.parameters << parameter;
    }
    for (const checkBox_t &option : device.checkBoxes)
        target.options << option.text;
    target.hasLaser = device.buttons.contains(QStringLiteral("laser"));
    target.hasTec = device.buttons.contains(QStringLiteral("tec"));
    if (session.isConfigLoaded()) {
        target.modelId = session.modelId();
        target.presetRegisters = PresetCheck::Registers::of(device);
    }
    return target;
}
