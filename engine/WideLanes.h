#pragma once

/** The anti-aliased stages' lane work in eight lanes (AVX2), for processors that have it.

    Its code lives in its own file, compiled for AVX2 with FMA and without contracting products
    into fused multiply-adds, so every lane still does exactly the IEEE single-precision arithmetic
    of the four-lane and one-sample forms and gives the same bits; nothing in that file is shared
    with the rest of the program (its templates are instantiated on types of its own), so a
    processor without AVX2 never runs an instruction of it. `available` says which to use; it is
    read once, when the program or plug-in loads.
*/
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CHARREL_HAS_WIDE_LANES 1
#else
#define CHARREL_HAS_WIDE_LANES 0
#endif

struct RareCurve;
struct MediumCurve;
struct WellCurve;

namespace wideLanes
{
#if CHARREL_HAS_WIDE_LANES
/** True where the processor runs AVX2 and FMA. */
extern const bool available;

/** Writes the curve's auxiliary values of inputs[0 .. k) into auxiliaries, for the largest
    multiple k of 8 not above n, and returns k. */
int auxiliaries (const RareCurve&, const float* inputs, float* auxiliaries, int n) noexcept;
int auxiliaries (const MediumCurve&, const float* inputs, float* auxiliaries, int n) noexcept;
int auxiliaries (const WellCurve&, const float* inputs, float* auxiliaries, int n) noexcept;

/** The anti-aliased outputs of the last groups of eight of inputs[0 .. n), from the end
    backwards (so outputs may be inputs), as the four-lane loop computes them; inputs and
    auxiliaries have a slot before index 0. Returns how many samples at the start are left. */
int outputs (const RareCurve&, const float* inputs, const float* auxiliaries, float* outputs, int n) noexcept;
int outputs (const MediumCurve&, const float* inputs, const float* auxiliaries, float* outputs, int n) noexcept;
int outputs (const WellCurve&, const float* inputs, const float* auxiliaries, float* outputs, int n) noexcept;

/** The loudness predictor's constants for its eight breakpoints. */
struct PredictorCoefficients
{
    const float* breakpointGains; // eight
    float shelfB0, shelfB1, shelfB2, shelfA1, shelfA2;
    float highPassB0, highPassB1, highPassA1, highPassA2; // the high-pass's b2 equals its b0
    float interStageGain, outputScale;
};

/** One channel's weighting states of the predictor's eight breakpoints. */
struct PredictorStates
{
    float *shelfZ1, *shelfZ2, *highPassZ1, *highPassZ2; // eight each
};

/** The analysed input values xs[0 .. count) through the predictor's static model of curve `kind`
    (0 Rare, 1 Medium, 2 Well) at all eight breakpoints and through the weighting filters of their
    channel: states[0] for every value, or, with `alternate`, states[first], states[1 - first],
    states[first] and so on. Adds each value's weighted squares to sums and, with atIndex >= 0,
    the squares interpolated between breakpoints atIndex and atIndex + 1 by atFrac to atDrive.
    The arithmetic per breakpoint, and the order of every sum, is the loudness model's four-lane
    loop's, so the bits are the same. */
void predictBreakpoints (int kind, const float* xs, int count, bool alternate, int first,
                         const PredictorCoefficients& coefficients, const PredictorStates (&states)[2], float* sums,
                         int atIndex, float atFrac, float& atDrive) noexcept;
#endif
} // namespace wideLanes
