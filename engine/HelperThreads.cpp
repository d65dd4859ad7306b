/*
 * Runs tasks on owned threads, pairing each with a flag slot that its lambda sets through a raw
 * pointer. The flags are read only after a join, which lets shareOut find the shares to redo on
 * the calling thread.
 */
#include "engine/HelperThreads.h"

#include <algorithm>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace
{
// A thread inherits its creator's scheduling policy; a helper of a real-time thread would then
// compete with the audio of the whole system for as long as it computes.
void useNormalPriority() noexcept
{
#if defined(__linux__)
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam (pthread_self(), SCHED_OTHER, &parameters);
#endif
}
} // namespace

HelperThreads::HelperThreads (int maximumThreads)
    : done (new bool[(size_t) (maximumThreads > 0 ? maximumThreads : 1)]()), capacity (maximumThreads)
{
    threads.reserve ((size_t) (maximumThreads > 0 ? maximumThreads : 0));
}

// Joins before the members go: done is freed ahead of threads, and destroying a joinable
// std::thread terminates the program.
HelperThreads::~HelperThreads() { joinAll(); }

int HelperThreads::start (std::function<void()> task) noexcept
{
    const int number = (int) threads.size();

    // Reserved in the constructor, so adding a thread never reallocates.
    if (number >= capacity)
        return -1;

    done[number] = false;
    bool* finished = &done[number];

    try
    {
        // If thread creation throws, the vector keeps its size, so the next start reuses this
        // number.
        threads.emplace_back (
            [finished, work = std::move (task)]() noexcept
            {
                useNormalPriority();

                try
                {
                    work();
                    *finished = true;
                }
                catch (...)
                {
                    *finished = false;
                }
            });
    }
    catch (...)
    {
        return -1;
    }

    return number;
}

void HelperThreads::joinAll() noexcept
{
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
}

bool HelperThreads::succeeded (int number) const noexcept
{
    // The joinable test precedes the flag read, since a running helper may still be writing it.
    return number >= 0 && number < (int) threads.size() && !threads[(size_t) number].joinable() && done[number];
}

void HelperThreads::shareOut (int numShares, const std::function<void (int)>& share)
{
    HelperThreads helpers (numShares - 1);
    // Share and helper numbers can drift apart: if share 1 gets no thread, share 2 becomes helper
    // 0.
    std::vector<int> helperOf ((size_t) std::max (1, numShares), -1);

    for (int r = 1; r < numShares; ++r)
        helperOf[(size_t) r] = helpers.start ([&share, r] { share (r); });

    share (0);
    helpers.joinAll();

    // A share that threw midway starts over here, so it must tolerate a repeat.
    for (int r = 1; r < numShares; ++r)
        if (!helpers.succeeded (helperOf[(size_t) r]))
            share (r);
}
