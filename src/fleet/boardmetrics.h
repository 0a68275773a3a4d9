#pragma once

#include "fleet/parameterregisters.h"

#include <QObject>
#include <QPointer>
#include <QString>

class FleetMetrics;
class Station;

// One station's board in the metrics: each parameter's last set-point and
// measured value from the session's readings (in the description's unit,
// degC for temperatures), whether the link is up (a reply came since the
// last time-out or closing), the replies received, the time-outs and the
// error replies counted, and the safety supervisor's alarms, 1 while the
// condition of an alarm of that text holds. The board's
// series appear when it is made, its counters at 0.
class BoardMetrics : public QObject
{
    Q_OBJECT
public:
    // metrics outlives this; parented to the station by default.
    BoardMetrics(Station *station, FleetMetrics *metrics, const QString &board, QObject *parent = nullptr);

    QString board() const { return boardName; }
    void setAlarmActive(const QString &alarm, bool active);

private:
    QPointer<Station> station;
    FleetMetrics *metrics = nullptr;
    QString boardName;
    ParameterRegisters registers;
};
