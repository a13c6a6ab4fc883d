/*
 * Counts and records allocations, frees, locks, waits and file I/O made on any thread that has a
 * RealtimeScope open. It does this by defining libc's own function names (malloc,
 * pthread_mutex_lock, read and the rest), so calls in the process pass through note() first.
 * Allocation calls then go to glibc's __libc_* entry points; the others go to the next definition,
 * found with dlsym(RTLD_NEXT) by a static object before main. Sanitized builds leave out every
 * interceptor, and realtimeChecksAvailable then reports false. Each noted call keeps a backtrace
 * in a shared fixed array, and the lower half turns those addresses into demangled function and
 * module names by reading ELF symbol tables, so tests can describe a call and find where it came
 * from.
 */
#include "AllocationGuard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fstream>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// When this is defined, none of the interceptors below are compiled, and the sanitizer runtime
// keeps its own definitions of these functions.
#define QRV_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QRV_TEST_SANITIZED 1
#endif

namespace qrvtest
{
namespace
{
// Totals for the whole process. A scope snapshots them when it opens and reports the difference,
// so it also sees calls from other threads whose scopes are open at the same time.
std::atomic<std::int64_t> allocationCount{ 0 };
std::atomic<std::int64_t> lockCount{ 0 };
std::atomic<std::int64_t> freeCount{ 0 };
std::atomic<std::int64_t> waitCount{ 0 };
std::atomic<std::int64_t> ioCount{ 0 };

// Shared by all threads. Each slot is claimed with fetch_add on recordCount, so two threads never
// write the same slot.
RecordedCall records[RealtimeScope::maxRecordedCalls];
std::atomic<int> recordCount{ 0 }; // total noted; records beyond the array are counted only

// Per-thread nesting depth of open scopes. A call is counted only while this thread's depth is
// above zero.
thread_local int activeDepth = 0;
thread_local bool printTraces = false;

// Each counter is loaded on its own, so the snapshot is not taken at one instant across all five
// counters.
RealtimeViolations currentCounts()
{
    return { allocationCount.load(), lockCount.load(), freeCount.load(), waitCount.load(), ioCount.load() };
}
} // namespace
} // namespace qrvtest

#ifndef QRV_TEST_SANITIZED
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern "C"
{
    // glibc's internal allocator entry points. Calling them directly means the allocation
    // interceptors need no dlsym lookup, which could itself allocate.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);
}

