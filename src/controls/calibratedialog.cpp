#include "controls/calibratedialog.h"
// Placeholder so that the tree links while the real implementation is built.
CalibrateDialog::CalibrateDialog(QWidget *parent) : QDialog(parent) {}
CalibrateDialog::~CalibrateDialog() = default;
void CalibrateDialog::setCalibration(const calibration_t &c) { command = c.command; }
void CalibrateDialog::forgetCalibration() { command = nullptr; }
void CalibrateDialog::saveResult() {}
