#include "safety/silencewatch.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <cmath>

SilenceWatch::SilenceWatch(double seconds, Clock clock, QObject *parent)
    : QObject(parent),
      clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })),
      limitMs(qint64(std::ceil(std::max(0.0, seconds) * 1000.0)))
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &SilenceWatch::check);
}

QString SilenceWatch::alarmText()
{
    return QStringLiteral("board silent");
}

void SilenceWatch::setConnected(bool connected)
{
    if (connected == this->connected)
        return;
    this->connected = connected;
    if (connected) {
        since = clock();
        arm();
        return;
    }
    timer.stop();
    // Nothing is asked of a board that is not connected.
    if (silent) {
        silent = false;
        emit silenceEnded();
    }
}

void SilenceWatch::replyReceived()
{
    since = clock();
    if (silent) {
        silent = false;
        emit silenceEnded();
    }
    // A timer already running finds the count restarted when it comes due
    // and waits the rest: no restart for every reply.
    if (!timer.isActive())
        arm();
}

qint64 SilenceWatch::msUntilSilent() const
{
    if (!connected || silent)
        return -1;
    return std::max<qint64>(0, since + limitMs - clock());
}

void SilenceWatch::check()
{
    if (!connected || silent)
        return;
    if (clock() - since < limitMs) {
        arm();
        return;
    }
    silent = true;
    timer.stop();
    emit silenceBegan(since);
}

void SilenceWatch::arm()
{
    const qint64 due = msUntilSilent();
    if (due < 0) {
        timer.stop();
        return;
    }
    // A precise timer never fires early; check() waits on should it.
    timer.start(int(std::min<qint64>(due, INT_MAX)));
}
