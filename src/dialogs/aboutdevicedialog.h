#pragma once

#include "config/device.h"

#include <QDialog>

class AppSettings;

namespace Ui {
class AboutDeviceDialog;
}

// Shows the loaded model's name, picture, description and capabilities, and
// sets the pause between serial commands.
class AboutDeviceDialog : public QDialog
{
    Q_OBJECT
public:
    AboutDeviceDialog(AppSettings *settings, QWidget *parent);
    ~AboutDeviceDialog() override;

    void setDeviceInfo(const device_t &device);

private slots:
    void saveDataAndClose();

private:
    Ui::AboutDeviceDialog *ui = nullptr;
    AppSettings *settings = nullptr;
};
