#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The settings object is made before main(); a store of our own needs the
// environment set before the process starts, so a benchmark starts again
// with it. The folder is the benchmark's to remove (XDG_CONFIG_HOME). With
// workThere, it is the working folder too (for a log file, say).
inline void isolateSettings(char **argv, bool workThere = false)
{
    if (qEnvironmentVariableIsSet("LUMATIC_BENCH_ISOLATED"))
        return;
    char pattern[] = "/tmp/lumatic-bench.XXXXXX";
    const char *dir = ::mkdtemp(pattern);
    if (!dir || (workThere && ::chdir(dir) != 0)) {
        std::perror(pattern);
        std::exit(1);
    }
    ::setenv("XDG_CONFIG_HOME", dir, 1);
    ::setenv("LUMATIC_BENCH_ISOLATED", "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("execv");
    std::exit(1);
}
