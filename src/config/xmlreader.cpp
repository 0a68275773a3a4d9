#include "config/xmlreader.h"
// Placeholder so that the tree links while the real implementation is built.
xmlReader::xmlReader(QObject *parent) : QObject(parent) {}
void xmlReader::setWidgetFactory(DeviceWidgetFactory *factory) { widgetFactory = factory; }
void xmlReader::parseCommonConfig(QString, QList<availableDev_t> &, QList<quint32> &) {}
void xmlReader::parseDeviceConfig(QString, device_t &, quint16) {}
