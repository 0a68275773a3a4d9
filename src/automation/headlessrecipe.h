#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class Station;

// lumatic --headless --run FILE.scpi on one station: the recipe starts once
// the board is running and a polling pass has read its values (the limits a
// recipe is checked against), on the station's runner, and ended() says how
// it went: completed, or refused, aborted or failed, with the reason.
class HeadlessRecipe : public QObject
{
    Q_OBJECT
public:
    HeadlessRecipe(Station *station, const QString &file, QObject *parent = nullptr);

    bool hasStarted() const { return started; }
    bool hasEnded() const { return over; }
    // Ends the recipe safe (a signal, the run stopping); ended() follows
    // once the laser's off command has gone out. Before it started, it ends
    // at once.
    void abort(const QString &reason);

signals:
    void ended(bool completed, const QString &reason);

private:
    void startWhenReady();
    void end(bool completed, const QString &reason);

    QPointer<Station> station;
    QString file;
    bool started = false;
    bool over = false;
};
