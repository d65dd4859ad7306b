#pragma once

#include "engine/Lanes.h"

/** The recurrence y[i] = k y[i-1] + v[i], four steps at a time.

    One step of the recurrence waits for the last: a multiply and an add per sample, however many
    lanes there are. Here a lane group of four inputs is first summed along its lanes (two shifted
    multiply-adds, neither waiting for the previous group) and then the previous group's last
    output enters every lane at once with k, k^2, k^3, k^4: one multiply and one add per four
    samples on the chain. The same recurrence, rounded differently: each output is the exact sum
    of the same terms, formed in another order and with the powers of k rounded once.
*/
struct FirstOrderScan
{
    /** k is the feedback factor, |k| < 1 for a stable recurrence. */
    explicit FirstOrderScan (float feedback) noexcept : k (feedback)
    {
#if CHARREL_HAS_LANES
        const float k2 = k * k;
        one = lanes::splat4 (k);
        two = lanes::splat4 (k2);
        powers = lanes::setLanes (k, k2, k2 * k, k2 * k2);
#endif
    }

    /** One step of the recurrence from the last output y. */
    inline float step (float y, float v) const noexcept { return k * y + v; }

#if CHARREL_HAS_LANES
    /** Four steps: v's lanes in order, from `last` (the last output in every lane), which becomes
        the fourth output in every lane. Returns the four outputs. */
    inline lanes::Float4 step (lanes::Float4& last, lanes::Float4 v) const noexcept
    {
        v = v + one * lanes::shiftUpOne (v);
        v = v + two * lanes::shiftUpTwo (v);
        const lanes::Float4 y = v + powers * last;
        last = lanes::lastLane (y);
        return y;
    }
#endif

    float k;

#if CHARREL_HAS_LANES
    lanes::Float4 one{}, two{}, powers{};
#endif
};
