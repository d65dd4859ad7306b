/*
 * Estimates how loud a two-stage saturating circuit would be at a table of drive settings and
 * turns that into a gain that brings its output back to the input's loudness. After prepare, each
 * chunk goes through analyse, which weights a decimated set of input samples and sums their
 * squares before and after the simulated curves. measureOutput may then read the matching samples
 * of the real output, and learn folds the chunk's sums into running means. outputGain and
 * outputGainAt interpolate those means between breakpoints. The chunk sums and the saved grid
 * position are shared state, so measureOutput and learn must follow the analyse call of the same
 * chunk.
 */
#include "engine/LoudnessModel.h"

#include "engine/WideLanes.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>
#define CHARREL_LOUDNESS_SSE 1
#else
#define CHARREL_LOUDNESS_SSE 0
#endif

namespace
{
// Time the correction learns before the model's gain replaces the make-up gain after a reset.
// After a reset the circuit's output trails its input by the oversampler's delay and its filters
// start from rest, so a correction learned from the first few samples alone can fall to nearly
// nothing and send the gain to its ceiling (a host's one-sample block after a loop point).
constexpr double correctionSettleSeconds = 0.005;

// The predictors' curves: the kernels' transfer functions without anti-aliasing, on one value
// and (where SSE is there) on four lanes. Lane arithmetic is the same IEEE single-precision
// arithmetic, so both forms give identical bits.
struct RarePredictor
{
    // Stays strictly between -1 and 1 for moderate u, with slope 1 at zero: f(3) = 3 / 4 = 0.75.
    static inline float f (float u) noexcept { return u / (1.0f + std::abs (u)); }
#if CHARREL_LOUDNESS_SSE
    static inline __m128 f (__m128 u) noexcept
    {
        // -0.0f has only the sign bit set, so the and-not clears that bit and leaves the absolute
        // value.
        const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), u);
        return _mm_div_ps (u, _mm_add_ps (_mm_set1_ps (1.0f), magnitude));
    }
#endif
};

// Approaches -1 and 1 faster than u / (1 + |u|) does: f(0.75) = 0.75 / sqrt(1.5625) = 0.6.
struct MediumPredictor
{
    static inline float f (float u) noexcept { return u / std::sqrt (1.0f + u * u); }
#if CHARREL_LOUDNESS_SSE
    static inline __m128 f (__m128 u) noexcept
    {
        return _mm_div_ps (u, _mm_sqrt_ps (_mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (u, u))));
    }
#endif
};

// A cubic whose input is held to [-1, 1]. Its slope, 1 - c * c, reaches zero at the limits, so it
// joins the flat part without a corner: f(0.5) is about 0.458, and f(2) equals f(1), about 0.667.
struct WellPredictor
{
    static inline float f (float u) noexcept
    {
        const float c = std::min (1.0f, std::max (-1.0f, u));
        return c - c * c * c / 3.0f;
    }
#if CHARREL_LOUDNESS_SSE
    static inline __m128 f (__m128 u) noexcept
    {
        const __m128 c = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), u));
        // Divides by 3 rather than multiplying by a reciprocal, which would round differently from
        // the one-value form.
        return _mm_sub_ps (c, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (c, c), c), _mm_set1_ps (3.0f)));
    }
#endif
};

// The first input sample of a chunk that lies on the decimation grid, given the number of
// samples offered before it.
inline int firstOnGrid (std::uint32_t phase, int decimation) noexcept
{
    const auto d = (std::uint32_t) decimation;
    // The outer remainder turns a full step into 0 when the phase is already on the grid. With a
    // decimation of 4, phase 6 gives 4 - 2 = 2 (overall sample 8), and phase 8 gives 4 % 4 = 0.
    return (int) ((d - phase % d) % d);
}

#if CHARREL_LOUDNESS_SSE
// The weighting pair (the shelf, then the high-pass, whose b2 is its b0) in four lanes, each
// lane the one-value arithmetic of LoudnessModel::weight.
struct WeightingLanes
{
    __m128 sb0, sb1, sb2, sa1, sa2, hb0, hb1, ha1, ha2;

