// The circuit's input and output stages with the channels (and the hiss filters) in lanes.

#include "engine/HissNoise.h"
#include "engine/PreampCircuit.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#if CHARREL_HAS_LANES
namespace
{
// One-poles and biquads of up to four independent filters in lanes: the channels, or two
// consecutive sections of the chain, or the channels and the hiss filters beside them. Each lane
// does exactly the one-filter arithmetic.
struct OnePoleLanes
{
    lanes::Float4 gain, s; // gain: each filter's OnePole::stepGain

    inline lanes::Float4 stepLowPass (lanes::Float4 x) noexcept
    {
        const lanes::Float4 v = (x - s) * gain;
        const lanes::Float4 lp = v + s;
        s = lp + v;
        return lp;
    }

    inline lanes::Float4 stepHighPass (lanes::Float4 x) noexcept { return x - stepLowPass (x); }
};

struct BiquadLanes
{
    lanes::Float4 b0, b1, b2, a1, a2, z1, z2;

    inline lanes::Float4 step (lanes::Float4 x) noexcept
    {
        const lanes::Float4 y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// One sample of two channels, {x0[i], x1[i], 0, 0}.
inline __m128 loadPair (const float* x0, const float* x1, int i) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (x0 + i), _mm_load_ss (x1 + i));
}

// Lanes 0 and 1 into x0[i] and x1[i]; lane 0 written last, so that a mono x1 == x0 keeps it.
inline void storePair (__m128 y, float* x0, float* x1, int i) noexcept
{
    _mm_store_ss (x1 + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    _mm_store_ss (x0 + i, y);
}

// All ones in lanes 0 and 1 when low, in lanes 2 and 3 when high.
inline __m128 halves (bool low, bool high) noexcept
{
    const int l = low ? -1 : 0, h = high ? -1 : 0;
    return _mm_castsi128_ps (_mm_set_epi32 (h, h, l, l));
}

inline __m128 keepWhere (__m128 mask, __m128 updated, __m128 previous) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, updated), _mm_andnot_ps (mask, previous));
}

struct Quad
{
    alignas (16) float v[4]{};

    lanes::Float4 get() const noexcept { return { _mm_load_ps (v) }; }
    void set (lanes::Float4 x) noexcept { _mm_store_ps (v, x.v); }
};

// Gathers the given one-poles (null: an idle lane) into lanes, and writes them back. The lanes
// are put together in registers: four scalar stores read back as one vector would wait for them.
OnePoleLanes gather (OnePole* const (&filters)[4]) noexcept
{
    const auto gain = [&] (int k) { return filters[k] != nullptr ? filters[k]->stepGain() : 0.0f; };
    const auto state = [&] (int k) { return filters[k] != nullptr ? filters[k]->s : 0.0f; };
    return { { _mm_setr_ps (gain (0), gain (1), gain (2), gain (3)) },
             { _mm_setr_ps (state (0), state (1), state (2), state (3)) } };
}

void scatter (const OnePoleLanes& lanesOf, OnePole* const (&filters)[4]) noexcept
{
    Quad s;
    s.set (lanesOf.s);

    for (int k = 0; k < 4; ++k)
        if (filters[k] != nullptr)
            filters[k]->s = s.v[k];
}

BiquadLanes gather (Biquad* const (&filters)[4]) noexcept
{
    const auto lanesOf = [&] (float Biquad::*field)
    {
        const auto at = [&] (int k) { return filters[k] != nullptr ? (*filters[k]).*field : 0.0f; };
        return lanes::Float4{ _mm_setr_ps (at (0), at (1), at (2), at (3)) };
    };

    return { lanesOf (&Biquad::b0), lanesOf (&Biquad::b1), lanesOf (&Biquad::b2), lanesOf (&Biquad::a1),
             lanesOf (&Biquad::a2), lanesOf (&Biquad::z1), lanesOf (&Biquad::z2) };
}

void scatter (const BiquadLanes& lanesOf, Biquad* const (&filters)[4]) noexcept
{
    Quad z1, z2;
    z1.set (lanesOf.z1);
    z2.set (lanesOf.z2);

    for (int k = 0; k < 4; ++k)
    {
        if (filters[k] != nullptr)
        {
            filters[k]->z1 = z1.v[k];
            filters[k]->z2 = z2.v[k];
        }
    }
}

