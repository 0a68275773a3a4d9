/*
 * Keeps alarms in the order they were raised and trims those that are finished, meaning cleared
 * and acknowledged. Raising appends an entry; clearing and acknowledging look it up by id, set a
 * flag and a time, emit the change and then trim. The queries walk the same list and depend on its
 * order for oldest or newest. Slots may call back into the list during a signal, so signals carry
 * copies, not references into it.
 */
#include "safety/alarmlist.h"

#include "automation/scpiparser.h"

AlarmList::State AlarmList::Alarm::state() const
{
    // A cleared alarm reports Cleared whether or not it was acknowledged, so this state alone does
    // not tell whether it still counts.
    if (!active)
        return State::Cleared;
    return acknowledged ? State::Acknowledged : State::Active;
}

AlarmList::AlarmList(QObject *parent) : QObject(parent)
{
    // Queued connections and signal spies need the types by name.
    qRegisterMetaType<AlarmList::Alarm>("AlarmList::Alarm");
    qRegisterMetaType<AlarmList::Change>("AlarmList::Change");
}

int AlarmList::raise(qint64 time, const QString &text)
{
    Alarm alarm;
    alarm.id = nextId++;
    alarm.time = time;
    alarm.text = text;
    list.append(alarm);
    emit alarmChanged(alarm, Change::Raised);
    dropOldFinished();
    return alarm.id;
}

AlarmList::Alarm *AlarmList::find(int id)
{
    for (Alarm &alarm : list) {
        if (alarm.id == id)
            return &alarm;
    }
    return nullptr;
}

void AlarmList::clear(int id, qint64 time)
{
    Alarm *alarm = find(id);
    // A second clear keeps the first clearedTime and sends no signal.
    if (!alarm || !alarm->active)
        return;
    alarm->active = false;
    alarm->clearedTime = time;
    // The pointer may dangle once a slot raises an alarm or resets the list, so the signal gets a
    // copy and the pointer is not used afterwards.
    const Alarm changed = *alarm;
    emit alarmChanged(changed, Change::Cleared);
    dropOldFinished();
}

int AlarmList::acknowledgeAll(qint64 time)
{
    // Copies first: a slot may raise or clear while the signals go out.
    QList<Alarm> changed;
    for (Alarm &alarm : list) {
        // Alarms whose condition has already gone are acknowledged too, which is what finishes
        // them.
        if (alarm.acknowledged)
            continue;
        alarm.acknowledged = true;
        alarm.acknowledgedTime = time;
        changed.append(alarm);
    }
    for (const Alarm &alarm : changed)
        emit alarmChanged(alarm, Change::Acknowledged);
    dropOldFinished();
    return changed.size();
}

void AlarmList::acknowledge(int id, qint64 time)
{
    Alarm *alarm = find(id);
    if (!alarm || alarm->acknowledged)
        return;
    alarm->acknowledged = true;
    alarm->acknowledgedTime = time;
    const Alarm changed = *alarm;
    emit alarmChanged(changed, Change::Acknowledged);
    dropOldFinished();
}

void AlarmList::reset()
{
    // nextId runs on, so an id held from before the reset cannot match a newer alarm.
    list.clear();
}

std::optional<AlarmList::Alarm> AlarmList::alarm(int id) const
{
    for (const Alarm &alarm : list) {
        if (alarm.id == id)
            return alarm;
    }
    return std::nullopt;
}

bool AlarmList::counts(int id) const
{
    const std::optional<Alarm> found = alarm(id);
    return found && found->counts();
}

int AlarmList::count() const
{
    int n = 0;
    for (const Alarm &alarm : list)
        n += alarm.counts() ? 1 : 0;
    return n;
}

QStringList AlarmList::texts() const
{
    QStringList result;
    for (const Alarm &alarm : list) {
        if (alarm.counts())
            result.append(alarm.text);
    }
    return result;
}

QString AlarmList::scpiList() const
{
    QStringList quoted;
    for (QString text : texts()) {
        // A line end inside would end the reply early and leave the rest
        // to be read as the answer to the client's next query.
        for (QChar &c : text) {
            // Each control character becomes one blank: "A\r\nB" goes out as A, two blanks, B.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char(' ');
        }
        quoted.append(Scpi::quoted(text));
    }
    return quoted.isEmpty() ? Scpi::quoted(QString()) : quoted.join(QLatin1Char(','));
}

std::optional<AlarmList::Alarm> AlarmList::newestCounting() const
{
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (it->counts())
            return *it;
    }
    return std::nullopt;
}

void AlarmList::dropOldFinished()
{
    int finished = 0;
    for (const Alarm &alarm : list)
        finished += alarm.counts() ? 0 : 1;
    // With 1002 finished alarms the first two finished ones from the front go, and counting alarms
    // between them are stepped over. Age here is the order of raising, not of finishing.
    for (auto it = list.begin(); finished > keptFinished && it != list.end();) {
        if (it->counts()) {
            ++it;
        } else {
            it = list.erase(it);
            --finished;
        }
    }
}