namespace qrvtest
{
namespace
{
// Set while note() runs. backtrace and the trace printing can call intercepted functions, and this
// flag makes those inner calls pass through uncounted instead of recursing.
thread_local bool inInterceptor = false;

// Uses the raw system call so the intercepted write is not entered; the result is ignored.
void writeRaw (const char* text) { (void) ! syscall (SYS_write, 2, text, std::strlen (text)); }

void note (std::atomic<std::int64_t>& counter, const char* what)
{
    if (activeDepth <= 0 || inInterceptor)
        return;

    inInterceptor = true;
    counter.fetch_add (1, std::memory_order_relaxed);

    // A slot number is taken even when the array is full, so recordCount keeps the true total
    // while only the first maxRecordedCalls calls keep a backtrace.
    const int slot = recordCount.fetch_add (1);
    if (slot < RealtimeScope::maxRecordedCalls)
    {
        auto& r = records[slot];
        r.what = what;
        r.numFrames = backtrace (r.frames, RecordedCall::maxFrames);

        // The thread-local flag is set by the scope opened on this thread.
        if (printTraces)
        {
            writeRaw ("\n[realtime] ");
            writeRaw (what);
            writeRaw (" on the audio thread:\n");
            backtrace_symbols_fd (r.frames, r.numFrames, 2);
        }
    }
    inInterceptor = false;
}

// The next definitions of the intercepted functions (libc's). Zero until resolved: before
// main, or on first use if a static constructor locks before then.
struct RealFunctions
{
    int (*mutexLock) (pthread_mutex_t*);
    int (*mutexTryLock) (pthread_mutex_t*);
    int (*mutexTimedLock) (pthread_mutex_t*, const timespec*);
    int (*rdLock) (pthread_rwlock_t*);
    int (*wrLock) (pthread_rwlock_t*);
    int (*tryRdLock) (pthread_rwlock_t*);
    int (*tryWrLock) (pthread_rwlock_t*);
    int (*spinLock) (pthread_spinlock_t*);
    int (*spinTryLock) (pthread_spinlock_t*);
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*);
    int (*condTimedWait) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
    int (*semWait) (sem_t*);
    int (*semTimedWait) (sem_t*, const timespec*);
    int (*sleepNanos) (const timespec*, timespec*);
    int (*clockSleep) (clockid_t, int, const timespec*, timespec*);
    int (*sleepMicros) (useconds_t);
    ssize_t (*readFn) (int, void*, size_t);
    ssize_t (*writeFn) (int, const void*, size_t);
    int (*closeFn) (int);
};

// Stays all null until resolveAll runs. real() resolves on first use if a static constructor locks
// before EarlySetup has run.
RealFunctions realFunctions{};
// Release here and acquire in real() ensure that a thread that sees true also sees every pointer
// stored.
std::atomic<bool> resolved{ false };

template <typename Fn>
void resolve (Fn& fn, const char* name, const char* version = nullptr)
{
    // A versioned lookup is tried only when a version is given. Without one, or when it finds
    // nothing, the default symbol from dlsym is used.
    void* symbol = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
    if (symbol == nullptr)
        symbol = dlsym (RTLD_NEXT, name);
    fn = reinterpret_cast<Fn> (symbol);
}

void resolveAll()
{
    auto& r = realFunctions;
    resolve (r.mutexLock, "pthread_mutex_lock");
    resolve (r.mutexTryLock, "pthread_mutex_trylock");
    resolve (r.mutexTimedLock, "pthread_mutex_timedlock");
    resolve (r.rdLock, "pthread_rwlock_rdlock");
    resolve (r.wrLock, "pthread_rwlock_wrlock");
    resolve (r.tryRdLock, "pthread_rwlock_tryrdlock");
    resolve (r.tryWrLock, "pthread_rwlock_trywrlock");
    resolve (r.spinLock, "pthread_spin_lock");
    resolve (r.spinTryLock, "pthread_spin_trylock");
    // The condition functions exist in two versions; the current one is GLIBC_2.3.2.
    resolve (r.condWait, "pthread_cond_wait", "GLIBC_2.3.2");
    resolve (r.condTimedWait, "pthread_cond_timedwait", "GLIBC_2.3.2");
    resolve (r.semWait, "sem_wait");
    resolve (r.semTimedWait, "sem_timedwait");
    resolve (r.sleepNanos, "nanosleep");
    resolve (r.clockSleep, "clock_nanosleep");
    resolve (r.sleepMicros, "usleep");
    resolve (r.readFn, "read");
    resolve (r.writeFn, "write");
    resolve (r.closeFn, "close");
    resolved.store (true, std::memory_order_release);
}

const RealFunctions& real()
{
    if (! resolved.load (std::memory_order_acquire))
        resolveAll();
    return realFunctions;
}

struct EarlySetup
{
    // Runs during static initialisation of this file. Its order against other files' static
    // constructors is unspecified, which is why real() can also resolve lazily.
    EarlySetup()
    {
        resolveAll();
        // glibc loads its unwinder on the first backtrace; do that now, not on the audio thread.
        void* frames[4];
        (void) backtrace (frames, 4);
    }
} earlySetup;
} // namespace
} // namespace qrvtest

using qrvtest::note;
using qrvtest::real;

