/*
 * Looks up a parameter's ramp; the pointer lasts while ramps stays unchanged.
 */
#include "safety/safetydescription.h"

const SafetyDescription::Ramp *SafetyDescription::rampFor(const QString &param) const
{
    for (const Ramp &ramp : ramps) {
        if (ramp.param == param)
            return &ramp;
    }
    return nullptr;
}