// 2 juce::Random::nextFloat - 1 of the generator bits in each lane: the unsigned 32-bit value is
// its two 16-bit halves, exact as floats, summed with one rounding as the conversion of the whole
// does; the scaling by 2^-32 is exact either way.
inline __m128 whiteNoise (__m128i bits) noexcept
{
    const __m128 high = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (bits, 16)), _mm_set1_ps (65536.0f));
    const __m128 low = _mm_cvtepi32_ps (_mm_and_si128 (bits, _mm_set1_epi32 (0xffff)));
    const __m128 r = _mm_mul_ps (_mm_add_ps (high, low), _mm_set1_ps (1.0f / 4294967296.0f));
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 limited =
        keepWhere (_mm_cmpeq_ps (r, one), _mm_set1_ps (1.0f - std::numeric_limits<float>::epsilon()), r);
    return _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), limited), one);
}

// The input high-pass of both channels, and with drawNoise the white noise of the chunk's hiss,
// {w0, w1} per sample (w1 of no use for mono): the generators are serial but need nothing from
// the filter, so they run in the time the filter's recurrence leaves free.
template <bool drawNoise>
void inputHighPassLanes (OnePoleLanes& highPass, float* x0, float* x1, int n, float inputGain, float* noise,
                         juce::uint64 (&seed)[2], bool stereo) noexcept
{
    const lanes::Float4 gain = lanes::splat4 (inputGain);

    for (int i = 0; i < n; ++i)
    {
        const lanes::Float4 u = gain * lanes::Float4{ loadPair (x0, x1, i) };
        storePair ((u - highPass.stepLowPass (u)).v, x0, x1, i);

        if (drawNoise)
        {
            const juce::uint64 first = hissNoise::nextBits (seed[0]);
            const juce::uint64 second = stereo ? hissNoise::nextBits (seed[1]) : 0u;
            const __m128i bits = _mm_cvtsi64_si128 ((long long) (first | (second << 32)));
            _mm_storel_pi (reinterpret_cast<__m64*> (noise + 2 * i), whiteNoise (bits));
        }
    }
}

// f (std::integral_constant<int, k>{}) for k = 0 .. count - 1, unrolled.
template <int count, typename F, int... k>
inline void unrolledOver (F&& f, std::integer_sequence<int, k...>) noexcept
{
    (f (std::integral_constant<int, k>{}), ...);
}

template <int count, typename F>
inline void unrolled (F&& f) noexcept
{
    unrolledOver<count> (f, std::make_integer_sequence<int, count>{});
}

