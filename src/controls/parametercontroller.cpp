#include "controls/parametercontroller.h"
// Placeholder so that the tree links while the real implementation is built.
ParameterController::ParameterController(QString, Command *min, Command *max, Command *value,
                                         Command *real, QWidget *parent)
    : QWidget(parent), minCommand(min), maxCommand(max), valueCommand(value), realCommand(real) {}
ParameterController::~ParameterController() = default;
QWidget *ParameterController::getBigWidget() const { return bigWidget; }
QWidget *ParameterController::getCompactWidget() const { return compactWidget; }
QWidget *ParameterController::getTextWidget() const { return textWidget; }
bool ParameterController::isMeasurementOnly() const { return realCommand && !valueCommand; }
bool ParameterController::hasRealValue() const { return realCommand != nullptr; }
bool ParameterController::isPinned() const { return pinned; }
void ParameterController::hideRealValue(bool) {}
void ParameterController::setEnableState(bool) {}
