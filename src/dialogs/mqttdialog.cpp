/*
 * Builds the MQTT form in code and carries its values between the widgets and an MqttOptions. The
 * owner fills the fields with setOptions() and reads them back with options() and publishing();
 * the widgets themselves hold the state in between. Fields left empty stand for defaults, which
 * their placeholders show. OK goes through accept(), which keeps the dialog open while publishing
 * is ticked and MqttSettings::problem() reports a fault.
 */
#include "dialogs/mqttdialog.h"

#include "fleet/mqtttopics.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Hands the widget back, so that a member initialiser can create, name and store it in one
// expression.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

MqttDialog::MqttDialog(QWidget *parent)
    : QDialog(parent)
    , host(named(new QLineEdit(this), "mqttHostEdit"))
    , port(named(new QSpinBox(this), "mqttPortSpin"))
    , user(named(new QLineEdit(this), "mqttUserEdit"))
    , password(named(new QLineEdit(this), "mqttPasswordEdit"))
    , tls(named(new QCheckBox(tr("TLS"), this), "mqttTlsCheck"))
    , caFile(named(new QLineEdit(this), "mqttCaFileEdit"))
    , caFileButton(named(new QPushButton(tr("Browse…"), this), "mqttCaFileButton"))
    , prefix(named(new QLineEdit(this), "mqttPrefixEdit"))
    , station(named(new QLineEdit(this), "mqttStationEdit"))
    , publish(named(new QCheckBox(tr("Publish this board's status and values"), this), "mqttPublishCheck"))
    , problem(named(new QLabel(this), "mqttProblemLabel"))
    , connection(named(new QLabel(this), "mqttConnectionLabel"))
    , buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Publish to MQTT"));
    host->setPlaceholderText(tr("broker's host name or address"));
    // 0 stands for the default: 1883, or 8883 with TLS.
    port->setRange(0, 65535);
    // Qt shows this text instead of the number at the range's minimum, so the range has to start
    // at 0.
    port->setSpecialValueText(tr("default"));
    user->setPlaceholderText(tr("none"));
    password->setEchoMode(QLineEdit::Password);
    caFile->setPlaceholderText(tr("the system's certificate authorities"));
    prefix->setPlaceholderText(QLatin1String(MqttTopics::defaultPrefix));
    station->setPlaceholderText(MqttSettings::defaultStation());
    problem->setWordWrap(true);
    problem->hide();
    connection->setWordWrap(true);

    auto *caRow = new QHBoxLayout;
    caRow->addWidget(caFile, 1);
    caRow->addWidget(caFileButton);
    auto *form = new QFormLayout;
    form->addRow(tr("Broker:"), host);
    form->addRow(tr("Port:"), port);
    form->addRow(tr("User:"), user);
    form->addRow(tr("Password:"), password);
    form->addRow(QString(), tls);
    form->addRow(tr("CA file:"), caRow);
    form->addRow(tr("Topic prefix:"), prefix);
    form->addRow(tr("Station:"), station);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(publish);
    layout->addLayout(form);
    layout->addWidget(problem);
    layout->addWidget(connection);
    layout->addWidget(buttons);

    const auto followTls = [this] {
        caFile->setEnabled(tls->isChecked());
        caFileButton->setEnabled(tls->isChecked());
    };
    connect(tls, &QCheckBox::toggled, this, followTls);
    // toggled() comes only when the state changes: without this first call the CA file row would
    // stay enabled beside an unticked TLS box.
    followTls();
    connect(caFileButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, tr("Certificate authorities"), caFile->text(),
                                                          tr("PEM files (*.pem *.crt);;All files (*)"));
        // A cancelled file dialog returns an empty string; the path already entered is then kept.
        if (!file.isEmpty())
            caFile->setText(file);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &MqttDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MqttDialog::reject);
}

void MqttDialog::setOptions(const MqttOptions &options, bool publishing)
{
    host->setText(options.host);
    port->setValue(options.port);
    user->setText(options.user);
    password->setText(options.password);
    tls->setChecked(options.tls);
    caFile->setText(options.caFile);
    // The default prefix is shown as an empty field with its placeholder; options() turns an empty
    // field back into the prefix a new MqttOptions starts with.
    prefix->setText(options.prefix == QLatin1String(MqttTopics::defaultPrefix) ? QString() : options.prefix);
    station->setText(options.station);
    publish->setChecked(publishing);
}

MqttOptions MqttDialog::options() const
{
    MqttOptions options;
    options.host = host->text().trimmed();
    // The spin box's range, 0 to 65535, is that of quint16, so the cast loses nothing.
    options.port = static_cast<quint16>(port->value());
    // User and password are taken as typed, unlike the trimmed fields: a space may belong to them.
    options.user = user->text();
    options.password = password->text();
    options.tls = tls->isChecked();
    // Without TLS the path is left out of the result, but the field keeps its text, so ticking TLS
    // again brings it back.
    options.caFile = tls->isChecked() ? caFile->text().trimmed() : QString();
    if (!prefix->text().trimmed().isEmpty())
        options.prefix = prefix->text().trimmed();
    options.station = station->text().trimmed();
    return options;
}

bool MqttDialog::publishing() const
{
    return publish->isChecked();
}

void MqttDialog::setConnectionText(const QString &text)
{
    connection->setText(text);
}

// With publishing off, unfinished settings are accepted unchecked.
void MqttDialog::accept()
{
    if (publishing()) {
        MqttOptions checked = options();
        // Filled in only in the copy being checked: options() still returns an empty station to
        // the owner.
        if (checked.station.isEmpty())
            checked.station = MqttSettings::defaultStation();
        const QString fault = MqttSettings::problem(checked);
        if (!fault.isEmpty()) {
            // Makes a sentence of the fault: "no host" would become "No host.".
            problem->setText(fault.at(0).toUpper() + fault.mid(1) + QLatin1Char('.'));
            problem->show();
            return;
        }
    }
    QDialog::accept();
}
