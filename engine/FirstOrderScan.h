#pragma once

#include "engine/Lanes.h"

/** The one-pole recurrence y[i] = y[i-1] + r (x[i] - y[i-1]), four steps at a time.

    One step waits for the last: a subtract, a multiply and an add per sample, however many lanes
    there are. Here the rates r x of a lane group of four are first summed along the lanes with
    the feedback k = 1 - r (two shifted multiply-adds, neither waiting for the previous group),
    and the previous group's last output y then enters every lane at once, as y + (sum - c y)
    with c = 1 - k, 1 - k^2, 1 - k^3, 1 - k^4: three steps per four samples on the chain.

    The same recurrence, rounded differently. The factors c are formed in double precision, so
    that they keep the digits of a small r that a float k = 1 - r would lose: the corner stays
    where r puts it, the error stays of the order of the rounding of each output, and a steady
    input is approached at least as closely as by the one-sample step.
*/
struct FirstOrderScan
{
    /** r is the rate, 0 < r <= 1. */
    explicit FirstOrderScan (float rate) noexcept
    {
#if CHARREL_HAS_LANES
        const double k = 1.0 - (double) rate, k2 = k * k;
        r = lanes::splat4 (rate);
        one = lanes::splat4 ((float) k);
        two = lanes::splat4 ((float) k2);
        lost = lanes::setLanes ((float) (1.0 - k), (float) (1.0 - k2), (float) (1.0 - k2 * k), (float) (1.0 - k2 * k2));
#else
        (void) rate;
#endif
    }

#if CHARREL_HAS_LANES
    /** Four steps on x's lanes in order, from `last` (the last output in every lane), which
        becomes the fourth output in every lane. Returns the four outputs. */
    inline lanes::Float4 step (lanes::Float4& last, lanes::Float4 x) const noexcept
    {
        lanes::Float4 v = r * x;
        v = v + one * lanes::shiftUpOne (v);
        v = v + two * lanes::shiftUpTwo (v);
        const lanes::Float4 y = last + (v - lost * last);
        last = lanes::lastLane (y);
        return y;
    }

private:
    lanes::Float4 r{}, one{}, two{}, lost{};
#endif
};
