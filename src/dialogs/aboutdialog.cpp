#include "dialogs/aboutdialog.h"
// Placeholder so that the tree links while the real implementation is built.
AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent) {}
AboutDialog::~AboutDialog() = default;
void AboutDialog::keyReleaseEvent(QKeyEvent *event) { QDialog::keyReleaseEvent(event); }
void AboutDialog::updateButtonPressed() {}
