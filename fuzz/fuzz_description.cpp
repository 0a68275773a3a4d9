// The configuration file: the model list, then the description of the first
// listed model and of the sample's model, read as the program reads them,
// and what the program derives from a description (the registers a preset
// may write, the polling walk).
#include "config/command.h"
#include "config/devicelimit.h"
#include "config/pollwalk.h"
#include "config/xmlreader.h"
#include "settings/presetcheck.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

// The reader takes a path: each input goes to one file of this process.
const QString &configPath()
{
    static const QString path = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/lumatic-fuzz-%1").arg(::getpid());
        QDir().mkpath(dir);
        return dir + QStringLiteral("/DDBconfig.xml");
    }();
    return path;
}

// No widget factory: no controllers and no check boxes are made.
void release(device_t &device)
{
    qDeleteAll(device.limits);
    qDeleteAll(device.commands); // replaced registers are children of their successors
    device = device_t{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(configPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    xmlReader reader;
    QList<availableDev_t> models;
    QList<quint32> bauds;
    reader.parseCommonConfig(configPath(), models, bauds);

    QList<quint16> ids{0x0A1B};
    if (!models.isEmpty())
        ids << models.first().id;
    for (const quint16 id : ids) {
        device_t device;
        reader.parseDeviceConfig(configPath(), device, id);
        (void)PresetCheck::Registers::of(device);
        QString position;
        bool pollAll = true;
        for (int i = 0; i < 3 * device.commands.size() + 1; ++i)
            position = PollWalk::next(device.commands, position, pollAll).nextPosition;
        for (DeviceLimit *limit : qAsConst(device.limits)) {
            (void)limit->getMin();
            (void)limit->getMax();
        }
        release(device);
    }
    return 0;
}
