/*
 * Edits one limit through a linked slider and spin box: the slider holds raw steps, the spin box
 * the shown value. setLimit loads both from the limit, and saveResult turns the choice into a
 * write request and emits it. The dialog borrows the limit and never deletes it.
 */
#include "controls/changelimitsdialog.h"

#include "config/command.h"
#include "config/devicelimit.h"
#include "controls/sliderspinbox.h"
#include "controls/themesheets.h"
#include "protocol/protocol.h"
#include "ui_changelimitsdialog.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>

#include <cmath>

using SliderSpinBox::usableDivider;

ChangeLimitsDialog::ChangeLimitsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ChangeLimitsDialog)
{
    setStyleSheet(Theme::styleSheet(QStringLiteral("ChangeLimitsDialog")));
    ui->setupUi(this);
    // Runs after setupUi, because the child widgets don't exist before it.
    Theme::applyChildStyleSheets(this);

    connect(ui->okButton, &QPushButton::clicked, this, &ChangeLimitsDialog::saveResult);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ChangeLimitsDialog::hide);
    // The divider is read through the member when asked for, so the link follows whichever limit
    // is set; NaN stands for none.
    SliderSpinBox::link(ui->valueSlider, ui->valueSpinBox,
                        [this] { return limit ? limit->getDivider() : qQNaN(); });
}

ChangeLimitsDialog::~ChangeLimitsDialog()
{
    delete ui;
}

void ChangeLimitsDialog::setLimit(DeviceLimit *limit)
{
    if (!limit) {
        forgetLimit();
        return;
    }
    this->limit = limit;

    const double divider = limit->getDivider();
    const bool usable = usableDivider(divider);
    // A divider of 100 gives 2 decimals and a step of 0.01. The decimals come before range and
    // value, which the spin box rounds to them.
    ui->valueSpinBox->setDecimals(roundHalfUp(std::log10(divider)));
    if (usable)
        ui->valueSpinBox->setSingleStep(1.0 / divider);

    ui->titleLabel->setText(limit->getName() + QStringLiteral(", ") + limit->getUnit());

    const double min = limit->getMin();
    const double max = limit->getMax();
    ui->valueSlider->setMinimum(limit->getMinRaw());
    // A bound that is not finite is not applied, so the spin box keeps its previous one.
    if (std::isfinite(min))
        ui->valueSpinBox->setMinimum(min);
    ui->minLabel->setText(QString::number(min, 'g', 6));
    ui->valueSlider->setMaximum(limit->getMaxRaw());
    if (std::isfinite(max))
        ui->valueSpinBox->setMaximum(max);
    ui->maxLabel->setText(QString::number(max, 'g', 6));

    ui->valueSlider->setValue(limit->getLimitRawValue());
    const double value = limit->getLimitValue();
    if (std::isfinite(value))
        ui->valueSpinBox->setValue(value);

    ui->okButton->setEnabled(usable);
}

void ChangeLimitsDialog::forgetLimit()
{
    limit = nullptr;
    hide();
}

void ChangeLimitsDialog::saveResult()
{
    if (!limit)
        return;
    const double divider = limit->getDivider();
    if (!usableDivider(divider))
        return;

    int raw = ui->valueSlider->value();
    const TemperatureScale scale = Units::scaleOf(limit->getTempSymbol());
    // Without a conversion the slider's step is sent as it is. With one, 212 °F at a divider of 10
    // becomes 100 °C and is sent as 1000.
    if (Units::converts(limit->isTemperature(), scale)) {
        // The board keeps Celsius; the slider holds Fahrenheit steps.
        const double celsiusRaw = Units::fromShown(ui->valueSpinBox->value(), true, scale) * divider;
        // Nothing is sent and the dialog stays open, as no raw value can be made from this.
        if (!std::isfinite(celsiusRaw))
            return;
        raw = roundHalfUp(celsiusRaw);
    }

    emit sendData(Protocol::writeRequest(limit->getCode(), raw).toUpper());
    limit->pollOnNextTurn();
    hide();
}