    template <typename Shelf, typename HighPass>
    WeightingLanes (const Shelf& shelf, const HighPass& highPass) noexcept
        : sb0 (_mm_set1_ps (shelf.b0)), sb1 (_mm_set1_ps (shelf.b1)), sb2 (_mm_set1_ps (shelf.b2)),
          sa1 (_mm_set1_ps (shelf.a1)), sa2 (_mm_set1_ps (shelf.a2)), hb0 (_mm_set1_ps (highPass.b0)),
          hb1 (_mm_set1_ps (highPass.b1)), ha1 (_mm_set1_ps (highPass.a1)), ha2 (_mm_set1_ps (highPass.a2))
    {
    }

    /** Weights x, advancing the shelf's (z1, z2) and the high-pass's (h1, h2). */
    inline __m128 step (__m128 x, __m128& z1, __m128& z2, __m128& h1, __m128& h2) const noexcept
    {
        // Each section keeps two delayed sums. z1 must be updated before z2, because it takes in
        // the old z2. The grouping of the additions follows weight exactly; another grouping would
        // round differently and break the match between the two forms.
        const __m128 s = _mm_add_ps (_mm_mul_ps (sb0, x), z1);
        z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (sb1, x), _mm_mul_ps (sa1, s)), z2);
        z2 = _mm_sub_ps (_mm_mul_ps (sb2, x), _mm_mul_ps (sa2, s));
        const __m128 y = _mm_add_ps (_mm_mul_ps (hb0, s), h1);
        h1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (hb1, s), _mm_mul_ps (ha1, y)), h2);
        h2 = _mm_sub_ps (_mm_mul_ps (hb0, s), _mm_mul_ps (ha2, y));
        return y;
    }
};
#endif
} // namespace

// Derives everything that depends on the sample rate, the drive range and the channel count, then
// clears the learned state. inputScale and newInterStageGain must not be zero, since outputScale
// divides by both.
void LoudnessModel::prepare (int newKind, float inputScale, float driveDb, float driveCurve, float newInterStageGain,
                             double sampleRate, int newNumChannels) noexcept
{
    kind = newKind;
    numChannels = juce::jlimit (1, 2, newNumChannels);
    // Rounds to the whole step that brings the analysis rate nearest 24 kHz, and never below 1:
    // 44100 Hz gives 2, 96000 Hz gives 4, 8000 Hz gives 1.
    decimation = std::max (1, (int) (sampleRate / 24000.0 + 0.5));
    // Three seconds, counted in analysed samples because learn advances by those: 72000 at 48 kHz
    // with a decimation of 2.
    learnTime = (float) (3.0 * sampleRate / decimation);
    // The settling time in the same unit: 120 analysed samples at 48 kHz.
    settledCorrectionCount = correctionSettleSeconds * sampleRate / decimation;

    // The analysed samples alternate between the channels, so each channel's filters run at this rate.
    const double fa = sampleRate / decimation / numChannels;

    // driveCurve bends the breakpoint before it scales driveDb, and the decibels then become a
    // linear factor. A breakpoint at 1 gets the full driveDb, so 20 dB there means ten times
    // inputScale.
    for (int k = 0; k < numBreakpoints; ++k)
        breakpointGains[k] = inputScale * std::pow (10.0f, std::pow (breakpoints[k], driveCurve) * driveDb / 20.0f);

    interStageGain = newInterStageGain;
    // Takes the fixed gains back out. The curves have slope 1 at zero, so a very quiet sample
    // leaves the simulated circuit with just the drive's own gain applied.
    outputScale = 1.0f / (inputScale * interStageGain);

    {
        // A high shelf: unity gain at low frequencies, rising to A squared, about 4 dB, at the
        // top.
        const double A = std::pow (10.0, 0.099995);
        // Keeps the corner below half the filter rate when that rate is very low. At 48 kHz with
        // two channels fa is 12000, the limit is 5400, and the corner is not moved.
        const double f = std::min (0.45 * fa, 1681.97);
        const double w = 2.0 * juce::MathConstants<double>::pi * f / fa;
        const double beta = 2.0 * std::sqrt (A) * std::sin (w) / 1.4142;
        const double cw = std::cos (w);
        // Every coefficient is divided by n, which makes the leading feedback coefficient 1, so it
        // needs no field.
        const double n = (A + 1.0) - (A - 1.0) * cw + beta;
        shelf.b0 = (float) (A * ((A + 1.0) + (A - 1.0) * cw + beta) / n);
        shelf.b1 = (float) (-2.0 * A * ((A - 1.0) + (A + 1.0) * cw) / n);
        shelf.b2 = (float) (A * ((A + 1.0) + (A - 1.0) * cw - beta) / n);
        shelf.a1 = (float) (2.0 * ((A - 1.0) - (A + 1.0) * cw) / n);
        shelf.a2 = (float) (((A + 1.0) - (A - 1.0) * cw - beta) / n);
    }

    {
        const double w = 239.57785576275765 / fa;
        const double alpha = std::sin (w) / 1.0006;
        const double cw = std::cos (w);
        const double n = 1.0 + alpha;
        // b0 + b1 + b2 is zero, with b2 equal to b0, so a constant offset adds nothing to the
        // measured loudness once the filter has settled.
        highPass.b0 = (float) ((1.0 + cw) / 2.0 / n);
        highPass.b1 = (float) (-(1.0 + cw) / n);
        highPass.a1 = (float) (-2.0 * cw / n);
        highPass.a2 = (float) ((1.0 - alpha) / n);
    }

    // Means and filter states gathered with the former gains or rate would not fit the new
    // coefficients.
    reset();
}

