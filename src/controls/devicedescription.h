#pragma once

#include "config/device.h"

// Releases everything a description read with the standard widgets owns and
// empties it, as the holder must before the next parse: deletes the commands,
// the limits and the option check boxes, schedules the parameter controllers
// for deferred deletion (they may still be in a layout or handling an event),
// and resets every string, container, the ID, the flags and the delays to
// those of an empty description.
void clearDescription(device_t &device);
