#include "config/device.h"

#include "config/command.h"
#include "config/devicelimit.h"

void DeviceWidgetFactory::releaseWidgets(device_t &device)
{
    device.paramControls.clear();
    for (checkBox_t &option : device.checkBoxes)
        option.checkBox = nullptr;
}

void releaseDescription(device_t &device, DeviceWidgetFactory *widgetFactory)
{
    if (widgetFactory)
        widgetFactory->releaseWidgets(device);
    qDeleteAll(device.limits);
    // A register replaced by a later one of the same code is a child of its
    // successor and goes with it.
    qDeleteAll(device.commands);
    device = device_t{};
}
