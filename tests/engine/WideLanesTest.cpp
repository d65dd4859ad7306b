/*
 * Holds the eight-lane AVX2 loops to the same arithmetic done one sample at a time, with exact
 * float equality instead of a tolerance. The predictor test feeds the same random runs to two sets
 * of filter states and sums and compares them after each run; the states carry on from run to run,
 * so a difference would spread. The second test sends one input list through the single-step and
 * the block form of the Rare curve, each with a memory of its own. Both skip where the wide loops
 * are unavailable.
 */
#include "engine/WideLanes.h"
#include "engine/Kernels.h"
#include "engine/LoudnessModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if CHARREL_HAS_WIDE_LANES
namespace
{
float predictorCurve (int kind, float u)
{
    if (kind == 0)
        return u / (1.0f + std::abs (u));

    if (kind == 1)
        return u / std::sqrt (1.0f + u * u);

    // Any other kind clamps first, so the cubic levels off at 2/3: u = 2 gives c = 1 and 1 - 1/3.
    const float c = std::min (1.0f, std::max (-1.0f, u));
    return c - c * c * c / 3.0f;
}

// The eight-lane predictor against the model's arithmetic written out one value and one
// breakpoint at a time: the same bits for every curve, input, filter state and drive sum, with one
// channel or two alternating (from either channel), in runs of any length.
TEST (WideLanes, PredictorGivesTheBitsOfOneBreakpointAtATime)
{
    if (!wideLanes::available)
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (31);

    for (int kind = 0; kind < 3; ++kind)
    {
        LoudnessModel model;
        model.prepare (kind, 0.8f, 24.0f, 1.4f, 1.6f, 48000.0, 2);
        const auto& s = model.shelf;
        const auto& h = model.highPass;
        const wideLanes::PredictorCoefficients k{
            model.breakpointGains, s.b0, s.b1, s.b2, s.a1, s.a2, h.b0, h.b1, h.a1, h.a2, model.interStageGain,
            model.outputScale
        };
        LoudnessModel::BreakpointStates wide[2], expected[2];
        // These refer to the arrays in wide, so the state the call leaves behind can be read from
        // there afterwards.
        const wideLanes::PredictorStates wideStates[2]{
            { wide[0].shelfZ1, wide[0].shelfZ2, wide[0].highPassZ1, wide[0].highPassZ2 },
            { wide[1].shelfZ1, wide[1].shelfZ2, wide[1].highPassZ1, wide[1].highPassZ2 }
        };
        // Running totals over the 60 runs of a curve, not reset in between.
        float wideSums[8]{}, expectedSums[8]{}, wideAtDrive = 0.0f, expectedAtDrive = 0.0f;

        for (int run = 0; run < 60; ++run)
        {
            const int count = run % 7 == 0 ? 1 : 1 + random.nextInt (100);
            const bool alternate = run % 3 != 0;
            const int first = alternate ? random.nextInt (2) : 0;
            // Minus one leaves the drive sum untouched. Otherwise the index stops at 6, because
            // the interpolation also reads atIndex + 1 and there are eight breakpoints.
            const int atIndex = run % 4 == 0 ? -1 : random.nextInt (7);
            const float atFrac = random.nextFloat();
            std::vector<float> xs ((size_t) count);

            for (int j = 0; j < count; ++j)
                xs[(size_t) j] = j % 97 == 0 ? 0.0f : 4.0f * (random.nextFloat() - 0.5f);

            wideLanes::predictBreakpoints (kind, xs.data(), count, alternate, first, k, wideStates, wideSums, atIndex,
                                           atFrac, wideAtDrive);

            for (int j = 0; j < count; ++j)
            {
                // With first = 1 the samples go to channels 1, 0, 1 and so on; a run that does not
                // alternate stays on channel 0's state.
                auto& e = expected[alternate ? (first + j) & 1 : 0];
                float squares[8];

                for (int b = 0; b < 8; ++b)
                {
                    const float x = xs[(size_t) j];
                    const float v = predictorCurve (kind, model.interStageGain
                                                              * predictorCurve (kind, x * model.breakpointGains[b]))
                                    * model.outputScale;
                    const float sv = s.b0 * v + e.shelfZ1[b];
                    // The first state takes in the second one's old value, so it must be updated
                    // before the next line replaces that.
                    e.shelfZ1[b] = s.b1 * v - s.a1 * sv + e.shelfZ2[b];
                    e.shelfZ2[b] = s.b2 * v - s.a2 * sv;
                    const float p = h.b0 * sv + e.highPassZ1[b];
                    e.highPassZ1[b] = h.b1 * sv - h.a1 * p + e.highPassZ2[b];
                    // b0 serves again as the third feed-forward coefficient; the set handed to the
                    // wide loop has no separate one for the high-pass either.
                    e.highPassZ2[b] = h.b0 * sv - h.a2 * p;
                    squares[b] = p * p;
                    expectedSums[b] += squares[b];
                }

                // Linear between neighbouring breakpoints: squares of 4 and 8 with atFrac 0.25 add
                // 5.
                if (atIndex >= 0)
                    expectedAtDrive += squares[atIndex] + (squares[atIndex + 1] - squares[atIndex]) * atFrac;
            }

            for (int c = 0; c < 2; ++c)
            {
                for (int b = 0; b < 8; ++b)
                {
                    ASSERT_EQ (wide[c].shelfZ1[b], expected[c].shelfZ1[b]) << kind << " " << run << " " << c << b;
                    ASSERT_EQ (wide[c].shelfZ2[b], expected[c].shelfZ2[b]) << kind << " " << run << " " << c << b;
                    ASSERT_EQ (wide[c].highPassZ1[b], expected[c].highPassZ1[b]) << kind << " " << run << " " << c << b;
                    ASSERT_EQ (wide[c].highPassZ2[b], expected[c].highPassZ2[b]) << kind << " " << run << " " << c << b;
                }
            }

            for (int b = 0; b < 8; ++b)
                ASSERT_EQ (wideSums[b], expectedSums[b]) << kind << " " << run << " " << b;

            ASSERT_EQ (wideAtDrive, expectedAtDrive) << kind << " " << run;
        }
    }
}

// Rare's far steps take log1p: eight lanes through SLEEF's AVX2 build, one sample through its
// dispatched four-lane form. Every step here is far (beyond the series), over many magnitudes.
TEST (WideLanes, RareFarStepsGiveTheBitsOfTheSampleBySampleStep)
{
    if (!wideLanes::available)
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (5);
    std::vector<float> inputs (20001), auxiliaries (20001);
    AntiAliasMemory stepMemory, blockMemory;

    // Magnitudes run from about 0.03 to 32 with a random sign. Element 0 stays zero and neither
    // side processes it.
    for (size_t i = 1; i < inputs.size(); ++i)
        inputs[i] = (random.nextBool() ? 1.0f : -1.0f) * std::pow (10.0f, 3.0f * random.nextFloat() - 1.5f);

    std::vector<float> expected;

    // Must come before the block call, which writes its results over inputs.
    for (size_t i = 1; i < inputs.size(); ++i)
        expected.push_back (antiAliased<RareCurve> (inputs[i], stepMemory));

    antiAliasedBlock<RareCurve> (inputs.data() + 1, auxiliaries.data() + 1, inputs.data() + 1, (int) inputs.size() - 1,
                                 blockMemory);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (inputs[i + 1], expected[i]) << i;
}
} // namespace
#endif
