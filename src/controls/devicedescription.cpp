#include "controls/devicedescription.h"

#include "config/command.h"
#include "config/devicelimit.h"
#include "controls/parametercontroller.h"

#include <QCheckBox>

void clearDescription(device_t &device)
{
    for (ParameterController *control : qAsConst(device.paramControls)) {
        if (control)
            control->deleteLater();
    }
    for (const checkBox_t &option : qAsConst(device.checkBoxes))
        delete option.checkBox;
    qDeleteAll(device.limits);
    // A register replaced by a later one of the same code is a child of its
    // successor and goes with it.
    qDeleteAll(device.commands);
    device = device_t{};
}
