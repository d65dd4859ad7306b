#pragma once

#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>

/** The kernels' slew limiter: each output is the input clamped to within `limit` of the last
    output, which is the last output plus the step limited to [-limit, limit], and the input itself
    whenever its step is not limited. Stateless; the caller keeps the last output.
*/
struct SlewLimiter
{
    /** Limits samples[0 .. n) in place, from last (which becomes the last output), and returns how
        many steps |sample - last output| exceeded limit. Audio thread. */
    static int process (float* samples, int n, float& last, float limit) noexcept
    {
        int bites = 0;
        int i = 0;

        // The step counted beside the chain, which is then a max and a min per sample.
        const auto stepOne = [&] (int j)
        {
            const float y = samples[j];
            bites += std::abs (y - last) > limit ? 1 : 0;
            last = std::min (std::max (y, last - limit), last + limit);
            samples[j] = last;
        };

        if (n > 0)
            stepOne (i++);

#if CHARREL_HAS_LANES
        // A group of eight whose inputs all stay within limit of the one before passes unchanged:
        // sample i - 1 already holds the last output, and each input then becomes the next. Only
        // groups with a limited step take the chain, which gives the same bits for the others.
        const lanes::Float4 l = lanes::splat4 (limit);

        for (; i + 8 <= n; i += 8)
        {
            const lanes::Float4 y0 = lanes::load (samples + i), previous0 = lanes::load (samples + i - 1);
            const lanes::Float4 y1 = lanes::load (samples + i + 4), previous1 = lanes::load (samples + i + 3);
            const auto within = [&] (lanes::Float4 y, lanes::Float4 previous)
            { return (previous - l <= y) && (y <= previous + l); };

            if (lanes::allOf (within (y0, previous0) && within (y1, previous1)))
            {
                bites += lanes::count (l < lanes::absolute (y0 - previous0))
                         + lanes::count (l < lanes::absolute (y1 - previous1));
                last = samples[i + 7];
            }
            else
            {
                for (int j = i; j < i + 8; ++j)
                    stepOne (j);
            }
        }
#endif

        for (; i < n; ++i)
            stepOne (i);

        return bites;
    }
};