// Forgets all learning and restarts the sampling grid. outputGain then returns the make-up gain
// until enough output has been measured again.
void LoudnessModel::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        breakpointFilters[c] = {};
        inputFilters[c] = {};
        outputFilters[c] = {};
    }

    std::fill (std::begin (learnedPredicted), std::end (learnedPredicted), 0.0f);
    learnedInput = 0.0f;
    learnedOutput = 0.0f;
    learnedAtDrive = 0.0f;
    // With the counts at zero, the next accepted chunk gets a weight of n / n = 1 and replaces the
    // zeroed means outright.
    learnedCount = 0.0;
    correctionCount = 0.0;
    samplePhase = 0;
    channelToggle = 0;
    // Gains worked out by the model are at least 0.01, so a negative value cannot be mistaken for
    // one.
    rampGain = -1.0f;
}

// Finds the segment of the breakpoint table that holds drive. The breakpoints must rise strictly,
// or the division below could be by zero.
LoudnessModel::BreakpointPosition LoudnessModel::positionOf (float drive) noexcept
{
    int i = 0;

    // Stops at the last segment, so index + 1 is a valid breakpoint wherever the position is used.
    while (i < numBreakpoints - 2 && drive > breakpoints[i + 1])
        ++i;

    // A drive midway between two breakpoints gives 0.5. One outside the table is held at the
    // nearer end rather than extrapolated.
    return { i, juce::jlimit (0.0f, 1.0f, (drive - breakpoints[i]) / (breakpoints[i + 1] - breakpoints[i])) };
}

void LoudnessModel::setBreakpointPosition (float drive) noexcept
{
    const auto position = positionOf (drive);
    breakpointIndex = position.index;
    breakpointFrac = position.frac;
}

// One sample through the shelf and then the high-pass. The state must belong to the sample's own
// channel, and the steps must stay in line with WeightingLanes::step.
float LoudnessModel::weight (float x, WeightingState& state) const noexcept
{
    const float s = shelf.b0 * x + state.shelfZ1;
    state.shelfZ1 = shelf.b1 * x - shelf.a1 * s + state.shelfZ2;
    state.shelfZ2 = shelf.b2 * x - shelf.a2 * s;

    const float y = highPass.b0 * s + state.highPassZ1;
    state.highPassZ1 = highPass.b1 * s - highPass.a1 * y + state.highPassZ2;
    state.highPassZ2 = highPass.b0 * s - highPass.a2 * y;
    return y;
}

