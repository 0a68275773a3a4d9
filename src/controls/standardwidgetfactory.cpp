#include "controls/standardwidgetfactory.h"

#include "controls/parametercontroller.h"
#include "controls/themesheets.h"

#include <QCheckBox>

ParameterController *StandardWidgetFactory::createParameterController(const QString &title,
                                                                      Command *min, Command *max,
                                                                      Command *value, Command *real)
{
    return new ParameterController(title, min, max, value, real);
}

QCheckBox *StandardWidgetFactory::createCheckBox(const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setStyleSheet(Theme::styleSheet(QStringLiteral("checkBox")));
    return box;
}

void StandardWidgetFactory::releaseWidgets(device_t &device)
{
    // A controller may still be in a layout or inside an event handler, so it
    // goes on the next pass of the event loop; the check boxes at once.
    for (ParameterController *control : qAsConst(device.paramControls)) {
        if (control)
            control->deleteLater();
    }
    device.paramControls.clear();
    for (checkBox_t &option : device.checkBoxes) {
        delete option.checkBox;
        option.checkBox = nullptr;
    }
}
