#include "dialogs/selectdevicedialog.h"
// Placeholder so that the tree links while the real implementation is built.
SelectDeviceDialog::SelectDeviceDialog(QWidget *parent) : QDialog(parent) {}
void SelectDeviceDialog::setList(QStringList, int) {}
void SelectDeviceDialog::setText(QString) {}
void SelectDeviceDialog::setTitle(QString) {}
void SelectDeviceDialog::acceptedSlot() {}