void LoudnessModel::analyse (const juce::AudioBuffer<float>& input, int numInputChannels, float drive,
                             bool atDrive) noexcept
{
    analyse (input.getArrayOfReadPointers(), input.getNumSamples(), numInputChannels, drive, atDrive);
}

// Starts a new chunk: clears its sums, then runs the curve chosen by kind. With atDrive false,
// chunkAtDrive stays zero.
void LoudnessModel::analyse (const float* const* input, int numSamples, int numInputChannels, float drive,
                             bool atDrive) noexcept
{
    const int ch = std::min (numChannels, numInputChannels);
    setBreakpointPosition (drive);

    std::fill (std::begin (chunkPredicted), std::end (chunkPredicted), 0.0f);
    chunkInput = 0.0f;
    chunkAtDrive = 0.0f;
    chunkCount = 0;
    chunkPeak = 0.0f;
    // Saved before predict moves both on, so that measureOutput can find the same samples again.
    chunkStartPhase = samplePhase;
    chunkStartToggle = channelToggle;

    // Any kind other than 0 or 1 gets the WellPredictor curve.
    if (kind == 0)
        predictRare (input, numSamples, ch, atDrive);
    else if (kind == 1)
        predictMedium (input, numSamples, ch, atDrive);
    else
        predictWell (input, numSamples, ch, atDrive);
}

void LoudnessModel::predictRare (const float* const* input, int numSamples, int ch, bool atDrive) noexcept
{
    predict<RarePredictor> (input, numSamples, ch, atDrive);
}

void LoudnessModel::predictMedium (const float* const* input, int numSamples, int ch, bool atDrive) noexcept
{
    predict<MediumPredictor> (input, numSamples, ch, atDrive);
}

void LoudnessModel::predictWell (const float* const* input, int numSamples, int ch, bool atDrive) noexcept
{
    predict<WellPredictor> (input, numSamples, ch, atDrive);
}

template <typename Curve>
void LoudnessModel::predict (const float* const* input, int numSamples, int ch, bool atDrive) noexcept
{
    const int firstIndex = firstOnGrid (samplePhase, decimation);
    // Counts all samples offered, not just the analysed ones, so the grid runs on across chunks.
    // With a decimation of 2 and chunks of 3, the first uses indices 0 and 2, the next index 1,
    // which is overall sample 4.
    samplePhase += (std::uint32_t) numSamples;

    // With two channels the analysed samples alternate between them.
    const bool alternate = ch >= 2;
    // -1 tells the group code to skip the sum at the current drive.
    const int atIndex = atDrive ? breakpointIndex : -1;

#if CHARREL_HAS_WIDE_LANES
    // The initialisers are positional, so their order must follow the fields of
    // PredictorCoefficients.
    const wideLanes::PredictorCoefficients wideCoefficients{
        breakpointGains, shelf.b0,    shelf.b1,    shelf.b2,    shelf.a1,       shelf.a2,
        highPass.b0,     highPass.b1, highPass.a1, highPass.a2, interStageGain, outputScale
    };
    const wideLanes::PredictorStates wideStates[2]{
        { breakpointFilters[0].shelfZ1, breakpointFilters[0].shelfZ2, breakpointFilters[0].highPassZ1,
          breakpointFilters[0].highPassZ2 },
        { breakpointFilters[1].shelfZ1, breakpointFilters[1].shelfZ2, breakpointFilters[1].highPassZ1,
          breakpointFilters[1].highPassZ2 }
    };
#endif

    // The samples are gathered a group at a time, weighted, then taken through the breakpoints.
    constexpr int groupSize = 64;
    float xs[groupSize];

    for (int idx = firstIndex; idx < numSamples;)
    {
        // Read before the gathering loop, which advances the toggle.
        const int firstChannel = alternate ? (int) (channelToggle & 1u) : 0;
        int count = 0;

        float peak = chunkPeak;

        for (; count < groupSize && idx < numSamples; ++count, idx += decimation)
        {
            // The toggle outlives the chunk, so the channels keep alternating across chunk borders
            // and each channel's filters see evenly spaced samples.
            xs[count] = input[alternate ? (int) (channelToggle++ & 1u) : 0][idx];
            peak = std::max (peak, std::abs (xs[count]));
        }

        chunkPeak = peak;
        chunkCount += count;
        addWeightedSquares (xs, count, alternate, firstChannel, inputFilters, chunkInput);

#if CHARREL_HAS_WIDE_LANES
        if (wideLanes::available)
        {
            wideLanes::predictBreakpoints (kind, xs, count, alternate, firstChannel, wideCoefficients, wideStates,
                                           chunkPredicted, atIndex, breakpointFrac, chunkAtDrive);
            // Both paths add to the same sums, so running the narrower one as well would count the
            // group twice. idx has already moved on.
            continue;
        }
#endif
        predictGroup<Curve> (xs, count, alternate, firstChannel, atIndex);
    }
}

