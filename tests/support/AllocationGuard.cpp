#include "AllocationGuard.h"

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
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
std::atomic<std::int64_t> allocationCount { 0 };
std::atomic<std::int64_t> lockCount { 0 };
thread_local int activeDepth = 0;
thread_local bool printing = false;
thread_local bool printTraces = false;
} // namespace
} // namespace qrvtest

#ifndef QRV_TEST_SANITIZED
 #include <dlfcn.h>
 #include <execinfo.h>
 #include <pthread.h>
 #include <unistd.h>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace qrvtest
{
namespace
{
void noteViolation (std::atomic<std::int64_t>& counter, const char* what)
{
    if (activeDepth <= 0 || printing)
        return;
    counter.fetch_add (1, std::memory_order_relaxed);
    if (printTraces)
    {
        printing = true;
        void* frames[32];
        const int n = backtrace (frames, 32);
        (void) ! write (2, what, __builtin_strlen (what));
        backtrace_symbols_fd (frames, n, 2);
        printing = false;
    }
}

using LockFn = int (*) (pthread_mutex_t*);
LockFn realLock = nullptr;
LockFn realTryLock = nullptr;
} // namespace
} // namespace qrvtest

extern "C"
{
    void* malloc (size_t n)
    {
        qrvtest::noteViolation (qrvtest::allocationCount, "\n[realtime] malloc on the audio thread:\n");
        return __libc_malloc (n);
    }
    void* calloc (size_t a, size_t b)
    {
        qrvtest::noteViolation (qrvtest::allocationCount, "\n[realtime] calloc on the audio thread:\n");
        return __libc_calloc (a, b);
    }
    void* realloc (void* p, size_t n)
    {
        qrvtest::noteViolation (qrvtest::allocationCount, "\n[realtime] realloc on the audio thread:\n");
        return __libc_realloc (p, n);
    }
    void* memalign (size_t alignment, size_t n)
    {
        qrvtest::noteViolation (qrvtest::allocationCount, "\n[realtime] memalign on the audio thread:\n");
        return __libc_memalign (alignment, n);
    }
    void* aligned_alloc (size_t alignment, size_t n)
    {
        qrvtest::noteViolation (qrvtest::allocationCount, "\n[realtime] aligned_alloc on the audio thread:\n");
        return __libc_memalign (alignment, n);
    }
    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        qrvtest::noteViolation (qrvtest::allocationCount, "\n[realtime] posix_memalign on the audio thread:\n");
        *out = __libc_memalign (alignment, n);
        return *out != nullptr || n == 0 ? 0 : 12 /* ENOMEM */;
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        qrvtest::noteViolation (qrvtest::lockCount, "\n[realtime] pthread_mutex_lock on the audio thread:\n");
        if (qrvtest::realLock == nullptr)
            qrvtest::realLock = (qrvtest::LockFn) dlsym (RTLD_NEXT, "pthread_mutex_lock");
        return qrvtest::realLock (m);
    }
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        qrvtest::noteViolation (qrvtest::lockCount, "\n[realtime] pthread_mutex_trylock on the audio thread:\n");
        if (qrvtest::realTryLock == nullptr)
            qrvtest::realTryLock = (qrvtest::LockFn) dlsym (RTLD_NEXT, "pthread_mutex_trylock");
        return qrvtest::realTryLock (m);
    }
}
#endif

namespace qrvtest
{
bool realtimeChecksAvailable()
{
#ifdef QRV_TEST_SANITIZED
    return false;
#else
    return true;
#endif
}

RealtimeScope::RealtimeScope (bool printBacktraces)
{
    start.allocations = allocationCount.load();
    start.locks = lockCount.load();
    printTraces = printBacktraces;
    ++activeDepth;
}

RealtimeScope::~RealtimeScope()
{
    --activeDepth;
    printTraces = false;
}

RealtimeViolations RealtimeScope::violations() const
{
    return { allocationCount.load() - start.allocations, lockCount.load() - start.locks };
}
} // namespace qrvtest
