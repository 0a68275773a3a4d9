#pragma once

#include "dialogs/revealsequence.h"

#include <QDialog>
#include <QString>

// Typed in the About dialog, shows the console panel: "7.2803648".
extern const QString consoleRevealCode;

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

public slots:
    // Shows or hides the update notice and the "Update" button. The dialog
    // decides once, when built, from updateLink; the owner may call this
    // after a check that found a newer version.
    void setUpdateAvailable(bool available);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    void updateButtonPressed();

private:
    Ui::AboutDialog *ui = nullptr;
    RevealSequence reveal;
};
