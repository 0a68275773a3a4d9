/*
 * Empties a description through releaseDescription, using a temporary standard widget factory.
 */
#include "controls/devicedescription.h"

#include "controls/standardwidgetfactory.h"

void clearDescription(device_t &device)
{
    StandardWidgetFactory widgets;
    releaseDescription(device, &widgets);
}
