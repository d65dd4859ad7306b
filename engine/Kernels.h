#pragma once

#include "engine/Lanes.h"
#include "engine/WideLanes.h"

#include <cmath>

/** The three transfer curves of the circuits' waveshapers. Each supplies the curve f, its
    antiderivative F (with F(0) = 0), and the mean of f between two inputs, which is
    (F(u) - F(p)) / (u - p) rearranged so that nothing cancels: the plain quotient loses the
    digits of F that its difference leaves, and dividing by a small u - p magnifies that loss.
    The mean is written from an auxiliary value of each input (computed once per input and
    reused by the next sample), for one sample or four lanes alike.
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
        return a - lanes::logOnePlus (a);
    }

    /** |u|. */
    template <typename T>
    static inline T auxiliary (T u) noexcept
    {
        return lanes::absolute (u);
    }

    /** F depends on |u| only: F(u) - F(p) = d - log1p (x) with d = |u| - |p| and
        x = d / (1 + |p|), which is x |p| + (x - log1p (x)). For the small x of nearby inputs
        (nearly every pair, at the 2x rate) the second term comes from its series,
        x^2 (1/2 - x/3 + x^2/4 - ...), cut where the rest lies below float precision, and when u
        and p lie on one side of 0 (u - p is then +-d) the quotient reduces to
        +-(|p| + x series) / (1 + |p|). Larger steps take log1p itself. */
    template <typename T>
    static inline T mean (T u, T p, T absU, T absP) noexcept
    {
        using lanes::constant;
        const T d = absU - absP;
        const T delta = u - p;
        const T reciprocal = constant<T> (1.0f) / (constant<T> (1.0f) + absP);
        const T x = d * reciprocal;
        const auto near = lanes::absolute (x) <= constant<T> (seriesLimit);
        const auto oneSide = lanes::absolute (delta) == lanes::absolute (d);
        const T nearTerm = absP + x * series (x); // (F(u) - F(p)) / x for a near pair
        const T oneSideMean = lanes::copySign (nearTerm * reciprocal, delta * d);

        if (lanes::allOf (near && oneSide))
            return oneSideMean;

        // Across 0, or with a step too large for the series in some lane.
        T rise = x * nearTerm;

        if (!lanes::allOf (near))
        {
            const T far = d - lanes::logOnePlus (x);
            rise = lanes::anyOf (near) ? lanes::select (near, rise, far) : far;
        }

        return lanes::select (near && oneSide, oneSideMean, rise / delta);
    }

private:
    /** |x| up to this takes the series: its 9 terms then leave out less than 2e-9 of the sum. */
    static constexpr float seriesLimit = 0.125f;

    /** (x - log1p (x)) / x^2 = sum of (-x)^k / (k + 2), k = 0 .. 8, by Estrin's scheme: pairs of
        terms side by side, so that the chain of dependent steps is four deep, not eight. */
    template <typename T>
    static inline T series (T x) noexcept
    {
        using lanes::constant;
        const T x2 = x * x, x4 = x2 * x2;
        const T p01 = constant<T> (1.0f / 2.0f) + constant<T> (-1.0f / 3.0f) * x;
        const T p23 = constant<T> (1.0f / 4.0f) + constant<T> (-1.0f / 5.0f) * x;
        const T p45 = constant<T> (1.0f / 6.0f) + constant<T> (-1.0f / 7.0f) * x;
        const T p67 = constant<T> (1.0f / 8.0f) + constant<T> (-1.0f / 9.0f) * x;
        const T p03 = p01 + p23 * x2;
        const T p47 = p45 + p67 * x2;
        return p03 + p47 * x4 + constant<T> (1.0f / 10.0f) * (x4 * x4);
    }
};

struct MediumCurve
{
    template <typename T>
    static inline T f (T u) noexcept
    {
        return u / lanes::squareRoot (lanes::constant<T> (1.0f) + u * u);
    }

    static inline float antiderivative (float u) noexcept { return std::sqrt (1.0f + u * u) - 1.0f; }

    /** sqrt (1 + u^2). */
    template <typename T>
    static inline T auxiliary (T u) noexcept
    {
        return lanes::squareRoot (lanes::constant<T> (1.0f) + u * u);
    }

    /** (sqrt (1 + u^2) - sqrt (1 + p^2)) / (u - p) with the difference of roots rationalised. */
    template <typename T>
    static inline T mean (T u, T p, T rootU, T rootP) noexcept
    {
        return (u + p) / (rootU + rootP);
    }
};

/** A cubic soft clipper with its ceiling of +-2/3 reached at +-1. */
struct WellCurve
{
    static constexpr float twoThirds = 0.6666667f;
    static constexpr float fiveTwelfths = 0.41666666f;
    static constexpr float oneTwelfth = 1.0f / 12.0f;

    template <typename T>
    static inline T f (T u) noexcept
    {
        using lanes::constant;
        const T ceiling = lanes::select (u < constant<T> (0.0f), constant<T> (-twoThirds), constant<T> (twoThirds));
        return lanes::select (lanes::absolute (u) <= constant<T> (1.0f), u - u * u * u / constant<T> (3.0f), ceiling);
    }

    static inline float antiderivative (float u) noexcept
    {
        const float a = std::abs (u);
        return a <= 1.0f ? u * u / 2.0f - u * u * u * u / 12.0f : (a - 1.0f) * twoThirds + fiveTwelfths;
    }

