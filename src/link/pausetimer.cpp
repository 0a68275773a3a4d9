#include "link/pausetimer.h"

#include <QSocketNotifier>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#endif

PauseTimer::PauseTimer(QObject *parent)
    : QObject(parent)
{
    fallback.setSingleShot(true);
    fallback.setTimerType(Qt::PreciseTimer);
    connect(&fallback, &QTimer::timeout, this, &PauseTimer::expire);
#ifdef Q_OS_LINUX
    timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd >= 0) {
        notifier = new QSocketNotifier(timerFd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            // Nothing to read: stopped or restarted since it became readable.
            if (::read(timerFd, &expirations, sizeof expirations) == sizeof expirations)
                expire();
        });
    }
#endif
}

PauseTimer::~PauseTimer()
{
#ifdef Q_OS_LINUX
    delete notifier;
    if (timerFd >= 0)
        ::close(timerFd);
#endif
}

void PauseTimer::start(std::chrono::milliseconds interval)
{
    active = true;
#ifdef Q_OS_LINUX
    if (timerFd >= 0) {
        itimerspec when{};
        const auto ms = std::max<std::chrono::milliseconds::rep>(0, interval.count());
        when.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        // All zero would disarm it: a pause of 0 expires at once.
        when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L + (ms == 0 ? 1 : 0);
        if (::timerfd_settime(timerFd, 0, &when, nullptr) == 0)
            return;
    }
#endif
    fallback.start(interval);
}

void PauseTimer::stop()
{
    active = false;
    fallback.stop();
#ifdef Q_OS_LINUX
    if (timerFd >= 0) {
        // Disarming also drops an expiry not read yet.
        const itimerspec none{};
        ::timerfd_settime(timerFd, 0, &none, nullptr);
    }
#endif
}

void PauseTimer::expire()
{
    if (!active)
        return;
    active = false;
    emit timeout();
}
