#include "controls/changelimitsdialog.h"
// Placeholder so that the tree links while the real implementation is built.
ChangeLimitsDialog::ChangeLimitsDialog(QWidget *parent) : QDialog(parent) {}
ChangeLimitsDialog::~ChangeLimitsDialog() = default;
void ChangeLimitsDialog::setLimit(DeviceLimit *l) { limit = l; }
void ChangeLimitsDialog::forgetLimit() { limit = nullptr; }
void ChangeLimitsDialog::saveResult() {}
