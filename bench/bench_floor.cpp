// The floors the program is measured against: what bare Qt does with no
// program around it. Started by scripts/bench (bench/bench.py); each mode
// prints one line of name=value pairs.
//
//   bench_floor pingpong PORT SECONDS [PAUSE_MS [qt|fd]]
//       Read requests to the board on PORT, the next written as soon as the
//       reply is in (or PAUSE_MS after it arrived, with a precise Qt timer,
//       or "fd": the same deadline timer as the program's link). Prints the
//       exchanges and the CPU time they took, after a second of warm-up.
//   bench_floor window
//       An empty QMainWindow; prints the monotonic time of its first paint
//       and then stays until ended, for its memory to be read.
//
// Built apart from the program's libraries, so that the window's memory is
// Qt's alone.

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSerialPort>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class FirstPaintWindow : public QMainWindow
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMainWindow::paintEvent(event);
        if (painted)
            return;
        painted = true;
        std::printf("first_paint_ns=%lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
    }

private:
    bool painted = false;
};

// The registers of the largest sample model, walked in order.
const char *const codes[] = {"0100", "0101", "0102", "0200", "0201", "0202", "0300", "0301",
                             "0302", "0303", "0400", "0500", "0501", "0502", "0503", "0504",
                             "0600", "0601", "0700", "0701", "0800", "0A1A"};

int pingPong(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "bench_floor pingpong PORT SECONDS [PAUSE_MS [qt|fd]]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString portName = QString::fromLocal8Bit(argv[2]);
    const double seconds = std::atof(argv[3]);
    const int pauseMs = argc > 4 ? std::atoi(argv[4]) : 0;
    const bool fdTimer = argc > 5 && std::strcmp(argv[5], "fd") == 0;

    QSerialPort port(portName);
    if (!port.open(QIODevice::ReadWrite) || !port.setBaudRate(115200)) {
        std::fprintf(stderr, "bench_floor: %s: %s\n", argv[2], qPrintable(port.errorString()));
        return 1;
    }
    port.clear(QSerialPort::Input);

    std::size_t next = 0;
    const auto send = [&] {
        port.write(QByteArray("J") + codes[next++ % (sizeof codes / sizeof *codes)] + '\r');
    };

    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pause, &QTimer::timeout, &app, send);
#ifdef Q_OS_LINUX
    const int timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    QSocketNotifier fdNotifier(timerFd, QSocketNotifier::Read);
    QObject::connect(&fdNotifier, &QSocketNotifier::activated, &app, [&] {
        quint64 expirations = 0;
        if (::read(timerFd, &expirations, sizeof expirations) == sizeof expirations)
            send();
    });
#endif

    qint64 exchanges = -1; // counting starts after the warm-up
    double cpuAtStart = 0;
    QElapsedTimer clock;
    const qint64 warmUpNs = 1000000000;
    QElapsedTimer run;
    run.start();
    QByteArray buffer;
    QObject::connect(&port, &QSerialPort::readyRead, &app, [&] {
        const qint64 arrival = monotonicNs();
        buffer += port.readAll();
        if (!buffer.contains('\r'))
            return;
        buffer.clear();
        if (exchanges < 0 && run.nsecsElapsed() >= warmUpNs) {
            exchanges = 0;
            cpuAtStart = cpuSeconds();
            clock.start();
        } else if (exchanges >= 0) {
            ++exchanges;
            if (clock.nsecsElapsed() >= qint64(seconds * 1e9)) {
                app.quit();
                return;
            }
        }
        if (pauseMs <= 0) {
            send();
        } else if (fdTimer) {
#ifdef Q_OS_LINUX
            itimerspec when{};
            const qint64 due = arrival + qint64(pauseMs) * 1000000;
            when.it_value.tv_sec = due / 1000000000;
            when.it_value.tv_nsec = due % 1000000000;
            ::timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
#endif
        } else {
            pause.start(pauseMs);
        }
    });
    send();
    app.exec();
    const double cpu = cpuSeconds() - cpuAtStart;
    std::printf("exchanges=%lld seconds=%.6f cpu_seconds=%.6f\n", static_cast<long long>(exchanges),
                clock.nsecsElapsed() / 1e9, cpu);
    return 0;
}

int window(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaintWindow window;
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "pingpong") == 0)
        return pingPong(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "window") == 0)
        return window(argc, argv);
    std::fprintf(stderr, "bench_floor pingpong PORT SECONDS [PAUSE_MS [qt|fd]] | window\n");
    return 2;
}
