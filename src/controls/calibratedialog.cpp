/*
 * Edits one coefficient as a slider of raw steps (value times divider) linked to a spin box of
 * real values. setCalibration fills both from the register's command, and OK sends the slider's
 * raw value as a write request. A null command, or the command's destruction, empties and hides
 * the dialog.
 */
#include "controls/calibratedialog.h"

#include "controls/theme.h"
#include "config/command.h"
#include "controls/sliderspinbox.h"
#include "controls/themesheets.h"
#include "protocol/protocol.h"
#include "ui_calibratedialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>

#include <cmath>

using SliderSpinBox::usableDivider;

CalibrateDialog::CalibrateDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CalibrateDialog)
{
    setStyleSheet(Theme::styleSheet(QStringLiteral("CalibrateDialog")));
    ui->setupUi(this);
    Theme::applyChildStyleSheets(this);

    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &CalibrateDialog::saveResult);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &CalibrateDialog::hide);
    // The divider is looked up through the current command, so one link serves every calibration;
    // NaN stands for no command.
    SliderSpinBox::link(ui->valueSlider, ui->valueDoubleSpinBox,
                        [this] { return command ? command->getDivider() : qQNaN(); });
}

CalibrateDialog::~CalibrateDialog()
{
    delete ui;
}

void CalibrateDialog::setCalibration(const calibration_t &calibration)
{
    // Otherwise the end of the previously shown register would close the dialog on the new one.
    disconnect(commandGone);
    command = calibration.command;
    if (!command) {
        forgetCalibration();
        return;
    }
    // The register belongs to the loaded description; if that is cleared
    // while the dialog is open, OK must not reach the freed object.
    commandGone = connect(command, &QObject::destroyed, this, &CalibrateDialog::forgetCalibration);

    ui->titleLabel->setText(calibration.name);

    const double divider = command->getDivider();
    const bool usable = usableDivider(divider);
    // With divider 100, a range of 0.5 to 2 becomes slider steps 50 to 200.
    ui->valueSlider->setRange(roundHalfUp(calibration.min * divider), roundHalfUp(calibration.max * divider));

    // ln(d) / ln(10): 1, 2, 3 decimals for dividers 10, 100, 1000.
    const int decimals = qMax(0, roundHalfUp(std::log(divider) * 0.43429));
    if (usable)
        ui->valueDoubleSpinBox->setSingleStep(1.0 / divider);
    // Decimals come before range and value, since the spin box rounds both to the decimals it has.
    ui->valueDoubleSpinBox->setDecimals(decimals);
    ui->valueDoubleSpinBox->setRange(calibration.min, calibration.max);

    ui->minLabel->setText(systemLocale.toString(calibration.min, 'f', decimals));
    ui->maxLabel->setText(systemLocale.toString(calibration.max, 'f', decimals));

    const double value = command->getRealValue();
    ui->valueSlider->setValue(roundHalfUp(value * divider));
    if (std::isfinite(value))
        ui->valueDoubleSpinBox->setValue(value);

    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(usable);
}

void CalibrateDialog::forgetCalibration()
{
    disconnect(commandGone);
    command = nullptr;
    hide();
}

void CalibrateDialog::saveResult()
{
    // Nothing is sent and the dialog stays open.
    if (!command || !usableDivider(command->getDivider()))
        return;
    const QString text = Protocol::writeRequest(command->getCode(), ui->valueSlider->value()).toUpper();
    command->pollOnNextTurn();
    emit sendData(text);
    hide();
}
