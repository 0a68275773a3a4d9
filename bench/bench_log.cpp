// The console log: the cost of one line written by consoleLogger::writeToLog
// (time stamp, encoding, write and flush) against the floor, the same line
// already formatted, written and flushed with a bare QFile.
//
//   cmake --build build --target bench_log && (cd "$(mktemp -d)" && /path/to/build/bench/bench_log [lines])
//
// The log goes to logs/ of the working directory: run it in a scratch folder.

#include "log/consolelogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Median of rounds runs, in nanoseconds per line.
template<typename Work>
double medianNsPerLine(int lines, Work work)
{
    std::vector<double> runs;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lines; ++i)
            work(i);
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / lines);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    if (QDir(logsDirPath).exists() && !QDir(logsDirPath).isEmpty()) {
        std::fprintf(stderr, "bench_log: %s is not empty; run in a scratch folder\n", qPrintable(logsDirPath));
        return 1;
    }

    const QString text = QStringLiteral("<- K0A1B 03E8");
    consoleLogger logger(QStringLiteral("bench.log"));
    if (!logger.isOpen()) {
        std::fprintf(stderr, "bench_log: cannot open the log in %s\n", qPrintable(logsDirPath));
        return 1;
    }
    const double loggerNs = medianNsPerLine(lines, [&](int) { logger.writeToLog(text); });

    QFile bare(logsDirPath + QStringLiteral("bare.log"));
    if (!bare.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    const QByteArray line = consoleLogger::formatLine(QDateTime::currentDateTime(), text).toLocal8Bit();
    const double bareNs = medianNsPerLine(lines, [&](int) {
        bare.write(line);
        bare.flush();
    });

    std::printf("log line, writeToLog:            %8.0f ns\n", loggerNs);
    std::printf("floor, bare QFile write + flush: %8.0f ns\n", bareNs);
    std::printf("ratio:                           %8.2fx\n", loggerNs / bareNs);
    QDir(logsDirPath).removeRecursively();
    return 0;
}
