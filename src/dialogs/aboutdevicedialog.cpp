#include "dialogs/aboutdevicedialog.h"

#include "settings/appsettings.h"
#include "ui_aboutdevicedialog.h"

#include <QDir>
#include <QIcon>
#include <QPixmap>

#include <climits>

namespace {
const QString devicesDir = QStringLiteral("devices");

int toSpinValue(quint32 value)
{
    return int(qMin<quint32>(value, INT_MAX));
}

// The picture's name comes from the configuration file; it may name a file
// in a subfolder of "devices" but never one outside it.
bool staysInDevicesDir(const QString &image)
{
    if (image.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(devicesDir + QLatin1Char('/') + QDir::fromNativeSeparators(image));
    return clean.startsWith(devicesDir + QLatin1Char('/'));
}
} // namespace

AboutDeviceDialog::AboutDeviceDialog(AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDeviceDialog)
    , settings(settings)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/images/logo-minimal.png")));

    connect(ui->cancelButton, &QPushButton::clicked, this, &AboutDeviceDialog::hide);
    connect(ui->okButton, &QPushButton::clicked, this, &AboutDeviceDialog::saveDataAndClose);
}

AboutDeviceDialog::~AboutDeviceDialog()
{
    delete ui;
}

void AboutDeviceDialog::setDeviceInfo(const device_t &device)
{
    QPixmap picture;
    if (staysInDevicesDir(device.image))
        picture.load(devicesDir + QDir::separator() + device.image);
    // A null picture leaves the label empty.
    ui->imageLabel->setPixmap(picture);

    ui->nameLabel->setText(device.name);
    ui->descriptionLabel->setText(device.description);

    if (device.link.isEmpty())
        ui->linkLabel->clear();
    else
        ui->linkLabel->setText(QStringLiteral("<a href=\"%1\" style=\"color: #fff;\">Product page</a>")
                                   .arg(device.link.toHtmlEscaped()));

    ui->hasLaserLabel->setText(device.hasLaserButton ? tr("Laser is available") : tr("Laser is unavailable"));
    ui->hasTECLabel->setText(device.hasTecButton ? tr("TEC is available") : tr("TEC is unavailable"));

    const quint32 min = device.minCommandDelayMs;
    const quint32 max = device.maxCommandDelayMs;
    ui->comPortDelaySpinBox->setRange(toSpinValue(min), toSpinValue(max));
    uint delay = settings ? settings->getComCommandsDelay() : 150u;
    if (!(delay < max))
        delay = max;
    if (delay < min)
        delay = min;
    ui->comPortDelaySpinBox->setValue(toSpinValue(delay));
    ui->comPortDelayLimitsLabel->setText(tr("From %1 to %2 ms").arg(min).arg(max));
}

void AboutDeviceDialog::saveDataAndClose()
{
    if (settings)
        settings->setComCommandsDelay(uint(ui->comPortDelaySpinBox->value()));
    hide();
}
