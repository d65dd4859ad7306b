#pragma once

/** Counts heap allocations made on the current thread while a Scope is alive.

    The test program replaces the global operator new (and, outside sanitizer builds, malloc and
    its relatives), so allocations through JUCE's HeapBlock and std containers are both seen.

        AllocationCounter::Scope scope;
        processSomething();
        EXPECT_EQ (scope.count(), 0);
*/
namespace AllocationCounter
{
/** Counts from construction to destruction, on the thread that made it. Scopes may nest. */
class Scope
{
public:
    Scope() noexcept;
    ~Scope() noexcept;

    /** Allocations on this thread since this scope began. */
    long count() const noexcept;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    long start;
};

/** True when malloc, calloc and realloc are counted too (not only operator new). */
bool countsMalloc() noexcept;

/** Makes one allocation fail, on whichever thread it happens, while the object is alive: the nth
    operator new from now on throws std::bad_alloc, or the nth malloc of exactly `size` bytes
    returns null (only where countsMalloc()). One at a time. */
class FailingAllocation
{
public:
    static FailingAllocation nthNew (long n) noexcept { return FailingAllocation (n, 0, 0); }
    static FailingAllocation nthMallocOfSize (long n, unsigned long size) noexcept
    {
        return FailingAllocation (0, n, size);
    }

    ~FailingAllocation() noexcept;

    /** True once the allocation has failed. */
    bool fired() const noexcept;

    FailingAllocation (FailingAllocation&&) = delete;
    FailingAllocation& operator= (const FailingAllocation&) = delete;

private:
    FailingAllocation (long newCount, long mallocCount, unsigned long size) noexcept;
};
} // namespace AllocationCounter
