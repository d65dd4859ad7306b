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
} // namespace AllocationCounter