template <typename Curve>
void LoudnessModel::predictGroup (const float* xs, int count, bool alternate, int firstChannel, int atIndex) noexcept
{
    alignas (16) float squares[numBreakpoints];

#if CHARREL_LOUDNESS_SSE
    const WeightingLanes weighting (shelf, highPass);
    const __m128 stageGain = _mm_set1_ps (interStageGain), scale = _mm_set1_ps (outputScale);
#endif

    for (int j = 0; j < count; ++j)
    {
        const float x = xs[j];
        // Value j belongs to the first channel when j is even: with firstChannel 1, j = 3 gives (1
        // + 3) & 1 = 0.
        auto& states = breakpointFilters[alternate ? (firstChannel + j) & 1 : 0];

#if CHARREL_LOUDNESS_SSE
        // Steps in fours with aligned loads and stores, so numBreakpoints must be a multiple of 4
        // and the gain, state and sum arrays must lie on 16-byte boundaries.
        for (int k = 0; k < numBreakpoints; k += 4)
        {
            const __m128 xv = _mm_set1_ps (x);

            const __m128 v = _mm_mul_ps (
                Curve::f (_mm_mul_ps (stageGain, Curve::f (_mm_mul_ps (xv, _mm_load_ps (breakpointGains + k))))),
                scale);

            __m128 z1 = _mm_load_ps (states.shelfZ1 + k), z2 = _mm_load_ps (states.shelfZ2 + k);
            __m128 h1 = _mm_load_ps (states.highPassZ1 + k), h2 = _mm_load_ps (states.highPassZ2 + k);
            const __m128 p = weighting.step (v, z1, z2, h1, h2);
            _mm_store_ps (states.shelfZ1 + k, z1);
            _mm_store_ps (states.shelfZ2 + k, z2);
            _mm_store_ps (states.highPassZ1 + k, h1);
            _mm_store_ps (states.highPassZ2 + k, h2);

            const __m128 square = _mm_mul_ps (p, p);
            _mm_store_ps (squares + k, square);
            _mm_store_ps (chunkPredicted + k, _mm_add_ps (_mm_load_ps (chunkPredicted + k), square));
        }
#else
        for (int k = 0; k < numBreakpoints; ++k)
        {
            const float v = Curve::f (interStageGain * Curve::f (x * breakpointGains[k])) * outputScale;

            const float s = shelf.b0 * v + states.shelfZ1[k];
            states.shelfZ1[k] = shelf.b1 * v - shelf.a1 * s + states.shelfZ2[k];
            states.shelfZ2[k] = shelf.b2 * v - shelf.a2 * s;

            const float p = highPass.b0 * s + states.highPassZ1[k];
            states.highPassZ1[k] = highPass.b1 * s - highPass.a1 * p + states.highPassZ2[k];
            states.highPassZ2[k] = highPass.b0 * s - highPass.a2 * p;

            squares[k] = p * p;
            chunkPredicted[k] += squares[k];
        }
#endif

        // Interpolates the squares, as learn and outputGainAt interpolate the means: 0.2 and 0.4
        // with a fraction of 0.25 add 0.25.
        if (atIndex >= 0)
            chunkAtDrive += squares[atIndex] + (squares[atIndex + 1] - squares[atIndex]) * breakpointFrac;
    }
}

