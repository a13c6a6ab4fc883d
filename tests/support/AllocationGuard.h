#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** Catches heap calls, locks, waits and file I/O made by the current thread while a
    RealtimeScope is alive. It replaces the allocation functions (malloc, calloc, realloc,
    reallocarray, memalign, aligned_alloc, posix_memalign, valloc, pvalloc, free; operator new
    and delete reach them), the pthread mutex, rwlock and spin-lock functions, sem_wait,
    condition waits, sleeps, and read/write/open/close for the whole test process, so it also
    sees what a loaded plug-in module does. Unavailable in sanitizer builds, whose runtimes own
    those functions. */
namespace qrvtest
{
bool realtimeChecksAvailable();

struct RealtimeViolations
{
    std::int64_t allocations = 0; // malloc & co.
    std::int64_t locks = 0;       // mutex, rwlock and spin-lock acquisitions (try-locks included)
    std::int64_t frees = 0;       // free of a non-null pointer
    std::int64_t waits = 0;       // semaphore and condition waits, sleeps
    std::int64_t io = 0;          // read, write, open, close

    std::int64_t total() const noexcept { return allocations + locks + frees + waits + io; }
};

/** One intercepted call: its name and the return addresses of the stack that made it. */
struct RecordedCall
{
    static constexpr int maxFrames = 48;
    const char* what = "";
    int numFrames = 0;
    void* frames[maxFrames]{};
};

class RealtimeScope
{
public:
    /** printBacktraces: write a stack trace of each violation to stderr (raw addresses as it
        happens, then with function names when the scope ends). */
    explicit RealtimeScope (bool printBacktraces = false);
    ~RealtimeScope();
    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;

    /** Stops watching (the destructor does it too); what was caught stays readable. */
    void end();

    RealtimeViolations violations() const;

    /** The calls caught while the scope was watching, in order (at most maxRecordedCalls).
        Allocates: call it after end(). */
    std::vector<RecordedCall> recordedCalls() const;

    static constexpr int maxRecordedCalls = 512;

private:
    RealtimeViolations start, stop;
    int firstRecord = 0, endRecord = 0;
    bool watching = true;
    bool printTraces = false;
};

/** "function [module]" for a code address. Uses each module's full symbol table, so the
    private symbols of a plug-in module are named too. Allocates. */
std::string describeAddress (const void* address);

/** The call's name and one described frame per line. Allocates. */
std::string describeCall (const RecordedCall& call);

/** True when any frame of the call's stack lies in a function whose (demangled) name
    contains `functionName`. Allocates. */
bool callPassesThrough (const RecordedCall& call, std::string_view functionName);

/** True when any frame of the call's stack lies in the module (file name, e.g.
    "QRV-HMX07.so"). Allocates. */
bool callPassesThroughModule (const RecordedCall& call, std::string_view moduleFileName);

/** The first frame of the call's stack that is neither this guard nor the C or C++ runtime:
    the code that made the call. Allocates. */
std::string callSite (const RecordedCall& call);
} // namespace qrvtest
