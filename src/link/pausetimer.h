#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QSocketNotifier;

// A single-shot timer for the link's pauses. The event loop wakes its own
// timers on whole milliseconds, rounded up, which adds half a millisecond to
// every pause on average; on Linux this one is a timerfd the event loop
// watches, which wakes it within microseconds of the deadline. Elsewhere it
// is a precise QTimer. It never fires before its interval has passed. A pause
// of 0 goes through the event loop's zero timer.
class PauseTimer : public QObject
{
    Q_OBJECT
public:
    explicit PauseTimer(QObject *parent = nullptr);
    ~PauseTimer() override;

    // (Re)starts the timer: timeout() once the interval has passed from now.
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const { return active; }

signals:
    void timeout();

private:
    void disarm();
    void expire();

    bool active = false;
    // The timerfd holds a deadline (passed or not) that was not read yet.
    bool armed = false;
    int timerFd = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer fallback;
};
