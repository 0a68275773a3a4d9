#include "link/pausetimer.h"

#include <QSocketNotifier>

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
            if (::read(timerFd, &expirations, sizeof expirations) == sizeof expirations) {
                armed = false;
                expire();
            }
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
    // No pause needs no clock: the loop's own zero timer costs no system
    // call, where arming the timerfd costs one and, in a virtual machine,
    // a trip to the host.
    if (interval.count() <= 0) {
        disarm();
        fallback.start(0);
        return;
    }
    fallback.stop();
#ifdef Q_OS_LINUX
    if (timerFd >= 0) {
        itimerspec when{};
        const auto ms = interval.count();
        when.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
        if (::timerfd_settime(timerFd, 0, &when, nullptr) == 0) {
            armed = true;
            return;
        }
    }
#endif
    fallback.start(interval);
}

void PauseTimer::stop()
{
    active = false;
    fallback.stop();
    disarm();
}

void PauseTimer::disarm()
{
#ifdef Q_OS_LINUX
    // Once expired and read, the timerfd is disarmed already. Disarming
    // also drops an expiry not read yet.
    if (armed) {
        const itimerspec none{};
        ::timerfd_settime(timerFd, 0, &none, nullptr);
        armed = false;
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
