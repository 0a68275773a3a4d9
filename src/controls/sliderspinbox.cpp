/*
 * Keeps a slider and a spin box in step through two signal connections, each converting with the
 * divider.
 */
#include "controls/sliderspinbox.h"

#include "config/command.h"

#include <QDoubleSpinBox>
#include <QSlider>

#include <cmath>

bool SliderSpinBox::usableDivider(double divider)
{
    return std::isfinite(divider) && divider != 0.0;
}

void SliderSpinBox::link(QSlider *slider, QDoubleSpinBox *spinBox, Divider divider)
{
    // The divider is called on each change, so a new value applies without linking again. With 10,
    // position 25 shows 2.5. The echo ends once setValue() changes nothing.
    QObject::connect(slider, &QSlider::valueChanged, spinBox, [spinBox, divider](int v) {
        const double x = v / divider();
        if (std::isfinite(x))
            spinBox->setValue(x);
    });
    QObject::connect(spinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), slider,
                     [slider, divider](double x) {
                         const double raw = x * divider();
                         if (std::isfinite(raw))
                             slider->setValue(roundHalfUp(raw));
                     });
}
