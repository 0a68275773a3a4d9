// The console at its 1000-line cap: the main window shown with its console,
// lines written as polling writes them (a request in white, its reply in
// green, one event-loop turn per exchange), timed per block of lines. A flat
// console costs the same per line in the last block as in the first.
//
//   cmake --build build --target bench_console && build/bench/bench_console [lines]
//
// Runs in a temporary folder (its log file goes there) with a settings store
// of its own.

#include "controls/theme.h"
#include "mainwindow/mainwindow.h"
#include "session/devicesession.h"
#include "settings/appsettings.h"
#include "station/station.h"
#include "isolatedsettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The logs folder is made before main() too: work in the store's folder.
    isolateSettings(argv, true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(appFont);
    const int lines = argc > 1 ? std::max(20000, std::atoi(argv[1])) : 100000;
    const int block = lines / 10;
    debugMode = true;

    int result = 0;
    {
        Station station(&appSettings);
        MainWindow window(&station);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        DeviceSession *session = station.session();
        auto *console = window.findChild<QPlainTextEdit *>(QStringLiteral("comPortConsole"));
        if (!session || !console)
            return 1;

        std::printf("%d lines, blocks of %d\n%8s %12s %10s\n", lines, block, "lines", "us per line", "RSS MB");
        std::vector<double> perLine;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < lines; i += 2) {
            session->writeToConsole(QStringLiteral("-> J0100\r"), Qt::white);
            session->writeToConsole(QStringLiteral("<- K0100 %1\r").arg(i & 0xFFFF, 4, 16, QLatin1Char('0')),
                                    Qt::green);
            QCoreApplication::processEvents();
            if ((i + 2) % block == 0) {
                perLine.push_back(clock.nsecsElapsed() / 1e3 / block);
                std::printf("%8d %12.2f %10.1f\n", i + 2, perLine.back(), residentKb() / 1024.0);
                clock.start();
            }
        }
        QCoreApplication::processEvents();
        const int blocks = console->document()->blockCount();
        std::printf("console holds %d lines; last block / first block: %.2fx\n", blocks,
                    perLine.back() / perLine.front());
        std::printf("result first_us=%.3f last_us=%.3f blocks=%d\n", perLine.front(), perLine.back(), blocks);
        result = blocks == 1000 ? 0 : 1;
    }
    const QString dir = QDir::currentPath();
    if (dir.startsWith(QLatin1String("/tmp/lumatic-bench.")))
        QDir(dir).removeRecursively();
    return result;
}
