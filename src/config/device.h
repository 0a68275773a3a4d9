#pragma once

#include "link/linkdefaults.h"
#include "safety/safetydescription.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Command;
class DeviceLimit;

// One entry of the model list.
struct availableDev_t
{
    QString name;
    quint16 id = 0;
};

struct calibration_t
{
    Command *command = nullptr;
    QString name;
    double min = 95.0;
    double max = 105.0;
};

struct checkBox_t
{
    QString code;
    QString onCommand;
    QString offCommand;
    QString text;
    quint32 mask = 0;
    // Last state: from the board's replies (options with a mask) and the
    // operator's clicks.
    bool checked = false;
};

// One parameter of the panel, as the description names it: the registers of
// its lower and upper bound, its set-point and its measured value (null where
// the description names none). Read for every Param the reader accepts,
// whether or not a widget is made for it.
struct parameter_t
{
    QString name;
    Command *min = nullptr;
    Command *max = nullptr;
    Command *value = nullptr;
    Command *real = nullptr;
};

struct button_t
{
    QString code;
    QString onCommand;
    QString offCommand;
};

// The LED strip: its first indicator, always there, shows the link; an
// indicator that is off has the strip's background colour.
namespace Leds {
inline constexpr char linkName[] = "Link";
inline constexpr QRgb offRgb = 0x171717;
} // namespace Leds

struct ledMask_t
{
    QString code;
    quint16 mask = 0;
    QColor maskColor = QColor(Qt::green);
    QColor defaultColor = QColor(Leds::offRgb);
    QString message;
};

struct leds_t
{
    QString label;
    QList<ledMask_t> masks;
};

// Description of one board model. The objects behind the pointers are owned
// by whoever holds the description (the device session) and are released when
// it is cleared.
struct device_t
{
    QString name;
    QString image;
    QString description;
    QString link;
    quint16 id = 0;
    QMap<QString, Command *> commands;
    QList<DeviceLimit *> limits;
    QList<calibration_t> calibrations;
    QList<parameter_t> parameters;
    QList<checkBox_t> checkBoxes;
    QMap<QString, button_t> buttons;
    QList<leds_t> leds;
    bool hasLaserButton = false;
    bool hasTecButton = false;
    bool laserOn = false;
    bool tecOn = false;
    quint32 stopCommandDelayMs = quint32(LinkDefaults::stopCommandDelay.count());
    quint32 minCommandDelayMs = 50;
    quint32 maxCommandDelayMs = 1000;
    // The <Safety> element; not present: the program does as it is told.
    SafetyDescription safety;
};

// Releases everything a description owns and empties it, as the holder must
// before the next parse: the commands and the limits; every string,
// container, the ID, the flags and the delays become those of an empty
// description.
void releaseDescription(device_t &device);
