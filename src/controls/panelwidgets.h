#pragma once

#include "config/device.h"

#include <QList>
#include <QPointer>

class ParameterController;
class QCheckBox;

// The widgets the panel makes for a description: a parameter controller for
// each parameter and a check box for each option, in the description's
// order. The description itself holds no widget.
class PanelWidgets
{
public:
    PanelWidgets() = default;
    ~PanelWidgets();
    PanelWidgets(const PanelWidgets &) = delete;
    PanelWidgets &operator=(const PanelWidgets &) = delete;

    // Makes the widgets of a description just loaded (parentless: the panel
    // puts them into its layouts); releases the ones made before.
    void build(const device_t &device);
    // Before the description goes: a controller may still be in a layout or
    // inside an event handler, so it goes on the next pass of the event
    // loop; the check boxes at once.
    void release();

    const QList<ParameterController *> &controllers() const { return controllerList; }
    // The check box of an option (an index into device_t::checkBoxes); null
    // when there is none.
    QCheckBox *checkBox(int option) const;
    int checkBoxCount() const { return int(boxes.size()); }

private:
    QList<ParameterController *> controllerList;
    QList<QCheckBox *> boxes;
};
