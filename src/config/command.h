#pragma once

#include "config/units.h"

#include <QObject>
#include <QString>
#include <QVariant>

// One register of the board: its code, scaling, polling interval and the
// last raw value the board reported.
class Command : public QObject
{
    Q_OBJECT
public:
    Command(QString code, QString unit, double divider, quint8 interval, bool isTemperature,
            QObject *parent = nullptr);

    virtual double getRealValue();
    // The last value in the description's unit (°C for a temperature),
    // whatever the temperature symbol shows.
    double value() const { return realValue; }
    virtual int getDisplayRawValue();
    virtual int getRawValue();
    virtual bool isSigned();

    QString getCode() const;
    QString getUnit() const;
    // The unit as the description writes it: a temperature's without the
    // symbol of the scale it is shown in.
    QString descriptionUnit() const;
    double getDivider() const;
    bool isTemperature() const;
    QString getTempSymbol() const;
    void setTempSymbol(QString tempSymbol);
    bool isTimeToPoll();
    // Read every interval-th turn of the polling walk.
    int getInterval() const;
    // Whether the board has reported a value since the register was made.
    bool hasValue() const;
    void pollOnNextTurn();

signals:
    void valueChanged();

public slots:
    virtual void setRawValue(ushort value);

protected:
    QString tempSymbol;
    QString unit;
    QString code;
    double divider = 1.0;
    bool temperatureFlag = false;
    QVariant rawValue;
    double realValue = 0.0;
    qint32 rawNumber = 0;
    quint8 interval = 1;
    quint8 pollCounter = 0;
    bool valueReceived = false;
};

// A register whose 16-bit value is a two's-complement signed number.
class SignedCommand : public Command
{
public:
    SignedCommand(QString code, QString unit, double divider, quint8 interval, bool isTemperature,
                  QObject *parent = nullptr);

    int getRawValue() override;
    bool isSigned() override;
    void setRawValue(ushort value) override;
};
