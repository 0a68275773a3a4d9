#pragma once

#include "config/device.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QXmlStreamReader>

class QFile;

// Reads DDBconfig.xml: the model list and baud rates, and one model's
// description. Works synchronously; the end signal arrives before the slot
// returns. Widgets the description needs come from the factory.
class xmlReader : public QObject
{
    Q_OBJECT
public:
    explicit xmlReader(QObject *parent = nullptr);

    void setWidgetFactory(DeviceWidgetFactory *factory);

signals:
    void errorHandler(QString);
    void endOfLoadingConfig(bool);
    void endOfLoadingProgramConfig(bool);
    void logger(QString);

public slots:
    void parseCommonConfig(QString fileName, QList<availableDev_t> &deviceList, QList<quint32> &baudList);
    void parseDeviceConfig(QString fileName, device_t &devicePtr, quint16 dev_id);

private:
    QFile *file = nullptr;
    QString fileName;
    QXmlStreamReader reader;
    quint16 wantedId = 0;
    device_t *device = nullptr;
    QList<availableDev_t> *deviceList = nullptr;
    QList<quint32> *baudList = nullptr;
    DeviceWidgetFactory *widgetFactory = nullptr;
};