// Sums the weighted squares of the real output at the positions analyse used. The output must be
// as long as the analysed input, because learn divides this sum by the input's count.
void LoudnessModel::measureOutput (const juce::AudioBuffer<float>& output, int numOutputChannels) noexcept
{
    const int ch = std::min (numOutputChannels, numChannels);
    const int numSamples = output.getNumSamples();
    const bool alternate = ch >= 2;
    // A local copy, since analyse has already advanced channelToggle for this chunk.
    std::uint32_t toggle = chunkStartToggle;
    chunkOutput = 0.0f;

    constexpr int groupSize = 64;
    float ys[groupSize];

    for (int idx = firstOnGrid (chunkStartPhase, decimation); idx < numSamples;)
    {
        const int firstChannel = alternate ? (int) (toggle & 1u) : 0;
        int count = 0;

        for (; count < groupSize && idx < numSamples; ++count, idx += decimation)
            ys[count] = output.getReadPointer (alternate ? (int) (toggle++ & 1u) : 0)[idx];

        addWeightedSquares (ys, count, alternate, firstChannel, outputFilters, chunkOutput);
    }
}

void LoudnessModel::addWeightedSquares (const float* xs, int count, bool alternate, int firstChannel,
                                        WeightingState (&states)[2], float& sum) const noexcept
{
    float total = sum;
    int j = 0;

#if CHARREL_LOUDNESS_SSE
    if (alternate && count > 1)
    {
        // Even values in lane 0 with the first channel's filters, odd ones in lane 1 with the
        // other's: two independent chains side by side, each lane the one-value arithmetic.
        WeightingState& even = states[firstChannel];
        WeightingState& odd = states[1 - firstChannel];
        const WeightingLanes weighting (shelf, highPass);
        __m128 z1 = _mm_setr_ps (even.shelfZ1, odd.shelfZ1, 0.0f, 0.0f);
        __m128 z2 = _mm_setr_ps (even.shelfZ2, odd.shelfZ2, 0.0f, 0.0f);
        __m128 h1 = _mm_setr_ps (even.highPassZ1, odd.highPassZ1, 0.0f, 0.0f);
        __m128 h2 = _mm_setr_ps (even.highPassZ2, odd.highPassZ2, 0.0f, 0.0f);
        alignas (16) float squares[4];

        // Takes whole pairs only; an odd last value is left to the loop at the end.
        for (; j + 1 < count; j += 2)
        {
            const __m128 x = _mm_setr_ps (xs[j], xs[j + 1], 0.0f, 0.0f);
            const __m128 y = weighting.step (x, z1, z2, h1, h2);
            _mm_store_ps (squares, _mm_mul_ps (y, y));
            // Added one by one in sample order, so the total rounds just as in the one-value loop.
            total += squares[0];
            total += squares[1];
        }

        // The states must be written back before the closing loop, which may need the first
        // channel's. Column 0 holds the even chain and column 1 the odd one.
        alignas (16) float lanes[4][4];
        _mm_store_ps (lanes[0], z1);
        _mm_store_ps (lanes[1], z2);
        _mm_store_ps (lanes[2], h1);
        _mm_store_ps (lanes[3], h2);
        even = { lanes[0][0], lanes[1][0], lanes[2][0], lanes[3][0] };
        odd = { lanes[0][1], lanes[1][1], lanes[2][1], lanes[3][1] };
    }
#endif

    for (; j < count; ++j)
    {
        const float y = weight (xs[j], states[alternate ? (firstChannel + j) & 1 : 0]);
        total += y * y;
    }

    sum = total;
}

