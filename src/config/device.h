#pragma once

#include "app/theme.h"
#include "link/linkdefaults.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Command;
class DeviceLimit;
class ParameterController;
class QCheckBox;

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
    QCheckBox *checkBox = nullptr;
    // Last state: from the board's replies (options with a mask) and the
    // operator's clicks. Kept here so that the option is known without its
    // check box.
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

struct ledMask_t
{
    QString code;
    quint16 mask = 0;
    QColor maskColor = QColor(Qt::green);
    QColor defaultColor = Theme::ledOffColor();
    QString message;
};

struct leds_t
{
    QString label;
    QList<ledMask_t> masks;
};

// Description of one board model. The objects behind the pointers are owned
// by whoever holds the description (the main window) and are released when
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
    QList<ParameterController *> paramControls;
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
};

// Makes the widgets a description needs. The configuration reader has no
// widgets of its own; the user interface hands it a factory. Both return
// parentless widgets that the holder of the description owns; a null
// controller is not stored, a null check box leaves its option without one.
class DeviceWidgetFactory
{
public:
    virtual ~DeviceWidgetFactory() = default;
    virtual ParameterController *createParameterController(const QString &title, Command *min,
                                                           Command *max, Command *value,
                                                           Command *real) = 0;
    virtual QCheckBox *createCheckBox(const QString &text) = 0;
    // Releases the widgets this factory made for the description and leaves
    // their pointers null (the controller list empty). Only the widget side
    // can delete widgets; a factory that makes none has nothing to release.
    virtual void releaseWidgets(device_t &device);
};

// Releases everything a description owns and empties it, as the holder must
// before the next parse: the widgets through the factory that made them
// (none without one), then the commands and the limits; every string,
// container, the ID, the flags and the delays become those of an empty
// description.
void releaseDescription(device_t &device, DeviceWidgetFactory *widgetFactory);
