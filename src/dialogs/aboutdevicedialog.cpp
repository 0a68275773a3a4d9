#include "dialogs/aboutdevicedialog.h"

#include "update/updateinfo.h"
#include "controls/themesheets.h"
#include "files/userfile.h"
#include "protocol/protocol.h"
#include "settings/appsettings.h"
#include "ui_aboutdevicedialog.h"

#include <QDir>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QUrl>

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
    setWindowIcon(Theme::windowIcon());

    connect(ui->cancelButton, &QPushButton::clicked, this, &AboutDeviceDialog::hide);
    connect(ui->okButton, &QPushButton::clicked, this, &AboutDeviceDialog::saveDataAndClose);
}

AboutDeviceDialog::~AboutDeviceDialog()
{
    delete ui;
}

void AboutDeviceDialog::info(const QString &message)
{
    const QString line = QStringLiteral("[INFO][AboutDeviceDialog] ") + message;
    if (receivers(SIGNAL(logger(QString))) > 0)
        emit logger(line);
    else
        qWarning().noquote() << line;
}

QPixmap AboutDeviceDialog::loadPicture(const QString &image)
{
    if (!staysInDevicesDir(image))
        return QPixmap();
    const QString path = devicesDir + QDir::separator() + image;
    // The header tells the size; a picture of 20000 x 20000 pixels would
    // take 1.6 GB once decoded, whatever its file size.
    // Only a regular file, opened without blocking: a FIFO named like a
    // picture would freeze the program.
    QFile file(path);
    QString error;
    if (UserFile::openForReading(file, {}, &error) != UserFile::Outcome::Opened) {
        if (UserFile::kindOf(path) != UserFile::Kind::Missing)
            info(QStringLiteral("Picture %1 not shown: %2").arg(Protocol::shownText(path, 200), error));
        return QPixmap();
    }
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (!size.isValid())
        return QPixmap(); // missing or unreadable: the label stays empty
    if (size.width() > maxPictureSide || size.height() > maxPictureSide) {
        info(QStringLiteral("Picture %1 is %2 x %3 pixels, more than %4 x %4: not shown.")
                 .arg(Protocol::shownText(path, 200), QString::number(size.width()), QString::number(size.height()),
                      QString::number(maxPictureSide)));
        return QPixmap();
    }
    return QPixmap::fromImageReader(&reader);
}

void AboutDeviceDialog::setDeviceInfo(const device_t &device)
{
    // A null picture leaves the label empty.
    ui->imageLabel->setPixmap(loadPicture(device.image));

    ui->nameLabel->setText(device.name);
    ui->descriptionLabel->setText(device.description);

    // The label opens its link with the desktop, which would run whatever a
    // file: or smb: link points at: only web addresses become a link.
    const QUrl productPage = UpdateInfo::openableUrl(device.link);
    if (productPage.isValid()) {
        ui->linkLabel->setText(QStringLiteral("<a href=\"%1\" style=\"color: #fff;\">Product page</a>")
                                   .arg(productPage.toString(QUrl::FullyEncoded).toHtmlEscaped()));
    } else {
        ui->linkLabel->clear();
        if (!device.link.isEmpty())
            info(QStringLiteral("Product link \"%1\" is not shown: only http and https addresses are opened.")
                     .arg(Protocol::shownText(device.link, 200)));
    }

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
    if (settings) {
        settings->setComCommandsDelay(uint(ui->comPortDelaySpinBox->value()));
        emit commandsDelaySaved();
    }
    hide();
}
