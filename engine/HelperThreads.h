#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** Threads that share out one piece of work, such as the steps of a calibration.

    Each helper runs at the normal time-sharing priority, whatever the scheduling of the thread
    that starts it (a host may prepare from its real-time audio thread, whose policy new threads
    would otherwise inherit). A task that throws is caught on its own thread and counts as not
    done, so that the caller can do it itself. The destructor joins every thread started, on
    every path out of the owner's scope, exceptions included.
*/
class HelperThreads
{
public:
    /** Room for up to maximumThreads helpers; may throw std::bad_alloc, before any thread runs. */
    explicit HelperThreads (int maximumThreads);

    /** Joins every helper still running. */
    ~HelperThreads();

    /** Starts task on a new helper thread and returns its number (0, 1, ...), or -1 when no thread
        could be had (the caller then does the task itself). Never throws. */
    int start (std::function<void()> task) noexcept;

    /** Waits for every helper started so far. */
    void joinAll() noexcept;

    /** True when helper `number` has joined and its task returned normally. */
    bool succeeded (int number) const noexcept;

    /** Does share (r) for r = 0 .. numShares - 1: shares 1 and up each on a helper, share 0 on
        this thread, then here again every share whose helper could not start or did not finish.
        An exception from a share done here leaves after every helper has joined. */
    static void shareOut (int numShares, const std::function<void (int)>& share);

    HelperThreads (const HelperThreads&) = delete;
    HelperThreads& operator= (const HelperThreads&) = delete;

private:
    std::vector<std::thread> threads;
    std::unique_ptr<bool[]> done; // written by helper k before it ends, read after its join
    int capacity = 0;
};