// The output stage's sections in three lane groups, software-pipelined: each group takes what the
// group before it gave on an earlier step, so that one step's work depends only on steps before
// it and the groups' recurrences overlap. On step i:
//   first:      the DC blockers (lanes 0-1) on sample i, the output high-passes (2-3) on i - 2
//               (from two steps back, so that no chain through the group's own lanes is longer
//               than its filters' recurrence);
//   equalisers: the first equaliser (0-1) on i - 3, the second (2-3) on i - 4 (when present);
//   last:       the output low-passes (0-1) and the hiss low-passes (2-3) on i - delay,
// with delay 5 for two equalisers, 4 for one and 3 for none. The last group's lanes go to x0, x1,
// hiss0 and hiss1 (x1 == x0 for mono keeps lane 0). noise holds {w0, w1} per sample (noiseStride
// 2); without the hiss (noiseStride 0) its first pair feeds the idle hiss lanes, whose factor is 0.
// At both ends of the chunk a lane group with no sample to take keeps its state.
template <int numEqualisers>
void outputChainLanes (OnePoleLanes& first, BiquadLanes& equalisers, OnePoleLanes& last, float* x0, float* x1,
                       const float* noise, int noiseStride, float outputScale, float* hiss0, float* hiss1,
                       int n) noexcept
{
    constexpr int delay = 3 + numEqualisers;
    const __m128 scale = _mm_set1_ps (outputScale), zero = _mm_setzero_ps();
    __m128 a = zero, b = zero; // the last outputs of the first and the equaliser groups
    __m128 aEarlier = zero;    // the first group's output a step before a

    // One step. takes says which lane halves have a sample of the chunk (bits: first group's low
    // and high half, the equalisers' low and high half, the last group): a constant on all but
    // the steps of a chunk shorter than the pipeline, where it is worked out per step.
    auto step = [&] (int i, auto takes)
    {
        const int t = takes();
        const bool firstLow = (t & 1) != 0, firstHigh = (t & 2) != 0;
        const bool equalisersLow = (t & 4) != 0, equalisersHigh = (t & 8) != 0, lastTakes = (t & 16) != 0;
        const bool equalisersAny = numEqualisers > 0 && (equalisersLow || equalisersHigh);
        const __m128 aBefore = a, bBefore = b, aTwoBefore = aEarlier;
        aEarlier = aBefore;

        if (firstLow || firstHigh)
        {
            const __m128 s = first.s.v;
            const __m128 x = firstLow ? _mm_mul_ps (scale, loadPair (x0, x1, i)) : zero;
            a = first.stepHighPass ({ _mm_movelh_ps (x, aTwoBefore) }).v;

            if (!(firstLow && firstHigh))
                first.s = { keepWhere (halves (firstLow, firstHigh), first.s.v, s) };
        }

        if (equalisersAny)
        {
            const __m128 z1 = equalisers.z1.v, z2 = equalisers.z2.v;

            if constexpr (numEqualisers == 1)
                b = equalisers.step ({ _mm_movehl_ps (aBefore, aBefore) }).v;
            else if constexpr (numEqualisers == 2)
                b = equalisers.step ({ _mm_shuffle_ps (aBefore, bBefore, _MM_SHUFFLE (1, 0, 3, 2)) }).v;

            if (!(equalisersLow && equalisersHigh))
            {
                const __m128 mask = halves (equalisersLow, equalisersHigh);
                equalisers.z1 = { keepWhere (mask, equalisers.z1.v, z1) };
                equalisers.z2 = { keepWhere (mask, equalisers.z2.v, z2) };
            }
        }

        if (lastTakes)
        {
            const auto* w = reinterpret_cast<const __m64*> (noise + noiseStride * (i - delay));
            __m128 c;

            if constexpr (numEqualisers == 0)
                c = _mm_movehl_ps (_mm_loadh_pi (aBefore, w), aBefore);
            else if constexpr (numEqualisers == 1)
                c = _mm_loadh_pi (bBefore, w);
            else
                c = _mm_movehl_ps (_mm_loadh_pi (bBefore, w), bBefore);

            // In place: sample i - delay was read on its own step, before this one.
            const __m128 y = last.stepLowPass ({ c }).v;
            const int k = i - delay;
            storePair (y, x0, x1, k);
            storePair (_mm_movehl_ps (y, y), hiss0, hiss1, k);
        }
    };

    // Whether the lanes working `offset` samples behind step i have a sample of the chunk.
    const auto within = [n] (int i, int offset) { return i >= offset && i < n + offset; };
    const auto takesAt = [&] (int i)
    {
        return (within (i, 0) ? 1 : 0) | (within (i, 2) ? 2 : 0) | (within (i, 3) ? 4 : 0) | (within (i, 4) ? 8 : 0)
               | (within (i, delay) ? 16 : 0);
    };

    if (n < delay)
    {
        for (int i = 0; i < n + delay; ++i)
            step (i, [&] { return takesAt (i); });

        return;
    }

    // Filling the pipeline: on step k the halves k or fewer samples behind take.
    unrolled<delay> (
        [&] (auto k)
        {
            constexpr int i = decltype (k)::value;
            step (i,
                  [] {
                      return (i >= 0 ? 1 : 0) | (i >= 2 ? 2 : 0) | (i >= 3 ? 4 : 0) | (i >= 4 ? 8 : 0)
                             | (i >= delay ? 16 : 0);
                  });
        });

    for (int i = delay; i < n; ++i)
        step (i, [] { return 31; });

    // Draining it: on step n + k the halves more than k samples behind take.
    unrolled<delay> (
        [&] (auto k)
        {
            constexpr int j = decltype (k)::value;
            step (n + j, [] { return (j < 2 ? 2 : 0) | (j < 3 ? 4 : 0) | (j < 4 ? 8 : 0) | 16; });
        });
}
} // namespace