    /** H(|u|) = F(|u|) - F(1), F's rise from its knee: (a - 1) 2/3 above 1 and
        -(1 - a)(1 + a)(5 - a^2) / 12 below, so never above 0 exactly where |u| <= 1. */
    template <typename T>
    static inline T auxiliary (T u) noexcept
    {
        using lanes::constant;
        const T one = constant<T> (1.0f);
        const T a = lanes::absolute (u);
        const T below = (a - one) * (one + a) * (constant<T> (5.0f) - a * a) * constant<T> (oneTwelfth);
        return lanes::select (a <= one, below, (a - one) * constant<T> (twoThirds));
    }

    /** Both inputs within +-1: (u + p)(6 - u^2 - p^2) / 12. Both beyond 1: (|u| - |p|) 2/3 over
        u - p (the ceiling, when they share a sign). Otherwise (H(|u|) - H(|p|)) / (u - p), whose
        two terms then have opposite signs unless u - p is at least 2. */
    template <typename T>
    static inline T mean (T u, T p, T riseU, T riseP) noexcept
    {
        using lanes::constant;
        const T zero = constant<T> (0.0f);
        const auto inside = lanes::maximum (riseU, riseP) <= zero;
        const auto outside = zero < lanes::minimum (riseU, riseP);
        const T inner = (u + p) * (constant<T> (6.0f) - (u * u + p * p)) * constant<T> (oneTwelfth);
        const T flat = (lanes::absolute (u) - lanes::absolute (p)) * constant<T> (twoThirds);

        // Every case, then a choice per lane: the signal moves in and out of the ceiling too
        // often for a branch to guess.
        return lanes::select (inside, inner, lanes::select (outside, flat, riseU - riseP) / (u - p));
    }
};

/** The memory of one anti-aliased waveshaper stage: the last input and F at it. */
struct AntiAliasMemory
{
    float input = 0.0f;
    float antiderivative = 0.0f;

    void reset() noexcept { input = antiderivative = 0.0f; }
};

/** Consecutive inputs closer than this take the midpoint rule instead of the mean. */
constexpr float antiAliasMinimumDelta = 1.0e-5f;

/** The anti-aliased output for input u after input p, given their auxiliary values: the mean of
    f between p and u, or f at their midpoint when they nearly coincide. */
template <typename Curve, typename T>
inline T antiAliasedFrom (T u, T p, T au, T ap) noexcept
{
    const T delta = u - p;
    const T midpoint = Curve::f ((u + p) / lanes::constant<T> (2.0f));
    const T mean = Curve::mean (u, p, au, ap);
    return lanes::select (lanes::absolute (delta) < lanes::constant<T> (antiAliasMinimumDelta), midpoint, mean);
}

/** One anti-aliased step of `Curve` on input u, advancing the stage's memory. */
template <typename Curve>
inline float antiAliased (float u, AntiAliasMemory& memory) noexcept
{
    const float p = memory.input;
    const float y = antiAliasedFrom<Curve> (u, p, Curve::auxiliary (u), Curve::auxiliary (p));
    memory.input = u;
    memory.antiderivative = Curve::antiderivative (u);
    return y;
}

/** The anti-aliased stage over a block. `inputs` and `auxiliaries` each have one slot before
    index 0, which this fills from the memory; the curve's auxiliary values are written into
    `auxiliaries` and the output into `outputs` (which may be `inputs`, but then the memory must be
    taken first: done here). */
template <typename Curve>
inline void antiAliasedBlock (float* inputs, float* auxiliaries, float* outputs, int n,
                              AntiAliasMemory& memory) noexcept
{
    if (n <= 0)
        return;

    inputs[-1] = memory.input;
    auxiliaries[-1] = Curve::auxiliary (memory.input);

    int first = 0;

#if CHARREL_HAS_WIDE_LANES
    if (wideLanes::available)
        first = wideLanes::auxiliaries (Curve{}, inputs, auxiliaries, n);
#endif

    lanes::forEachLane (n - first,
                        [&] (auto lane, int i)
                        {
                            using T = decltype (lane);
                            lanes::store (auxiliaries + first + i,
                                          Curve::auxiliary (lanes::loadAs<T> (inputs + first + i)));
                        });

    memory.input = inputs[n - 1];
    memory.antiderivative = Curve::antiderivative (inputs[n - 1]);

    // Backwards, so that outputs may overwrite inputs: each output needs its own and the
    // previous input only. Lane groups from the end (eight lanes where the processor has them),
    // then the first few samples alone.
    int i = n;

#if CHARREL_HAS_WIDE_LANES
    if (wideLanes::available)
        i = wideLanes::outputs (Curve{}, inputs, auxiliaries, outputs, n);
#endif

#if CHARREL_HAS_LANES
    for (; i - 4 >= 0; i -= 4)
    {
        const float* u = inputs + i - 4;
        const float* au = auxiliaries + i - 4;
        const lanes::Float4 current = lanes::load (u), previous = lanes::load (u - 1);
        const lanes::Float4 delta = current - previous;
        const lanes::Mask4 near = lanes::absolute (delta) < lanes::splat4 (antiAliasMinimumDelta);
        lanes::Float4 y;

        // Each lane takes the midpoint or the mean; a side no lane takes is not computed.
        if (!lanes::anyOf (near))
            y = Curve::mean (current, previous, lanes::load (au), lanes::load (au - 1));
        else if (lanes::allOf (near))
            y = Curve::f ((current + previous) / lanes::splat4 (2.0f));
        else
            y = antiAliasedFrom<Curve> (current, previous, lanes::load (au), lanes::load (au - 1));

        lanes::store (outputs + i - 4, y);
    }
#endif

    for (; i > 0; --i)
        outputs[i - 1] = antiAliasedFrom<Curve> (inputs[i - 1], inputs[i - 2], auxiliaries[i - 1], auxiliaries[i - 2]);
}
