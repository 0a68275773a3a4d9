#pragma once

#include "config/device.h"

#include <QDialog>

class Command;

namespace Ui {
class CalibrateDialog;
}

// Edits one calibration coefficient of the board.
class CalibrateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalibrateDialog(QWidget *parent);
    ~CalibrateDialog() override;

    void setCalibration(const calibration_t &calibration);
    // Drops the register and hides the dialog; called when the description
    // that owns it is cleared.
    void forgetCalibration();

signals:
    void sendData(QString);

private slots:
    void saveResult();

private:
    Ui::CalibrateDialog *ui = nullptr;
    Command *command = nullptr;
};
