#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The supervisor's alarms. An alarm is raised with its time and text; its
// condition may go (cleared) and the operator may acknowledge it, in either
// order. It counts (SAFEty:ALARm?, the banner, the laser permit after a
// trip) while its condition holds or it is not acknowledged. Every change is
// signalled once, for the window, the log and whatever else listens.
//
//   const int id = alarms.raise(now, QStringLiteral("Overheat is lit"));
//   alarms.clear(id, later);          // the condition is gone
//   alarms.acknowledgeAll(evenLater); // the operator has seen them all
//
// The list keeps every alarm that counts and the latest `keptFinished` of
// those that no longer do, so that a condition that comes and goes all night
// cannot grow it without end. Times are milliseconds since the epoch.
class AlarmList : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Active,       // the condition holds, not acknowledged
        Acknowledged, // the condition holds, acknowledged
        Cleared,      // the condition is gone (see acknowledged)
    };
    Q_ENUM(State)

    enum class Change { Raised, Cleared, Acknowledged };
    Q_ENUM(Change)

    struct Alarm
    {
        int id = 0;
        qint64 time = 0; // raised
        QString text;
        bool active = true; // the condition holds
        bool acknowledged = false;
        qint64 clearedTime = -1;
        qint64 acknowledgedTime = -1;

        State state() const;
        // Counts while active or not acknowledged.
        bool counts() const { return active || !acknowledged; }
    };

    static constexpr int keptFinished = 1000;

    explicit AlarmList(QObject *parent = nullptr);

    // A new alarm, active and not acknowledged; its id.
    int raise(qint64 time, const QString &text);
    // The alarm's condition is gone. Unknown or already cleared ids are
    // ignored.
    void clear(int id, qint64 time);
    // Acknowledges every alarm not yet acknowledged; how many.
    int acknowledgeAll(qint64 time);
    // Acknowledges one (an alarm that clears itself); unknown or already
    // acknowledged ids are ignored.
    void acknowledge(int id, qint64 time);
    // Forgets every alarm, without signals (a new description).
    void reset();

    // Oldest first.
    const QList<Alarm> &alarms() const { return list; }
    std::optional<Alarm> alarm(int id) const;
    // Whether the alarm still counts; an id no longer kept does not.
    bool counts(int id) const;
    // SAFEty:ALARm?: the number that count.
    int count() const;
    // The texts of those that count, oldest first.
    QStringList texts() const;
    // SAFEty:ALARm:LIST?: those texts as quoted strings separated by ',',
    // "" for none; inner quotes doubled, control characters as blanks so
    // that a text never ends the reply line.
    QString scpiList() const;
    // The banner: the newest alarm that counts.
    std::optional<Alarm> newestCounting() const;

signals:
    void alarmChanged(const AlarmList::Alarm &alarm, AlarmList::Change change);

private:
    Alarm *find(int id);
    void dropOldFinished();

    QList<Alarm> list;
    int nextId = 1;
};

Q_DECLARE_METATYPE(AlarmList::Alarm)
