#pragma once

#include "config/device.h"

// Makes the real widgets of a device description: parentless parameter
// controllers and borderless option check boxes. The holder of the
// description owns what it makes.
class StandardWidgetFactory : public DeviceWidgetFactory
{
public:
    ParameterController *createParameterController(const QString &title, Command *min, Command *max,
                                                   Command *value, Command *real) override;
    QCheckBox *createCheckBox(const QString &text) override;
    void releaseWidgets(device_t &device) override;
};
