#include "controls/standardwidgetfactory.h"

#include "controls/parametercontroller.h"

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
    box->setStyleSheet(QStringLiteral("border: none;"));
    return box;
}
