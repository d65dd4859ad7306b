#pragma once

#include <cmath>

/** The three transfer curves of the circuits' waveshapers. Each supplies the curve f, its
    antiderivative F (with F(0) = 0) and f at the midpoint of two nearly equal inputs, which the
    first-order antiderivative anti-aliasing uses instead of dividing by a tiny difference.
*/
struct RareCurve
{
    static inline float f (float u) noexcept { return u / (1.0f + std::abs (u)); }

    static inline float antiderivative (float u) noexcept
    {
        const float a = std::abs (u);
        return a - std::log1p (a);
    }
};

struct MediumCurve
{
    static inline float f (float u) noexcept { return u / std::sqrt (1.0f + u * u); }
    static inline float antiderivative (float u) noexcept { return std::sqrt (1.0f + u * u) - 1.0f; }
};

/** A cubic soft clipper with its ceiling of +-2/3 reached at +-1. */
struct WellCurve
{
    static constexpr float twoThirds = 0.6666667f;
    static constexpr float fiveTwelfths = 0.41666666f;

    static inline float f (float u) noexcept
    {
        if (std::abs (u) <= 1.0f)
            return u - u * u * u / 3.0f;

        return u < 0.0f ? -twoThirds : twoThirds;
    }

    static inline float antiderivative (float u) noexcept
    {
        const float a = std::abs (u);

        if (a <= 1.0f)
            return u * u / 2.0f - u * u * u * u / 12.0f;

        return (a - 1.0f) * twoThirds + fiveTwelfths;
    }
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

/** One anti-aliased step of `Curve` on input u: the mean of f between the last input and u. */
template <typename Curve>
inline float antiAliased (float u, AntiAliasMemory& memory) noexcept
{
    const float fu = Curve::antiderivative (u);
    const float delta = u - memory.input;
    float y;

    if (std::abs (delta) < antiAliasMinimumDelta)
        y = Curve::f ((u + memory.input) / 2.0f);
    else
        y = (fu - memory.antiderivative) / delta;

    memory.input = u;
    memory.antiderivative = fu;
    return y;
}
