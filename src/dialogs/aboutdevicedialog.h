#pragma once

#include "config/device.h"

#include <QDialog>
#include <QPixmap>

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

    // A picture is decoded only when its header gives no more than this
    // many pixels a side: the label shows 200 x 200.
    static constexpr int maxPictureSide = 2048;

signals:
    // An information line for the log file: a picture or a product link of
    // the description that is not shown, and why.
    void logger(QString);
    // OK stored the pause between commands.
    void commandsDelaySaved();

private slots:
    void saveDataAndClose();

private:
    QPixmap loadPicture(const QString &image);
    void info(const QString &message);

    Ui::AboutDeviceDialog *ui = nullptr;
    AppSettings *settings = nullptr;
};
