#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

class DeviceSession;
struct device_t;

// The LED strip as the session drives it, without widgets: "Link" first,
// then the description's LEDs while it has parameters; indicators are found
// by label, ignoring letter case. Owned by the session, which tells it of
// every reply and of the link's state.
//
//   ledColorChanged(index, colour)
//                               an indicator takes a colour
//   ledFaultReported(index, fault)
//                               with it, the messages of the indicator's own
//                               set rules (empty: no fault lit)
//   linkStateReported(active)   a reply arrived (true) or the link was lost
class LedStrip : public QObject
{
    Q_OBJECT
public:
    LedStrip(DeviceSession &session, const device_t &device, QObject *parent = nullptr);

    bool isLinkActive() const { return linkActive; }

    // A description was loaded (its LEDs join the strip) or cleared.
    void descriptionLoaded();
    void descriptionCleared();
    void setLinkState(bool active);
    // The rules of every LED on this register, for this value.
    void setLedState(const QString &code, ushort value);

signals:
    void ledColorChanged(int index, QColor color);
    void ledFaultReported(int index, QString fault);
    void linkStateReported(bool active);

private:
    int indexOf(const QString &label) const;

    DeviceSession &session;
    const device_t &device;
    QStringList ledLabels;
    bool linkActive = false;
};
