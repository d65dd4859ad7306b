/*
 * Replaces the program's global allocation functions so that tests can count a thread's
 * allocations or make a chosen one fail. The throwing and nothrow forms of operator new end in two
 * helpers, which take memory from malloc or posix_memalign. Where malloc is replaced too, counting
 * happens there, otherwise in the helpers, so a request is counted once. Counts are per thread and
 * advance only while a Scope is open, whereas the failure countdowns are shared by all threads.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// Under AddressSanitizer the sanitizer owns malloc, so only operator new is counted there.
#if defined(__SANITIZE_ADDRESS__)
#define CHARREL_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHARREL_COUNT_MALLOC 0
#endif
#endif

#if !defined(CHARREL_COUNT_MALLOC)
#if defined(__GLIBC__) || defined(__linux__)
#define CHARREL_COUNT_MALLOC 1
#else
#define CHARREL_COUNT_MALLOC 0
#endif
#endif

namespace
{
// Per thread: how many scopes are open, and the running allocation count. Plain integers with
// static TLS, so touching them never allocates.
thread_local int openScopes = 0;
// Never reset, so nested scopes can each subtract their own starting value.
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (openScopes > 0)
        ++allocations;
}

// Process-wide countdowns of FailingAllocation: 0 is disarmed.
std::atomic<long> newCountdown{ 0 }, mallocCountdown{ 0 };
// Only a malloc of exactly this size takes part in the malloc countdown.
std::atomic<unsigned long> failingMallocSize{ 0 };
std::atomic<bool> failureFired{ false };

// True when this allocation is the one to fail (counting down an armed countdown).
inline bool countDown (std::atomic<long>& countdown) noexcept
{
    // Leaves a disarmed countdown at 0 instead of letting every allocation push it further down.
    if (countdown.load (std::memory_order_relaxed) <= 0)
        return false;

    // fetch_sub returns the value before subtracting, so just one thread sees the 1. Armed with 3,
    // successive calls see 3, 2 and 1, and the third fails. Racing threads may push it below zero,
    // which counts as disarmed.
    if (countdown.fetch_sub (1) != 1)
        return false;

    failureFired = true;
    return true;
}

inline bool mallocShouldFail (size_t size) noexcept
{
    // The size is tested first, so requests of other sizes do not use up the countdown.
    return size == failingMallocSize.load (std::memory_order_relaxed) && countDown (mallocCountdown);
}
} // namespace

namespace AllocationCounter
{
Scope::Scope() noexcept : start (allocations) { ++openScopes; }
Scope::~Scope() noexcept { --openScopes; }
// Reads the calling thread's counter, so the result has meaning only on the thread that opened the
// scope.
long Scope::count() const noexcept { return allocations - start; }
bool countsMalloc() noexcept { return CHARREL_COUNT_MALLOC != 0; }

FailingAllocation::FailingAllocation (long newCount, long mallocCount, unsigned long size) noexcept
{
    // The flag and the size are set before the countdowns, because another thread may allocate as
    // soon as one is armed.
    failureFired = false;
    failingMallocSize = size;
    mallocCountdown = mallocCount;
    newCountdown = newCount;
}

FailingAllocation::~FailingAllocation() noexcept
{
    // Disarms whatever has not fired, so a later test cannot inherit the failure.
    newCountdown = 0;
    mallocCountdown = 0;
}

bool FailingAllocation::fired() const noexcept { return failureFired; }
} // namespace AllocationCounter

#if CHARREL_COUNT_MALLOC
// The C library's own entry points. Calling malloc from inside the replacement would recurse
// without end.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return mallocShouldFail (size) ? nullptr : __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, size_t size)
    {
        noteAllocation();
        return __libc_realloc (block, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        void* block = __libc_memalign (alignment, size);

        // posix_memalign reports failure by its return value, and *result is left untouched.
        if (block == nullptr)
            return 12; // ENOMEM

        *result = block;
        return 0;
    }

    void free (void* block) { __libc_free (block); }
}

// Empty because the helpers reach the replaced malloc or posix_memalign, which already count;
// noting here would count each new twice.
#define CHARREL_NOTE_NEW()
#else
#define CHARREL_NOTE_NEW() noteAllocation()
#endif

namespace
{
void* allocate (std::size_t size)
{
    CHARREL_NOTE_NEW();

    // Only this helper takes part in the new countdown; over-aligned requests do not.
    if (countDown (newCountdown))
        throw std::bad_alloc();

    // operator new must return a non-null pointer even for size 0, where malloc may return null,
    // so one byte is requested.
    void* block = std::malloc (size == 0 ? 1 : size);

    if (block == nullptr)
        throw std::bad_alloc();

    return block;
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    CHARREL_NOTE_NEW();
    // posix_memalign rejects alignments smaller than a pointer, so 4 is raised to 8 on a 64-bit
    // platform.
    const auto align = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
    void* block = nullptr;

    if (posix_memalign (&block, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();

    return block;
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so a failure, an injected
    // one included, becomes null.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// Every form of new gets its block from malloc or posix_memalign, and free releases both, so all
// forms of delete can share it.
void operator delete (void* block) noexcept { std::free (block); }
void operator delete[] (void* block) noexcept { std::free (block); }
void operator delete (void* block, std::size_t) noexcept { std::free (block); }
void operator delete[] (void* block, std::size_t) noexcept { std::free (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept { std::free (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept { std::free (block); }
void operator delete (void* block, std::align_val_t) noexcept { std::free (block); }
void operator delete[] (void* block, std::align_val_t) noexcept { std::free (block); }
void operator delete (void* block, std::size_t, std::align_val_t) noexcept { std::free (block); }
void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept { std::free (block); }