void PreampCircuit::runInputStageLanes (float* const* samples, int numStageChannels, int n, float inputGain,
                                        bool withHiss) noexcept
{
    const bool stereo = numStageChannels > 1;
    OnePole* const filters[4]{ &channels[0].inputHighPass, stereo ? &channels[1].inputHighPass : nullptr, nullptr,
                               nullptr };
    OnePoleLanes highPass = gather (filters);
    float* x0 = samples[0];
    float* x1 = stereo ? samples[1] : samples[0];
    juce::uint64 seed[2]{ (juce::uint64) channels[0].noise.getSeed(),
                          stereo ? (juce::uint64) channels[1].noise.getSeed() : 0 };

    if (withHiss) // the noise for the output stage's hiss filters
        inputHighPassLanes<true> (highPass, x0, x1, n, inputGain, laneScratch.data(), seed, stereo);
    else
        inputHighPassLanes<false> (highPass, x0, x1, n, inputGain, nullptr, seed, stereo);

    scatter (highPass, filters);

    if (withHiss)
    {
        channels[0].noise.setSeed ((juce::int64) seed[0]);

        if (stereo)
            channels[1].noise.setSeed ((juce::int64) seed[1]);
    }
}

void PreampCircuit::runOutputStageLanes (float* const* samples, int numStageChannels, int n, float outputScale,
                                         bool withHiss) noexcept
{
    const bool stereo = numStageChannels > 1;
    auto& c0 = channels[0];
    auto& c1 = channels[1]; // taken only when stereo
    const bool withPresence = voicing.presenceDb > 0.0f;
    const bool withAir = voicing.airDb > 0.0f;
    const int numEqualisers = (withPresence ? 1 : 0) + (withAir ? 1 : 0);

    OnePole* const firstFilters[4]{ &c0.dcBlocker, stereo ? &c1.dcBlocker : nullptr, &c0.outputHighPass,
                                    stereo ? &c1.outputHighPass : nullptr };
    Biquad* const firstEqualiser = withPresence ? &c0.presence : &c0.air;
    Biquad* const secondEqualiser = withPresence ? &c1.presence : &c1.air;
    Biquad* const equaliserFilters[4]{ numEqualisers > 0 ? firstEqualiser : nullptr,
                                       numEqualisers > 0 && stereo ? secondEqualiser : nullptr,
                                       numEqualisers > 1 ? &c0.air : nullptr,
                                       numEqualisers > 1 && stereo ? &c1.air : nullptr };
    OnePole* const lastFilters[4]{ &c0.outputLowPass, stereo ? &c1.outputLowPass : nullptr,
                                   withHiss ? &c0.hissLowPass : nullptr,
                                   withHiss && stereo ? &c1.hissLowPass : nullptr };

    OnePoleLanes first = gather (firstFilters), last = gather (lastFilters);
    BiquadLanes equalisers = gather (equaliserFilters);

    float* x0 = samples[0];
    float* x1 = stereo ? samples[1] : samples[0];
    const float* noise = laneScratch.data();
    const int noiseStride = withHiss ? 2 : 0;
    float* hiss0 = hissScratch.data();
    float* hiss1 = hissScratch.data() + chunkSize;

    if (numEqualisers == 0)
        outputChainLanes<0> (first, equalisers, last, x0, x1, noise, noiseStride, outputScale, hiss0, hiss1, n);
    else if (numEqualisers == 1)
        outputChainLanes<1> (first, equalisers, last, x0, x1, noise, noiseStride, outputScale, hiss0, hiss1, n);
    else
        outputChainLanes<2> (first, equalisers, last, x0, x1, noise, noiseStride, outputScale, hiss0, hiss1, n);

    scatter (first, firstFilters);
    scatter (equalisers, equaliserFilters);
    scatter (last, lastFilters);
}
#endif
