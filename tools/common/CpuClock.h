#pragma once

#include <ctime>
#include <fstream>
#include <string>

/** What the measuring tools need of the machine: the CPU time of the calling thread (so other
    processes disturb a measurement less than wall time does) and the CPU's model name. */
namespace cpuclock
{
inline double threadSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

/** The CPU time of the whole process, every thread. */
inline double processSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

inline std::string cpuModel()
{
    std::ifstream info ("/proc/cpuinfo");
    std::string line;
    while (std::getline (info, line))
        if (line.rfind ("model name", 0) == 0)
            if (auto colon = line.find (':'); colon != std::string::npos)
                return line.substr (line.find_first_not_of (' ', colon + 1));
    return "unknown";
}
} // namespace cpuclock
