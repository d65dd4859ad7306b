#include "engine/Kernels.h"
#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
template <typename T>
class AntiAliasedCurve : public ::testing::Test
{
};

using Curves = ::testing::Types<RareCurve, MediumCurve, WellCurve>;
TYPED_TEST_SUITE (AntiAliasedCurve, Curves);

// The first call only stores u. In the second the distance is zero, so the midpoint rule applies,
// and the midpoint of u and u is u itself.
TYPED_TEST (AntiAliasedCurve, UnchangedInputGivesTheCurveItself)
{
    for (const float u : { -3.0f, -0.7f, 0.0f, 0.25f, 0.9f, 1.5f })
    {
        AntiAliasMemory memory;
        antiAliased<TypeParam> (u, memory);
        EXPECT_EQ (antiAliased<TypeParam> (u, memory), TypeParam::f (u)) << u;
    }
}

// A fresh memory stands for a previous input of 0 with antiderivative 0, so the first output is
// the mean of the curve from 0 to u. For WellCurve and u = 0.4 that is 0.07787 / 0.4, about 0.195,
// not the curve's own value. The call must also leave u and its antiderivative behind for the next
// sample.
TYPED_TEST (AntiAliasedCurve, FirstSampleAfterResetStartsFromZero)
{
    for (const float u : { -2.0f, -0.3f, 0.4f, 1.7f })
    {
        AntiAliasMemory memory;
        const float y = antiAliased<TypeParam> (u, memory);
        EXPECT_EQ (y, TypeParam::mean (u, 0.0f, TypeParam::auxiliary (u), TypeParam::auxiliary (0.0f))) << u;
        EXPECT_NEAR (y, TypeParam::antiderivative (u) / u, 1.0e-6f) << u;
        EXPECT_EQ (memory.input, u);
        EXPECT_EQ (memory.antiderivative, TypeParam::antiderivative (u));
    }

    // 4e-6 from the initial 0 is below the threshold, so the curve is read at the midpoint, 2e-6.
    AntiAliasMemory tiny;
    EXPECT_EQ (antiAliased<TypeParam> (4.0e-6f, tiny), TypeParam::f (2.0e-6f));
}

TYPED_TEST (AntiAliasedCurve, QuotientFromTheBoundaryOn)
{
    // 2e-5f is exactly twice 1e-5f, so their float difference is exactly 1e-5f.
    const float p = 1.0e-5f, u = 2.0e-5f;
    // The rest only means something if the distance is exactly the threshold, so the test stops
    // here otherwise.
    ASSERT_EQ (u - p, 1.0e-5f);

    // Filling the memory directly acts as if p had been the last input. A distance of exactly 1e-5
    // already takes the mean; the midpoint rule applies only below it.
    AntiAliasMemory memory{ p, TypeParam::antiderivative (p) };
    EXPECT_EQ (antiAliased<TypeParam> (u, memory),
               TypeParam::mean (u, p, TypeParam::auxiliary (u), TypeParam::auxiliary (p)));

    // The next float below u brings the distance just under the threshold.
    const float inside = std::nextafter (u, 0.0f);
    AntiAliasMemory near{ p, TypeParam::antiderivative (p) };
    EXPECT_EQ (antiAliased<TypeParam> (inside, near), TypeParam::f ((inside + p) / 2.0f));
}

// The unnamed first parameter only selects the overload for the curve under test.
double referenceAntiderivative (RareCurve, double u) { return std::abs (u) - std::log1p (std::abs (u)); }
double referenceAntiderivative (MediumCurve, double u) { return std::sqrt (1.0 + u * u) - 1.0; }

double referenceAntiderivative (WellCurve, double u)
{
    const double a = std::abs (u);
    return a <= 1.0 ? u * u / 2.0 - u * u * u * u / 12.0 : (a - 1.0) * 2.0 / 3.0 + 5.0 / 12.0;
}

