#pragma once

#include "config/device.h"
#include "config/units.h"
#include "safety/safetyreader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QXmlStreamReader>

class QFile;
class QXmlStreamAttributes;

// The configuration file: "DDBconfig.xml" in the working directory at start.
extern const QString commonConfigPath;

// Reads DDBconfig.xml: the model list and baud rates, and one model's
// description. Works synchronously; the end signal arrives before the slot
// returns.
// The description holds records only: the panel makes its own widgets
// from them.
class xmlReader : public QObject
{
    Q_OBJECT
public:
    explicit xmlReader(QObject *parent = nullptr);

    // The symbol the registers of the next description show temperatures
    // in ("C" or "F"); Celsius unless told.
    void setTemperatureSymbol(const QString &symbol);

signals:
    void errorHandler(QString);
    void endOfLoadingConfig(bool);
    void endOfLoadingProgramConfig(bool);
    void logger(QString);

public slots:
    void parseCommonConfig(QString fileName, QList<availableDev_t> &deviceList, QList<quint32> &baudList);
    void parseDeviceConfig(QString fileName, device_t &devicePtr, quint16 dev_id);

private:
    bool openFile();
    void releaseFile();
    void info(const QString &message);
    QString lineMessage(const QString &pattern) const;
    static QString lineError(qint64 line, const QString &text);
    // The first reference of <Safety> to something the device lacks.
    SafetyReader::Fault checkSafetyReferences() const;

    bool readDeviceAttributes();
    bool isSectionName() const;
    void readSection();
    void readContentElement();
    void readCommand();
    void readParam();
    void readLimit();
    void readCalibrate();
    void readCheckBox();
    void readButton();
    Command *resolve(const QXmlStreamAttributes &attributes, const QString &name) const;
    bool checkCode(const QXmlStreamAttributes &attributes, const char *name, bool required);
    bool checkValue(const QXmlStreamAttributes &attributes, const char *name);
    void refuse(const QString &what, const QString &text, const QString &expected);

    QFile *file = nullptr;
    QString fileName;
    QXmlStreamReader reader;
    quint16 wantedId = 0;
    device_t *device = nullptr;
    QList<availableDev_t> *deviceList = nullptr;
    QList<quint32> *baudList = nullptr;
    QString temperatureSymbol = Units::symbolOf(TemperatureScale::Celsius);
};