extern "C"
{
    // Allocation ------------------------------------------------------------------------------
    void* malloc (size_t n)
    {
        // The call is noted before it is forwarded, so it counts even when the allocation fails.
        note (qrvtest::allocationCount, "malloc");
        return __libc_malloc (n);
    }
    void* calloc (size_t a, size_t b)
    {
        note (qrvtest::allocationCount, "calloc");
        return __libc_calloc (a, b);
    }
    void* realloc (void* p, size_t n)
    {
        note (qrvtest::allocationCount, "realloc");
        return __libc_realloc (p, n);
    }
    void* reallocarray (void* p, size_t count, size_t size)
    {
        note (qrvtest::allocationCount, "reallocarray");
        size_t bytes = 0;
        // The multiply is checked here before forwarding to realloc. For example, count 2^63 and
        // size 4 overflow, so the call returns nullptr with errno ENOMEM and realloc is never
        // reached; the call has still been counted.
        if (__builtin_mul_overflow (count, size, &bytes))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return __libc_realloc (p, bytes);
    }
    void* memalign (size_t alignment, size_t n)
    {
        note (qrvtest::allocationCount, "memalign");
        return __libc_memalign (alignment, n);
    }
    void* aligned_alloc (size_t alignment, size_t n)
    {
        note (qrvtest::allocationCount, "aligned_alloc");
        return __libc_memalign (alignment, n);
    }
    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        note (qrvtest::allocationCount, "posix_memalign");
        // Rejects an alignment that is not a power of two or is smaller than a pointer. On 64-bit,
        // 4 and 24 fail and 32 passes. The error is returned rather than set in errno, and *out is
        // left untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, n);
        // A null result for a zero-byte request is a success, and *out becomes null.
        if (p == nullptr && n != 0)
            return ENOMEM;
        *out = p;
        return 0;
    }
    void* valloc (size_t n)
    {
        note (qrvtest::allocationCount, "valloc");
        return __libc_valloc (n);
    }
    void* pvalloc (size_t n)
    {
        note (qrvtest::allocationCount, "pvalloc");
        return __libc_pvalloc (n);
    }
    void free (void* p)
    {
        // free(nullptr) is forwarded but not counted.
        if (p != nullptr)
            note (qrvtest::freeCount, "free");
        __libc_free (p);
    }

    // Locks -----------------------------------------------------------------------------------
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        note (qrvtest::lockCount, "pthread_mutex_lock");
        // real() resolves the pointers first if the static setup has not run yet.
        return real().mutexLock (m);
    }
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        note (qrvtest::lockCount, "pthread_mutex_trylock");
        return real().mutexTryLock (m);
    }
    int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)
    {
        note (qrvtest::lockCount, "pthread_mutex_timedlock");
        return real().mutexTimedLock (m, t);
    }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        note (qrvtest::lockCount, "pthread_rwlock_rdlock");
        return real().rdLock (l);
    }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        note (qrvtest::lockCount, "pthread_rwlock_wrlock");
        return real().wrLock (l);
    }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
    {
        note (qrvtest::lockCount, "pthread_rwlock_tryrdlock");
        return real().tryRdLock (l);
    }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
    {
        note (qrvtest::lockCount, "pthread_rwlock_trywrlock");
        return real().tryWrLock (l);
    }
    int pthread_spin_lock (pthread_spinlock_t* l)
    {
        note (qrvtest::lockCount, "pthread_spin_lock");
        return real().spinLock (l);
    }
    int pthread_spin_trylock (pthread_spinlock_t* l)
    {
        note (qrvtest::lockCount, "pthread_spin_trylock");
        return real().spinTryLock (l);
    }

    // Waits -----------------------------------------------------------------------------------
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        note (qrvtest::waitCount, "pthread_cond_wait");
        return real().condWait (c, m);
    }
    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
    {
        note (qrvtest::waitCount, "pthread_cond_timedwait");
        return real().condTimedWait (c, m, t);
    }
    int sem_wait (sem_t* s)
    {
        note (qrvtest::waitCount, "sem_wait");
        return real().semWait (s);
    }
    int sem_timedwait (sem_t* s, const timespec* t)
    {
        note (qrvtest::waitCount, "sem_timedwait");
        return real().semTimedWait (s, t);
    }
    int nanosleep (const timespec* t, timespec* rest)
    {
        note (qrvtest::waitCount, "nanosleep");
        return real().sleepNanos (t, rest);
    }
    int clock_nanosleep (clockid_t clock, int flags, const timespec* t, timespec* rest)
    {
        note (qrvtest::waitCount, "clock_nanosleep");
        return real().clockSleep (clock, flags, t, rest);
    }
    int usleep (useconds_t micros)
    {
        note (qrvtest::waitCount, "usleep");
        return real().sleepMicros (micros);
    }

    // File I/O --------------------------------------------------------------------------------
    ssize_t read (int fd, void* data, size_t n)
    {
        note (qrvtest::ioCount, "read");
        return real().readFn (fd, data, n);
    }
    ssize_t write (int fd, const void* data, size_t n)
    {
        note (qrvtest::ioCount, "write");
        return real().writeFn (fd, data, n);
    }
    int close (int fd)
    {
        note (qrvtest::ioCount, "close");
        return real().closeFn (fd);
    }
}
#endif