// The mean of f between two inputs against the quotient of antiderivatives in double precision:
// never further off than the plain float quotient, and within a few float roundings of the
// curve's range everywhere, also for inputs just over the midpoint rule's threshold apart.
TYPED_TEST (AntiAliasedCurve, MeanIsAtLeastAsAccurateAsThePlainQuotient)
{
    juce::Random random (31);
    double worstMean = 0.0, worstQuotient = 0.0;

    for (int k = 0; k < 20000; ++k)
    {
        const float p = 6.0f * (random.nextFloat() - 0.5f);
        // A third of the gaps lie between 1e-5 and 5e-5, where cancellation is worst; the others
        // reach +-0.005 or +-1.
        const float gap = k % 3 == 0 ? 1.0e-5f * (1.0f + 4.0f * random.nextFloat())
                                     : (k % 3 == 1 ? 0.01f : 2.0f) * (random.nextFloat() - 0.5f);
        const float u = p + gap;

        // Adding the gap to p rounds, so the actual distance can fall below the threshold. Such
        // pairs would go to the midpoint rule and are skipped.
        if (std::abs (u - p) < 1.0e-5f)
            continue;

        const double exact = (referenceAntiderivative (TypeParam{}, u) - referenceAntiderivative (TypeParam{}, p))
                             / ((double) u - (double) p);
        const float mean = TypeParam::mean (u, p, TypeParam::auxiliary (u), TypeParam::auxiliary (p));
        // Floats between 2 and 4 are about 2.4e-7 apart, so one rounding of an antiderivative in
        // that range, divided by a gap of 1e-5, is already an error of about 0.024.
        const float quotient = (TypeParam::antiderivative (u) - TypeParam::antiderivative (p)) / (u - p);
        worstMean = std::max (worstMean, std::abs (mean - exact));
        worstQuotient = std::max (worstQuotient, std::abs (quotient - exact));
    }

    EXPECT_LE (worstMean, worstQuotient);
    EXPECT_LT (worstMean, 5.0e-7);
}

TEST (WellCurve, FlatBeyondOneAndContinuousAtOne)
{
    // The first call crosses from 0 past the knee and its result is dropped. From then on both
    // ends of each mean lie on the flat part.
    AntiAliasMemory memory;
    antiAliased<WellCurve> (1.5f, memory);

    // Moving inputs: the mean of the flat curve, to float rounding; a held input: exactly 2/3.
    for (const float u : { 1.2f, 3.0f, 1.0001f, 7.0f })
        EXPECT_NEAR (antiAliased<WellCurve> (u, memory), 0.6666667f, 2.0e-6f) << u;

    EXPECT_EQ (antiAliased<WellCurve> (7.0f, memory), 0.6666667f);

    AntiAliasMemory negative;
    antiAliased<WellCurve> (-1.5f, negative);

    for (const float u : { -1.2f, -3.0f, -9.0f })
        EXPECT_NEAR (antiAliased<WellCurve> (u, negative), -0.6666667f, 2.0e-6f) << u;

    EXPECT_EQ (antiAliased<WellCurve> (-9.0f, negative), -0.6666667f);

    EXPECT_NEAR (WellCurve::antiderivative (1.0f), 0.41666666f, 1.0e-7f);
    // The formula changes branch just above 1; the antiderivative must not step down there.
    EXPECT_EQ (WellCurve::antiderivative (std::nextafter (1.0f, 2.0f)) >= WellCurve::antiderivative (1.0f), true);

    // Within +-1 the cubic is seen.
    AntiAliasMemory cubic;
    antiAliased<WellCurve> (0.5f, cubic);
    EXPECT_EQ (antiAliased<WellCurve> (0.5f, cubic), 0.5f - 0.5f * 0.5f * 0.5f / 3.0f);
}

// A prepared circuit whose bias follower is frozen, so the kernel sections can be seen alone.
struct KernelFixture : public ::testing::Test
{
    // With a coefficient of 0 the follower stays at its reset value and adds no bias. It has to be
    // set after the circuit's own prepare, so that it is not overwritten.
    void prepare (int index)
    {
        circuit.prepare (index, 48000.0, 512, 1);
        circuit.reset();
        circuit.channels[0].biasCoefficient = 0.0f;
    }

    // Feeds the samples straight into the kernel of the prepared page, without oversampling or
    // input gain, and returns the result. The circuit's state carries over from one call to the
    // next, which the tests below use.
    std::vector<float> run (const std::vector<float>& input)
    {
        std::vector<float> samples = input;
        float* data[]{ samples.data() };
        juce::dsp::AudioBlock<float> block (data, 1, samples.size());

        if (circuit.kind == 0)
            circuit.processRare (block, 1);
        else if (circuit.kind == 1)
            circuit.processMedium (block, 1);
        else
            circuit.processWell (block, 1);

        return samples;
    }

