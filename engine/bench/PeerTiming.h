// Timing helpers of the benchmarks that run a peer's command beside our side.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>
#include <sys/resource.h>

// Processor seconds (user and system) of RUSAGE_SELF or RUSAGE_CHILDREN.
inline double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