// Undefined behaviour fails the test run, also when UBSAN_OPTIONS is not set (sanitizer builds
// compile the checks as recoverable so that third-party suppressions work).
extern "C" const char* __ubsan_default_options();
// The sanitizer runtime takes its defaults from this function. halt_on_error stops the run at the
// first report, and print_stacktrace adds the stack to it.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace qrvtest
{
bool realtimeChecksAvailable()
{
#ifdef QRV_TEST_SANITIZED
    // Without the interceptors, a scope's counts never change, so tests must not read zero counts
    // as a pass.
    return false;
#else
    return true;
#endif
}

// Opening the outermost scope on this thread restarts the shared record list at slot 0.
// firstRecord marks where this scope's records begin, and start holds the counter snapshot.
RealtimeScope::RealtimeScope (bool printBacktraces)
    : printTraces (printBacktraces)
{
    if (activeDepth == 0)
        recordCount.store (0);
    firstRecord = recordCount.load();
    start = currentCounts();
    qrvtest::printTraces = printBacktraces;
    ++activeDepth;
}

RealtimeScope::~RealtimeScope() { end(); }

// Does nothing after the first call, so ending a scope early freezes its results and the
// destructor changes nothing. stop and endRecord keep later calls out of violations() and
// recordedCalls().
void RealtimeScope::end()
{
    if (! watching)
        return;

    --activeDepth;
    watching = false;
    stop = currentCounts();
    endRecord = std::min (recordCount.load(), maxRecordedCalls);
    qrvtest::printTraces = false;

    // This runs after the depth has dropped, so for an outermost scope the allocations made while
    // printing are not counted.
    if (printTraces)
        for (const auto& call : recordedCalls())
            std::fprintf (stderr, "\n[realtime] %s\n", describeCall (call).c_str());
}

RealtimeViolations RealtimeScope::violations() const
{
    // Gives live counts while watching and the frozen end counts afterwards.
    const auto now = watching ? currentCounts() : stop;
    return { now.allocations - start.allocations, now.locks - start.locks, now.frees - start.frees,
             now.waits - start.waits, now.io - start.io };
}

std::vector<RecordedCall> RealtimeScope::recordedCalls() const
{
    const int last = watching ? std::min (recordCount.load(), maxRecordedCalls) : endRecord;
    // Clamping firstRecord keeps the range valid when this scope began after the array was full.
    // For example, firstRecord 300 with 256 slots gives an empty list.
    return { records + std::min (firstRecord, last), records + last };
}

//==============================================================================================
namespace
{
/** The function symbols of one ELF file, from .symtab (all symbols) and .dynsym. */
class SymbolTable
{
public:
    explicit SymbolTable (const std::string& path)
    {
        // Reads the whole file. A file that is not 64-bit ELF, or whose section headers run past
        // its end, leaves the table empty, and lookUp then returns empty.
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0)
            return;

        Elf64_Ehdr header;
        std::memcpy (&header, bytes.data(), sizeof header);
        if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shoff == 0
            || header.e_shoff + (std::uint64_t) header.e_shnum * sizeof (Elf64_Shdr) > bytes.size())
            return;

        std::vector<Elf64_Shdr> sections (header.e_shnum);
        std::memcpy (sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof (Elf64_Shdr));

        for (const auto& section : sections)
        {
            // sh_link names the symbol section's string table; it is checked to be in range before
            // it is indexed.
            if ((section.sh_type != SHT_SYMTAB && section.sh_type != SHT_DYNSYM) || section.sh_link >= sections.size())
                continue;
            const auto& strings = sections[section.sh_link];
            if (section.sh_offset + section.sh_size > bytes.size()
                || strings.sh_offset + strings.sh_size > bytes.size())
                continue;

            for (std::uint64_t offset = 0; offset + sizeof (Elf64_Sym) <= section.sh_size; offset += sizeof (Elf64_Sym))
            {
                Elf64_Sym symbol;
                // Each symbol is copied out with memcpy, so the byte buffer is never read through
                // a misaligned Elf64_Sym pointer.
                std::memcpy (&symbol, bytes.data() + section.sh_offset + offset, sizeof symbol);
                if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_value == 0
                    || symbol.st_name >= strings.sh_size)
                    continue;
                const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
                // A size of 0 becomes 1, so such a symbol still matches its own start address.
                // emplace keeps the first entry when .symtab and .dynsym list the same address.
                functions.emplace (symbol.st_value, Function{ std::max<std::uint64_t> (symbol.st_size, 1), name });
            }
        }
    }

    /** Name of the function containing the (file-relative) address, or empty. */
    std::string lookUp (std::uint64_t address) const
    {
        // upper_bound finds the first function starting after the address, and the step back gives
        // the last start at or before it. With a function at 0x1000 of size 0x40, 0x1030 finds it
        // and 0x1040 returns empty.
        auto it = functions.upper_bound (address);
        if (it == functions.begin())
            return {};
        --it;
        if (address >= it->first + it->second.size)
            return {};
        return it->second.name;
    }

private:
    struct Function
    {
        std::uint64_t size;
        std::string name;
    };
    std::map<std::uint64_t, Function> functions;
};

std::string demangle (const std::string& name)
{
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence std::free. A failed demangle, as for C names,
    // returns the name unchanged.
    std::unique_ptr<char, void (*) (void*)> readable (abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status),
                                                      std::free);
    return status == 0 && readable != nullptr ? std::string (readable.get()) : name;
}