    PreampCircuit circuit;
};

TEST_F (KernelFixture, WellSlewLimiterBitesSixTimesAtFullDrive)
{
    prepare (2);
    circuit.shapedDrive = 1.0f;
    circuit.gridDepth = 0.0f;
    circuit.slewLimit = 0.22f;

    // Settles the limiter's last output at the negative end of the curve. These samples are
    // counted too, so the counters are cleared before the part that is measured.
    run (std::vector<float> (64, -10.0f));
    ASSERT_EQ (circuit.channels[0].slewLast, -0.6666667f);

    circuit.slewBites = 0;
    circuit.slewSamples = 0;
    const auto out = run (std::vector<float> (64, 10.0f));

    // The way from -2/3 to 2/3 is 1.333, and 1.333 / 0.22 is about 6.06. Six limited steps reach
    // 0.653, and the seventh needs only 0.013.
    EXPECT_EQ (circuit.slewBites, 6);
    EXPECT_EQ (circuit.slewSamples, 64);

    float expected = -0.6666667f;

    // The expected value is built up by repeated float addition, as the limiter does it, so the
    // rounding matches bit for bit.
    for (int i = 0; i < 6; ++i)
    {
        expected += 0.22f;
        EXPECT_EQ (out[(size_t) i], expected) << i;
    }

    EXPECT_EQ (out[6], 0.6666667f);
    EXPECT_EQ (out[63], 0.6666667f);
}

// The limit is 0.22 times 1 + 20 * (1 - shapedDrive): 0.22 at full drive and 21 * 0.22 = 4.62 at
// none. Silence is enough, because the limit depends on the drive and not on the signal.
TEST_F (KernelFixture, SlewLimitFollowsTheDrive)
{
    prepare (2);
    juce::AudioBuffer<float> chunk (1, 64);
    chunk.clear();

    circuit.processChunk (chunk, 1.0f, false);
    EXPECT_FLOAT_EQ (circuit.slewLimit, 0.22f);
    EXPECT_EQ (circuit.shapedDrive, 1.0f);

    circuit.processChunk (chunk, 0.0f, false);
    EXPECT_FLOAT_EQ (circuit.slewLimit, 4.62f);
    EXPECT_EQ (circuit.shapedDrive, 0.0f);
}

TEST_F (KernelFixture, GridChargeRisesDecaysAndStopsAtTheCeiling)
{
    prepare (1);
    circuit.shapedDrive = 1.0f;
    circuit.gridDepth = 0.9f;

    // Rise: 2 % of the gap per 2x sample while |x| - 0.3 exceeds the charge, then the decay.
    const float d = std::abs (1.3f) - 0.3f;
    run ({ 1.3f });
    // The charge is taken first and the decay applied to the result, giving about 0.02 * 0.9998 =
    // 0.019996. The second run starts from this value.
    const float first = (0.0f + (d - 0.0f) * 0.02f) * 0.9998f;
    EXPECT_EQ (circuit.channels[0].gridState, first);
    run ({ 1.3f });
    EXPECT_EQ (circuit.channels[0].gridState, std::min (1.2f, (first + (d - first) * 0.02f) * 0.9998f));

    // Ceiling: a long hard hit holds it at exactly 1.2.
    run (std::vector<float> (4000, 5.0f));
    EXPECT_EQ (circuit.channels[0].gridState, 1.2f);

    // Decay: quiet input (below the threshold) only decays it, by 0.9998 per 2x sample.
    float expected = 1.2f;

    // Multiplying step by step repeats the kernel's roundings; a single power would not match
    // exactly. 5000 steps of 0.0002 add up to about 1, so the charge falls to roughly 1.2 / e, or
    // 0.44.
    for (int i = 0; i < 5000; ++i)
        expected *= 0.9998f;

    run (std::vector<float> (5000, 0.1f));
    EXPECT_EQ (circuit.channels[0].gridState, expected);
    EXPECT_NEAR (expected, 1.2f * std::exp (-1.0f), 0.01f);
}

