#pragma once

#include <functional>

class QDoubleSpinBox;
class QSlider;

// The slider and spin box pair of the limit and calibration dialogs: the
// slider counts raw steps, the spin box shows displayed units, and each
// follows the other.
namespace SliderSpinBox {

// Steps per displayed unit; NaN while there is nothing to edit.
using Divider = std::function<double()>;

// A divider of 0 (or one that is not a number) turns every value into
// infinity or NaN: nothing sensible can be shown or written with it.
bool usableDivider(double divider);

// Couples the two: a slider position p shows p / divider in the spin box,
// a spin box value x moves the slider to x * divider rounded half up. No
// value that is not finite is passed on.
void link(QSlider *slider, QDoubleSpinBox *spinBox, Divider divider);

} // namespace SliderSpinBox