struct Symbol
{
    std::string name, module;
};

/** Names the function at a code address. Modules may be unloaded and loaded again at another
    address, so the cache is keyed by module file and offset, never by the address itself. */
const Symbol& symbolAt (const void* address)
{
    // Shared by all threads and guarded by the mutex. The returned references into cache stay
    // valid because std::map nodes never move.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<SymbolTable>> tables;
    static std::map<std::pair<std::string, std::uintptr_t>, Symbol> cache;
    static const Symbol unknown;

    Dl_info info{};
    link_map* module = nullptr;
    // RTLD_DL_LINKMAP fills in the module's link_map, whose l_addr is the load bias subtracted
    // below.
    if (dladdr1 (address, &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) == 0 || module == nullptr)
        return unknown;

    std::string path = module->l_name != nullptr ? module->l_name : "";
    // The main executable's l_name is empty. readlink does not add a terminator, so only n bytes
    // are used.
    if (path.empty())
    {
        char self[4096]{};
        const auto n = readlink ("/proc/self/exe", self, sizeof (self) - 1);
        path = n > 0 ? std::string (self, (size_t) n) : std::string ("/proc/self/exe");
    }
    // Return addresses point after the call; look up the call instruction itself.
    const auto relative = reinterpret_cast<std::uintptr_t> (address) - 1 - module->l_addr;

    const std::lock_guard<std::mutex> lock (mutex);
    auto it = cache.find ({ path, relative });
    if (it != cache.end())
        return it->second;

    // Each file is parsed once, the first time one of its addresses is looked up.
    auto& table = tables[path];
    if (table == nullptr)
        table = std::make_unique<SymbolTable> (path);

    auto name = table->lookUp (relative);
    // When the ELF tables give nothing, the nearest dynamic symbol that dladdr found is used.
    if (name.empty() && info.dli_sname != nullptr)
        name = info.dli_sname;
    // The module is the file name after the last slash. With no slash, npos + 1 wraps to 0 and the
    // whole path is kept.
    return cache
        .emplace (std::make_pair (path, relative), Symbol{ demangle (name), path.substr (path.find_last_of ('/') + 1) })
        .first->second;
}

std::string functionName (const void* address, std::string* moduleOut)
{
    const auto& symbol = symbolAt (address);
    if (moduleOut != nullptr)
        *moduleOut = symbol.module;
    return symbol.name;
}
} // namespace

std::string describeAddress (const void* address)
{
    std::string module;
    auto name = functionName (address, &module);
    std::ostringstream out;
    // Unknown parts show as "?".
    out << (name.empty() ? "?" : name) << " [" << (module.empty() ? "?" : module) << "]";
    return out.str();
}

std::string describeCall (const RecordedCall& call)
{
    std::ostringstream out;
    out << call.what << " on the audio thread:";
    for (int i = 0; i < call.numFrames; ++i)
        out << "\n    #" << i << " " << describeAddress (call.frames[i]);
    return out.str();
}

bool callPassesThroughModule (const RecordedCall& call, std::string_view moduleFileName)
{
    for (int i = 0; i < call.numFrames; ++i)
    {
        std::string module;
        (void) functionName (call.frames[i], &module);
        // Compares the whole file name, so "libx.so" does not match "libx.so.1".
        if (module == moduleFileName)
            return true;
    }
    return false;
}

std::string callSite (const RecordedCall& call)
{
    for (int i = 0; i < call.numFrames; ++i)
    {
        std::string module;
        const auto name = functionName (call.frames[i], &module);
        // rfind at position 0 is a starts-with test. Frames in the C and C++ runtimes are skipped,
        // along with the guard's own frames (qrvtest:: functions and the intercepted function
        // itself, such as malloc). The first frame left is the caller in the code under test, or
        // "?" if none is left.
        const bool runtime = module.rfind ("libc.so", 0) == 0 || module.rfind ("libstdc++", 0) == 0
                             || module.rfind ("libgcc_s", 0) == 0 || module.rfind ("libm.so", 0) == 0;
        const bool guard = name.rfind ("qrvtest::", 0) == 0 || name == call.what;
        if (! runtime && ! guard)
            return describeAddress (call.frames[i]);
    }
    return "?";
}

bool callPassesThrough (const RecordedCall& call, std::string_view name)
{
    // A substring match on the demangled name, so a short name matches every function whose name
    // contains it.
    for (int i = 0; i < call.numFrames; ++i)
        if (functionName (call.frames[i], nullptr).find (name) != std::string::npos)
            return true;
    return false;
}
} // namespace qrvtest