// Folds the chunk into the running means. Without output, only the input and the predictions are
// learned and the correction is left as it was.
void LoudnessModel::learn (bool withOutput) noexcept
{
    const int n = chunkCount;

    if (n == 0)
        return;

    // A chunk whose peak reaches the ceiling is not learned, and the filters are cleared so that
    // its tail does not leak into later chunks.
    if (!(chunkPeak < programmeCeiling))
    {
        for (int c = 0; c < 2; ++c)
        {
            breakpointFilters[c] = {};
            inputFilters[c] = {};
            outputFilters[c] = {};
        }
        return;
    }

    const float m = chunkInput / (float) n;

    // Near silence, a mean square under -70 dB, leaves the means as they are, so the gain holds
    // through pauses.
    if (m < 1.0e-7f)
        return;

    learnedCount += n;
    // A plain average at first, then an exponential one. With a learnTime of 72000 and chunks of
    // 240, the weight starts at 1 and falls as 240 / learnedCount until it meets the floor of
    // about 0.0033.
    const float a = std::max ((float) (n / learnedCount), 1.0f - std::exp (-(float) n / learnTime));

    learnedInput += (m - learnedInput) * a;

    for (int k = 0; k < numBreakpoints; ++k)
        learnedPredicted[k] += (chunkPredicted[k] / (float) n - learnedPredicted[k]) * a;

    if (!withOutput)
        return;

    const int i = breakpointIndex;
    const float predicted = learnedPredicted[i] + (learnedPredicted[i + 1] - learnedPredicted[i]) * breakpointFrac;
    // Scales the chunk by the learned input over the learned prediction at this drive, so that
    // chunks heard at a loud drive setting do not outweigh the others. Means of 0.02 and 0.08 give
    // 0.25.
    const float q = predicted > 1.0e-30f ? learnedInput / predicted : 1.0f;

    correctionCount += n;
    // Uses a third of learnTime, one second, so the correction follows faster than the
    // predictions. It has its own count because chunks learned without output do not advance it.
    const float b = std::max ((float) (n / correctionCount), 1.0f - std::exp (-(float) n / (learnTime * 0.33333334f)));

    // Both means take the same q and b, so their ratio compares the real circuit with the
    // simulated one over the same chunks.
    learnedOutput += (q * chunkOutput / (float) n - learnedOutput) * b;
    learnedAtDrive += (q * chunkAtDrive / (float) n - learnedAtDrive) * b;
}

// Uses the position stored by the latest analyse call.
float LoudnessModel::outputGain (float makeupGain) const noexcept
{
    return outputGainAt ({ breakpointIndex, breakpointFrac }, makeupGain);
}

// Answers for any drive without disturbing the stored position.
float LoudnessModel::outputGainAt (float drive, float makeupGain) const noexcept
{
    return outputGainAt (positionOf (drive), makeupGain);
}

float LoudnessModel::outputGainAt (BreakpointPosition position, float makeupGain) const noexcept
{
    if (!(learnedCount > 0.0) || correctionCount < settledCorrectionCount)
        return makeupGain;

    const int i = position.index;
    float predicted = learnedPredicted[i] + (learnedPredicted[i + 1] - learnedPredicted[i]) * position.frac;

    float correction = 1.0f;

    // Stays at 1 while either mean is too small to give a meaningful ratio.
    if (correctionCount > 0.0 && learnedAtDrive > 1.0e-20f && learnedOutput > 1.0e-20f)
        correction = learnedOutput / learnedAtDrive;

    predicted = correction * predicted;

    if (predicted <= 1.0e-20f || learnedInput <= 1.0e-20f)
        return makeupGain;

    // The ratio is one of powers, so the root makes it an amplitude gain: 0.02 over 0.08 gives
    // 0.5. The limits keep the gain between 0.01 and about 15.85, or -40 to +24 dB.
    return std::sqrt (juce::jlimit (0.0001f, 251.19f, learnedInput / predicted));
}
