#include "dialogs/aboutdevicedialog.h"
// Placeholder so that the tree links while the real implementation is built.
AboutDeviceDialog::AboutDeviceDialog(AppSettings *settings, QWidget *parent) : QDialog(parent), settings(settings) {}
AboutDeviceDialog::~AboutDeviceDialog() = default;
void AboutDeviceDialog::setDeviceInfo(const device_t &) {}
void AboutDeviceDialog::saveDataAndClose() {}
