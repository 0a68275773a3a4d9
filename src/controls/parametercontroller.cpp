#include "controls/parametercontroller.h"
// Placeholder so that the tree links while the real implementation is built.
ParameterController::ParameterController(QString, Command *min, Command *max, Command *value,
                                         Command *real, QWidget *parent)
    : QWidget(parent), realCommand(real), valueCommand(value), minCommand(min), maxCommand(max) {}
ParameterController::~ParameterController() = default;
QWidget *ParameterController::getBigWidget() const { return bigWidget; }
QWidget *ParameterController::getCompactWidget() const { return compactWidget; }
QWidget *ParameterController::getTextWidget() const { return textWidget; }
bool ParameterController::isMeasurementOnly() const { return realCommand && !valueCommand; }
bool ParameterController::hasRealValue() const { return realCommand != nullptr; }
bool ParameterController::isPinned() const { return pinned; }
void ParameterController::hideRealValue(bool) {}
void ParameterController::setEnableState(bool) {}
void ParameterController::on_valueSlider_valueChanged(int) {}
void ParameterController::on_valueSlider_sliderPressed() {}
void ParameterController::on_valueSlider_sliderMoved(int) {}
void ParameterController::on_valueSlider_sliderReleased() {}
void ParameterController::on_currValueLine_returnPressed() {}
void ParameterController::on_currValueLine_textEdited() {}
void ParameterController::on_minusButton_released() {}
void ParameterController::on_plusButton_released() {}
void ParameterController::on_pinButton_released() {}
void ParameterController::sendValueSlot() {}
void ParameterController::on_currValueCompactLine_returnPressed() {}
void ParameterController::on_currValueCompactLine_textEdited() {}
void ParameterController::on_minusCompactButton_released() {}
void ParameterController::on_plusCompactButton_released() {}
void ParameterController::sendValueCompactSlot() {}
void ParameterController::setEditLineRedColor() {}
void ParameterController::setEditLineDefaultState() {}
void ParameterController::setMax() {}
void ParameterController::setMin() {}
void ParameterController::setRealValue() {}
void ParameterController::setSentValue() {}
