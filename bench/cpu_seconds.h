// CPU time in seconds, user and system, of all this process's threads or of a waited-for child.
#pragma once
#include <sys/resource.h>

inline double rusage_seconds(const rusage &use)
{
    return (double)use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + (double)use.ru_stime.tv_sec +
           use.ru_stime.tv_usec / 1e6;
}

inline double cpu_seconds(void)
{
    rusage use;
    getrusage(RUSAGE_SELF, &use);
    return rusage_seconds(use);
}
