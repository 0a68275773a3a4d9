#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The settings object is made before main(); a store of our own needs the
// environment set before the process starts, so a benchmark starts again
// with it. The folder is the benchmark's to remove (XDG_CONFIG_HOME).
inline void isolateSettings(char **argv)
{
    if (qEnvironmentVariableIsSet("LUMATIC_BENCH_ISOLATED"))
        return;
    char pattern[] = "/tmp/lumatic-bench.XXXXXX";
    const char *dir = ::mkdtemp(pattern);
    if (!dir) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    ::setenv("XDG_CONFIG_HOME", dir, 1);
    ::setenv("LUMATIC_BENCH_ISOLATED", "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("execv");
    std::exit(1);
}
