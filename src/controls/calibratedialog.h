#pragma once

#include "config/device.h"

#include <QDialog>
#include <QPointer>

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
    // Guarded: the register dies with the description that holds it.
    QPointer<Command> command;
    QMetaObject::Connection commandGone;
};
