#pragma once

#include "fleet/mqttsettings.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Port -> "Publish to MQTT…": where the window's board is published (the
// broker's host and port, user and password, TLS with a CA file, the topics'
// prefix and the station) and whether it is. OK is taken only for settings
// that can work while publishing is on; what is wrong is said in the dialog.
// The password field never shows what it holds.
class MqttDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MqttDialog(QWidget *parent = nullptr);

    void setOptions(const MqttOptions &options, bool publishing);
    MqttOptions options() const;
    bool publishing() const;
    // How the connection stands now, under the fields.
    void setConnectionText(const QString &text);

    void accept() override;

private:
    QLineEdit *host = nullptr;
    QSpinBox *port = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *password = nullptr;
    QCheckBox *tls = nullptr;
    QLineEdit *caFile = nullptr;
    QPushButton *caFileButton = nullptr;
    QLineEdit *prefix = nullptr;
    QLineEdit *station = nullptr;
    QCheckBox *publish = nullptr;
    QLabel *problem = nullptr;
    QLabel *connection = nullptr;
    QDialogButtonBox *buttons = nullptr;
};
