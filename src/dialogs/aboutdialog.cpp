/*
 * Fills the About dialog's form, shows the version with or without an update notice, and watches
 * released keys for the console code. The dialog carries out neither action itself: the Update
 * button and the completed code leave it as the signals startUpdate and showConsoleSignal.
 */
#include "dialogs/aboutdialog.h"

#include "product/product.h"
#include "update/updateinfo.h"
#include "controls/themesheets.h"
#include "ui_aboutdialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

const QString consoleRevealCode = QStringLiteral("7.2803648");

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDialog)
    , reveal(consoleRevealCode)
{
    setStyleSheet(Theme::styleSheet(QStringLiteral("AboutDialog")));
    ui->setupUi(this);
    Theme::applyChildStyleSheets(this);
    setWindowIcon(Theme::windowIcon());

    ui->updateButton->hide();
    connect(ui->updateButton, &QPushButton::clicked, this, &AboutDialog::updateButtonPressed);
    // Needed even without an update, since this call also writes the version into the label; it
    // must come after setupUi, which creates the widgets.
    setUpdateAvailable(!updateLink.isEmpty());

    connect(ui->aboutQtButton, &QPushButton::clicked, qApp, &QApplication::aboutQt);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &AboutDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &AboutDialog::reject);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::setUpdateAvailable(bool available)
{
    QString text = tr("Version: ") + applicationVersionText();
    if (available)
        text += tr("<br><b>Update is available!</b>");
    ui->softwareInfoLabel->setText(text);
    ui->updateButton->setVisible(available);
}

void AboutDialog::keyReleaseEvent(QKeyEvent *event)
{
    if (reveal.feed(event->key()))
        emit showConsoleSignal(true);
    QDialog::keyReleaseEvent(event);
}

void AboutDialog::updateButtonPressed()
{
    emit startUpdate();
}
