#pragma once

#include <QDialog>

class DeviceLimit;

namespace Ui {
class ChangeLimitsDialog;
}

// Edits one changeable limit of the board.
class ChangeLimitsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangeLimitsDialog(QWidget *parent);
    ~ChangeLimitsDialog() override;

    void setLimit(DeviceLimit *limit);
    // Drops the limit and hides the dialog; called when the description that
    // owns the limit is cleared, so nothing can reach a freed object.
    void forgetLimit();

signals:
    void sendData(QString commStr);

public slots:
    void saveResult();

private:
    Ui::ChangeLimitsDialog *ui = nullptr;
    DeviceLimit *limit = nullptr;
};
