#pragma once

#include <atomic>

/** The largest value offered since the reader last took it. The audio thread raises it once per
    block; the editor takes it once per tick, which leaves 0. Both sides are lock-free and
    allocation-free, and while nobody reads it only keeps the largest value.
*/
class PeakSinceRead
{
public:
    /** Audio thread: raises the held value to `value` when that is larger (a NaN never is). */
    void raise (float value) noexcept
    {
        float held = peak.load (std::memory_order_relaxed);
        while (value > held && !peak.compare_exchange_weak (held, value, std::memory_order_relaxed))
        {
        }
    }

    /** Reader (one at a time): the largest value raised since the previous take, 0 when none. */
    float take() noexcept { return peak.exchange (0.0f, std::memory_order_relaxed); }

private:
    static_assert (std::atomic<float>::is_always_lock_free);
    std::atomic<float> peak{ 0.0f };
};
