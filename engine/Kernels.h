#pragma once

#include "engine/Lanes.h"

#include <cmath>

/** The three transfer curves of the circuits' waveshapers. Each supplies the curve f and its
    antiderivative F (with F(0) = 0), for one sample or (where `lanesForAntiderivative`) for four
    lanes; the first-order antiderivative anti-aliasing uses f at the midpoint of two nearly equal
    inputs instead of dividing by a tiny difference.
*/
struct RareCurve
{
    template <typename T>
    static inline T f (T u) noexcept
    {
        return u / (lanes::constant<T> (1.0f) + lanes::absolute (u));
    }

    static inline float antiderivative (float u) noexcept
    {
        const float a = std::abs (u);
        return a - std::log1p (a);
    }

    /** log1p has no lane form; its antiderivative runs one sample at a time. */
    static constexpr bool lanesForAntiderivative = false;
};

struct MediumCurve
{
    template <typename T>
    static inline T f (T u) noexcept
    {
        return u / lanes::squareRoot (lanes::constant<T> (1.0f) + u * u);
    }

    template <typename T>
    static inline T antiderivative (T u) noexcept
    {
        return lanes::squareRoot (lanes::constant<T> (1.0f) + u * u) - lanes::constant<T> (1.0f);
    }

    static constexpr bool lanesForAntiderivative = true;
};

/** A cubic soft clipper with its ceiling of +-2/3 reached at +-1. */
struct WellCurve
{
    static constexpr float twoThirds = 0.6666667f;
    static constexpr float fiveTwelfths = 0.41666666f;

    template <typename T>
    static inline T f (T u) noexcept
    {
        using lanes::constant;
        const T ceiling = lanes::select (u < constant<T> (0.0f), constant<T> (-twoThirds), constant<T> (twoThirds));
        return lanes::select (lanes::absolute (u) <= constant<T> (1.0f), u - u * u * u / constant<T> (3.0f), ceiling);
    }

    template <typename T>
    static inline T antiderivative (T u) noexcept
    {
        using lanes::constant;
        const T a = lanes::absolute (u);
        const T inner = u * u / constant<T> (2.0f) - u * u * u * u / constant<T> (12.0f);
        const T outer = (a - constant<T> (1.0f)) * constant<T> (twoThirds) + constant<T> (fiveTwelfths);
        return lanes::select (a <= constant<T> (1.0f), inner, outer);
    }

    static constexpr bool lanesForAntiderivative = true;
};

/** The memory of one anti-aliased waveshaper stage: the last input and F at it. */
struct AntiAliasMemory
{
    float input = 0.0f;
    float antiderivative = 0.0f;

    void reset() noexcept { input = antiderivative = 0.0f; }
};

/** Consecutive inputs closer than this take the midpoint rule instead of the quotient. */
constexpr float antiAliasMinimumDelta = 1.0e-5f;

/** The anti-aliased output for input u after input p, given F at both: the mean of f between p
    and u, or f at their midpoint when they nearly coincide. */
template <typename Curve, typename T>
inline T antiAliasedFrom (T u, T p, T fu, T fp) noexcept
{
    const T delta = u - p;
    const T midpoint = Curve::f ((u + p) / lanes::constant<T> (2.0f));
    const T quotient = (fu - fp) / delta;
    return lanes::select (lanes::absolute (delta) < lanes::constant<T> (antiAliasMinimumDelta), midpoint, quotient);
}

/** One anti-aliased step of `Curve` on input u, advancing the stage's memory. */
template <typename Curve>
inline float antiAliased (float u, AntiAliasMemory& memory) noexcept
{
    const float fu = Curve::antiderivative (u);
    const float y = antiAliasedFrom<Curve> (u, memory.input, fu, memory.antiderivative);
    memory.input = u;
    memory.antiderivative = fu;
    return y;
}

/** The anti-aliased stage over a block. `inputs` and `antiderivatives` each have one slot before
    index 0, which this fills from the memory; F is written into `antiderivatives` and the output
    into `outputs` (which may be `inputs`, but then the memory must be taken first: done here). */
template <typename Curve>
inline void antiAliasedBlock (float* inputs, float* antiderivatives, float* outputs, int n,
                              AntiAliasMemory& memory) noexcept
{
    inputs[-1] = memory.input;
    antiderivatives[-1] = memory.antiderivative;
    int i = 0;

#if CHARREL_HAS_LANES
    if constexpr (Curve::lanesForAntiderivative)
    {
        for (; i + 4 <= n; i += 4)
            lanes::store (antiderivatives + i, Curve::antiderivative (lanes::load (inputs + i)));
    }
#endif

    for (; i < n; ++i)
        antiderivatives[i] = Curve::antiderivative (inputs[i]);

    if (n > 0)
    {
        memory.input = inputs[n - 1];
        memory.antiderivative = antiderivatives[n - 1];
    }

    // Backwards, so that outputs may overwrite inputs: each output needs its own and the
    // previous input only. Lane groups from the end, then the first few samples alone.
    i = n;

#if CHARREL_HAS_LANES
    for (; i - 4 >= 0; i -= 4)
    {
        const float* u = inputs + i - 4;
        const float* fu = antiderivatives + i - 4;
        const lanes::Float4 current = lanes::load (u), previous = lanes::load (u - 1);
        const lanes::Float4 delta = current - previous;
        const lanes::Mask4 near = lanes::absolute (delta) < lanes::splat4 (antiAliasMinimumDelta);
        lanes::Float4 y;

        // Each lane takes the midpoint or the quotient; a side no lane takes is not computed.
        if (!lanes::anyOf (near))
            y = (lanes::load (fu) - lanes::load (fu - 1)) / delta;
        else if (lanes::allOf (near))
            y = Curve::f ((current + previous) / lanes::splat4 (2.0f));
        else
            y = antiAliasedFrom<Curve> (current, previous, lanes::load (fu), lanes::load (fu - 1));

        lanes::store (outputs + i - 4, y);
    }
#endif

    for (; i > 0; --i)
        outputs[i - 1] =
            antiAliasedFrom<Curve> (inputs[i - 1], inputs[i - 2], antiderivatives[i - 1], antiderivatives[i - 2]);
}
