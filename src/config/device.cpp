#include "config/device.h"

#include "config/command.h"
#include "config/devicelimit.h"

void releaseDescription(device_t &device)
{
    qDeleteAll(device.limits);
    // A register replaced by a later one of the same code is a child of its
    // successor and goes with it.
    qDeleteAll(device.commands);
    device = device_t{};
}
