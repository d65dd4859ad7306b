#pragma once

#include <cmath>

/** A smooth wandering value in -1..1 at time t (seconds): three incommensurate sines, so it never
    visibly repeats (and the clock cannot be wrapped without a jump). `phase` shifts one wobble
    against another; `speed` scales time. The tick's mouth and the painter's layers use the same
    function, so their motions agree.
*/
inline float wobble (double t, float phase, float speed) noexcept
{
    // In double: after days of face clock, a float's sine arguments no longer resolve one tick.
    const double u = t * speed, p = phase;
    return (float) (0.5f * std::sin (1.7f * p + 1.31f * u) + 0.3f * std::sin (2.93f * u + 0.61f * p)
                    + 0.2f * std::sin (5.27f * u + 2.31f * p));
}
