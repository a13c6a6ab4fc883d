#pragma once

#include <cstdint>

/** Catches heap allocations and mutex locks made by the current thread while a
    RealtimeScope is alive. It replaces malloc and pthread_mutex_lock for the whole test
    process (so it also sees what a loaded plug-in module does). Unavailable in sanitizer
    builds, whose runtimes own those functions. */
namespace qrvtest
{
bool realtimeChecksAvailable();

struct RealtimeViolations
{
    std::int64_t allocations = 0;
    std::int64_t locks = 0;
};

class RealtimeScope
{
public:
    /** printBacktraces: write a stack trace of each violation to stderr. */
    explicit RealtimeScope (bool printBacktraces = false);
    ~RealtimeScope();
    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;

    RealtimeViolations violations() const;

private:
    RealtimeViolations start;
};
} // namespace qrvtest
