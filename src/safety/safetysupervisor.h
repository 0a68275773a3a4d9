#pragma once

#include "safety/alarmlist.h"
#include "safety/safetydescription.h"
#include "safety/tripmonitor.h"
#include "session/requestgate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class AppSettings;
class DeviceSession;
class PermitWindow;
class RampDriver;
class SilenceWatch;
struct Reading;
struct device_t;

// The safety supervisor of one board, on its session: what the <Safety>
// element of the loaded description asks for. Without one it lets every
// request pass and does nothing else.
//
// It is the session's request gate, so every path that writes (the panel,
// typed lines, REG, presets, the instrument interface, recipes) meets it:
//  - a write of a ramped parameter's set register becomes a ramp (RampDriver);
//  - the laser button's on command is refused unless the laser permit allows
//    it, with a console line that says why.
// It watches the session's readings: trips (an LED lit, a measured value out
// of bounds for long enough) send the laser button's off command through
// switchOff() at once, once per trip, with a red console line and an alarm;
// the silence of a connected board raises "board silent". Nothing it does
// switches anything on. Alarms stay in the list until acknowledged, also
// when the description is loaded again.
class SafetySupervisor : public QObject, public RequestGate
{
    Q_OBJECT
public:
    SafetySupervisor(DeviceSession *session, AppSettings *settings, QObject *parent = nullptr);
    ~SafetySupervisor() override;

    // The loaded description has a <Safety> element.
    bool isActive() const;
    const SafetyDescription &description() const { return safety; }

    // Alarms.
    const AlarmList &alarms() const { return alarmList; }
    // Every alarm acknowledged now; how many.
    int acknowledgeAll();

    // Whether the laser may be switched on now, and if not why and how long
    // it still waits when nothing changes (-1: not known).
    struct Permit
    {
        bool allowed = true;
        QString reason;
        qint64 waitMs = -1;
    };
    Permit laserPermit() const;
    // Why the request (as it goes out) must not go out now; empty when it
    // may. Only the laser's on command is ever refused.
    QString refusal(const QString &request) const;
    // The same for a request about to be sent another way (the instrument
    // interface asks before it sends): a refusal is told as the gate tells
    // it, with the console line and laserRefused.
    QString refuse(const QString &request);

    // Ramps, for whatever waits for them (a recipe's pause).
    bool isRamping(const QString &param) const;
    bool isAnyRamping() const;
    // The target of the ramp running on the parameter, in the description's
    // unit; NaN when none.
    double rampTarget(const QString &param) const;
    // "150.0 mA" for a value of a ramped parameter.
    QString rampValueText(const QString &param, double value) const;

    // A trip holds now.
    bool isTripped() const;

    Verdict admit(const QString &request, const QString &origin) override;

signals:
    // A description with or without <Safety> was loaded, or it went.
    void activeChanged(bool active);
    // A trip began: whatever runs on the board (a recipe) stops for it.
    void tripBegan(const QString &text);
    void tripEnded(const QString &text);
    // The laser permit changed (allowed, or why not).
    void permitChanged(bool allowed, const QString &reason);
    // The laser's on command was refused.
    void laserRefused(const QString &reason);
    // Ramps: one began or turned, wrote a step, ended; none runs any more.
    void rampStarted(const QString &param, double from, double target);
    void rampStepWritten(const QString &param, double value);
    void rampEnded(const QString &param, double value, bool reached);
    void rampsDone();
    // An alarm was raised, cleared or acknowledged.
    void alarmChanged(const AlarmList::Alarm &alarm, AlarmList::Change change);

private:
    void descriptionLoaded();
    void descriptionGoing();
    void portStateChanged(bool open);
    void readingApplied(const Reading &reading);
    void pollPassCompleted();
    void handleTripEvents(const QList<TripMonitor::Event> &events);
    void tripBegins(int index, const QString &text);
    void tripEnds(int index, const QString &text);
    void switchLaserOffFor(int index);
    void silenceBegan();
    void silenceEnded();
    void updatePermit();
    bool isLaserOnCommand(const QString &code, quint16 value) const;
    void tellRefusal(const QString &reason);
    int commandsPauseMs() const;
    qint64 now() const { return clock.elapsed(); }
    static qint64 wallTime();

    QPointer<DeviceSession> session;
    AppSettings *settings = nullptr;
    SafetyDescription safety;
    AlarmList alarmList;
    RampDriver *ramps = nullptr;
    std::unique_ptr<TripMonitor> trips;
    std::unique_ptr<PermitWindow> permitWindow;
    std::unique_ptr<SilenceWatch> silence;
    QElapsedTimer clock;

    // The laser button: its register and on value, and whether it runs as
    // the last state word said (or an on command went out since).
    QString laserCode;
    quint16 laserOnValue = 0;
    bool hasLaser = false;
    bool laserRunning = false;
    bool laserOnSent = false;

    // The registers the watched parameters read from, by code.
    QString permitSetCode;
    QString permitMeasuredCode;
    double permitSetValue = 0.0;
    bool permitSetKnown = false;
    QHash<QString, QString> tripParamByCode; // measured register -> parameter
    // LED trips: which rules of each LED are lit, by register code.
    QHash<QString, QHash<QString, bool>> ledLit; // label -> code -> lit

    // Per trip: its alarm, and whether the off command went for it.
    QHash<int, int> tripAlarm;
    QHash<int, bool> offSent;
    int silenceAlarm = 0;

    // The length of a polling pass, for a reading's freshness.
    QElapsedTimer passTimer;
    qint64 passMs = 0;

    // The permit as last told, and its clock while it waits.
    bool permitAllowed = true;
    QString permitReason;
    QTimer permitTicker;
};
