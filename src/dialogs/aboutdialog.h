#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class AboutDialog;
}

// Version, credits, "About Qt", the "Update" button and the console reveal.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent);
    ~AboutDialog() override;

signals:
    void startUpdate();
    void showConsoleSignal(bool state);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    void updateButtonPressed();

private:
    Ui::AboutDialog *ui = nullptr;
    QString typed;
};
