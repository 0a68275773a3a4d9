/*
 * Turns a device description into controls and keeps them until the next build, a release or
 * destruction, all of which clear both lists.
 */
#include "controls/panelwidgets.h"

#include "controls/parametercontroller.h"
#include "controls/themesheets.h"

#include <QCheckBox>

PanelWidgets::~PanelWidgets()
{
    release();
}

void PanelWidgets::build(const device_t &device)
{
    release();
    for (const parameter_t &parameter : device.parameters)
        controllerList << new ParameterController(parameter.name, parameter.min, parameter.max, parameter.value,
                                                  parameter.real);
    for (const checkBox_t &option : device.checkBoxes) {
        auto *box = new QCheckBox(option.text);
        box->setStyleSheet(Theme::styleSheet(QStringLiteral("checkBox")));
        boxes << box;
    }
}

void PanelWidgets::release()
{
    for (ParameterController *control : qAsConst(controllerList))
        control->deleteLater();
    controllerList.clear();
    qDeleteAll(boxes);
    // qDeleteAll leaves the dead pointers in the list; without this the next release would delete
    // them again.
    boxes.clear();
}

QCheckBox *PanelWidgets::checkBox(int option) const
{
    // A negative or too large index gives null here: with two boxes, option 2 does.
    return boxes.value(option);
}
