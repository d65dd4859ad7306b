/*
 * Holds the eight-lane AVX2 code to the results of the same arithmetic done one value at a time,
 * bit for bit. Each test feeds the same random input to both paths, keeps separate filter or curve
 * memory for each, and compares with exact equality. Both skip on a processor without AVX2.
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
// The reference curves: for u = 1 they give 0.5, about 0.707 and about 0.667. The order of
// operations is part of the reference, since regrouping could change the last bit.
float predictorCurve (int kind, float u)
{
    if (kind == 0)
        return u / (1.0f + std::abs (u));

    if (kind == 1)
        return u / std::sqrt (1.0f + u * u);

    // Without the clamp the cubic would turn back: u = 2 would give about -0.667 instead of
    // staying at 0.667.
    const float c = std::min (1.0f, std::max (-1.0f, u));
    return c - c * c * c / 3.0f;
}

// The eight-lane predictor step against the model's arithmetic written out one breakpoint at a
// time: the same bits for every curve, input and filter state.
TEST (WideLanes, PredictorStepGivesTheBitsOfOneBreakpointAtATime)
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
        LoudnessModel::BreakpointStates wide, expected;
        float wideSquares[8]{}, wideSums[8]{}, expectedSums[8]{};

        for (int step = 0; step < 2000; ++step)
        {
            // Every 97th input, the first included, is exactly zero; the others lie between -2 and
            // 2.
            const float x = step % 97 == 0 ? 0.0f : 4.0f * (random.nextFloat() - 0.5f);
            wideLanes::predictBreakpoints (kind, x, k, wide.shelfZ1, wide.shelfZ2, wide.highPassZ1, wide.highPassZ2,
                                           wideSquares, wideSums);

            for (int b = 0; b < 8; ++b)
            {
                const float v =
                    predictorCurve (kind, model.interStageGain * predictorCurve (kind, x * model.breakpointGains[b]))
                    * model.outputScale;
                const float sv = s.b0 * v + expected.shelfZ1[b];
                // The first state takes in the old second state, so it must be updated before the
                // next line overwrites that.
                expected.shelfZ1[b] = s.b1 * v - s.a1 * sv + expected.shelfZ2[b];
                expected.shelfZ2[b] = s.b2 * v - s.a2 * sv;
                const float p = h.b0 * sv + expected.highPassZ1[b];
                expected.highPassZ1[b] = h.b1 * sv - h.a1 * p + expected.highPassZ2[b];
                // b0 serves here as the third numerator coefficient, which the high-pass lacks as
                // a separate one.
                expected.highPassZ2[b] = h.b0 * sv - h.a2 * p;
                expectedSums[b] += p * p;

                ASSERT_EQ (wideSquares[b], p * p) << kind << " " << step << " " << b;
                ASSERT_EQ (wide.highPassZ2[b], expected.highPassZ2[b]) << kind << " " << step << " " << b;
                // The sums are never cleared within a curve, so one differing bit can carry on
                // into later steps.
                ASSERT_EQ (wideSums[b], expectedSums[b]) << kind << " " << step << " " << b;
            }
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

    // Magnitudes spread evenly by exponent from about 0.03 to 31.6, with random sign.
    for (size_t i = 1; i < inputs.size(); ++i)
        inputs[i] = (random.nextBool() ? 1.0f : -1.0f) * std::pow (10.0f, 3.0f * random.nextFloat() - 1.5f);

    std::vector<float> expected;

    // Has to run before the block call, which overwrites inputs in place.
    for (size_t i = 1; i < inputs.size(); ++i)
        expected.push_back (antiAliased<RareCurve> (inputs[i], stepMemory));

    antiAliasedBlock<RareCurve> (inputs.data() + 1, auxiliaries.data() + 1, inputs.data() + 1, (int) inputs.size() - 1,
                                 blockMemory);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (inputs[i + 1], expected[i]) << i;
}
} // namespace
#endif