// The charge in lane groups (four decays where nothing rises) against the one-sample steps, over
// blocks of every length up to 13 so that groups and the single samples after them both run, in
// stretches of hard hits, of quiet and of both mixed.
TEST_F (KernelFixture, GridChargeGivesTheBitsOfTheOneSampleSteps)
{
    prepare (1);
    circuit.shapedDrive = 1.0f;
    circuit.gridDepth = 0.9f;
    juce::Random random (77);
    float expected = 0.0f;

    for (int block = 0; block < 600; ++block)
    {
        std::vector<float> input ((size_t) (block % 13 + 1));
        const float level = block % 40 < 10 ? 1.6f : (block % 40 < 20 ? 0.2f : 0.9f);

        for (auto& x : input)
        {
            x = level * (2.0f * random.nextFloat() - 1.0f);
            const float d = std::abs (x) - 0.3f;

            if (d > expected)
                expected = expected + (d - expected) * 0.02f;

            expected = std::min (1.2f, expected * 0.9998f);
        }

        run (input);
        ASSERT_EQ (circuit.channels[0].gridState, expected) << block;
    }

    EXPECT_GT (expected, 0.0f);
}

TEST_F (KernelFixture, SectionsActOnlyWhereTheVoicingHasThem)
{
    // Rare and Well never charge the grid; Rare and Medium never count slew.
    for (const int index : { 0, 2 })
    {
        prepare (index);
        juce::AudioBuffer<float> chunk (1, 256);

        for (int i = 0; i < 256; ++i)
            chunk.setSample (0, i, (i % 2 == 0) ? 0.9f : -0.9f);

        circuit.processWhole (chunk, 1.0f, false);
        EXPECT_EQ (circuit.channels[0].gridState, 0.0f);
        EXPECT_EQ (circuit.gridDepth, 0.0f);
    }

    for (const int index : { 0, 1 })
    {
        prepare (index);
        juce::AudioBuffer<float> chunk (1, 256);
        chunk.clear();
        circuit.processWhole (chunk, 1.0f, false);
        // slewSamples counts the samples that pass the limiter, not just those it holds back, so
        // even silence would show an active section.
        EXPECT_EQ (circuit.slewSamples, 0);
        EXPECT_EQ (circuit.slewLimit, 0.0f);
    }
}
} // namespace

namespace
{
// The block form of the anti-aliased stage (lane groups, computed backwards in place) gives the
// same bits as the sample-by-sample step, including runs of held and nearly held inputs.
template <typename Curve>
void checkBlockMatchesSteps()
{
    // 203 is odd, so the samples do not divide evenly into lane groups of an even width and some
    // are left over. Index 0 is a spare zero that only serves as the first sample's predecessor.
    juce::Random random (77);
    std::vector<float> inputs (203 + 1), antiderivatives (203 + 1), expected;
    AntiAliasMemory stepMemory{ 0.3f, Curve::antiderivative (0.3f) }, blockMemory = stepMemory;

    for (int i = 1; i < (int) inputs.size(); ++i)
    {
        const int kind = random.nextInt (4);
        const float previous = inputs[(size_t) i - 1];
        // Held inputs and rises of 4e-6 take the midpoint rule and the random ones nearly always
        // the mean, so one lane group can hold both kinds.
        inputs[(size_t) i] = kind == 0 ? previous : kind == 1 ? previous + 4.0e-6f : 3.0f * (random.nextFloat() - 0.5f);
    }

    // The single steps must run first, since the block call below overwrites the inputs with its
    // output.
    for (int i = 1; i < (int) inputs.size(); ++i)
        expected.push_back (antiAliased<Curve> (inputs[(size_t) i], stepMemory));

    antiAliasedBlock<Curve> (inputs.data() + 1, antiderivatives.data() + 1, inputs.data() + 1, (int) inputs.size() - 1,
                             blockMemory);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (inputs[i + 1], expected[i]) << i;

    // The memory has to match as well, or the next block would start from a different previous
    // sample.
    EXPECT_EQ (blockMemory.input, stepMemory.input);
    EXPECT_EQ (blockMemory.antiderivative, stepMemory.antiderivative);
}

TEST (AntiAliasedBlock, MatchesTheSampleBySampleStep)
{
    checkBlockMatchesSteps<RareCurve>();
    checkBlockMatchesSteps<MediumCurve>();
    checkBlockMatchesSteps<WellCurve>();
}
} // namespace
