#include "engine/FirstOrderScan.h"
#include "engine/SlewLimiter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
#if CHARREL_HAS_LANES
// The four-lane scan against the recurrence in double precision, for rates from a slow envelope's
// to 1, over a signal that jumps: the error stays of the order of the outputs' rounding.
TEST (FirstOrderScan, FollowsTheOnePoleRecurrence)
{
    juce::Random random (5);

    for (const float rate : { 1.0e-4f, 7.0e-4f, 0.01f, 0.3f, 1.0f })
    {
        const FirstOrderScan scan (rate);
        lanes::Float4 last = lanes::splat4 (0.0f);
        double reference = 0.0, largest = 0.0;

        for (int group = 0; group < 5000; ++group)
        {
            float x[4], y[4];

            for (auto& v : x)
                v = (group / 500) % 2 == 0 ? 2.0f * random.nextFloat() - 1.0f : 0.75f;

            lanes::store (y, scan.step (last, lanes::load (x)));

            for (int j = 0; j < 4; ++j)
            {
                reference += (double) rate * ((double) x[j] - reference);
                largest = std::max (largest, std::abs ((double) y[j] - reference));
            }

            ASSERT_EQ (lanes::firstLane (last), y[3]);
        }

        EXPECT_LT (largest, 1.0e-6) << rate;
    }
}

// On a steady input the scan comes to rest at least as close to it as the one-sample step does
// (each stalls where its correction rounds away).
TEST (FirstOrderScan, SettlesAtLeastAsCloseAsTheOneSampleStep)
{
    for (const float rate : { 7.0e-4f, 0.01f })
    {
        const FirstOrderScan scan (rate);
        lanes::Float4 last = lanes::splat4 (0.0f);
        const float x[4]{ 0.5f, 0.5f, 0.5f, 0.5f };
        float single = 0.0f;

        for (int group = 0; group < 20000; ++group)
        {
            scan.step (last, lanes::load (x));

            for (int j = 0; j < 4; ++j)
                single = single + (0.5f - single) * rate;
        }

        EXPECT_LE (std::abs (lanes::firstLane (last) - 0.5f), std::abs (single - 0.5f)) << rate;
        EXPECT_NEAR (lanes::firstLane (last), 0.5f, 1.0e-5f) << rate;
    }
}
#endif

// The lane groups of the slew limiter against the clamp one sample at a time: the same bits and
// the same count of steps beyond the limit, for blocks of every length up to 40 and a signal
// that mostly moves slowly and sometimes jumps (so that some groups are limited, most not).
TEST (SlewLimiter, GroupsGiveTheBitsOfTheSampleBySampleClamp)
{
    juce::Random random (9);
    const float limit = 0.22f;
    float last = 0.0f, expectedLast = 0.0f, y = 0.0f;
    int bites = 0, expectedBites = 0;

    for (int block = 0; block < 3000; ++block)
    {
        std::vector<float> samples ((size_t) (block % 40 + 1));

        for (auto& v : samples)
        {
            y = random.nextInt (50) == 0 ? 1.4f * random.nextFloat() - 0.7f
                                         : std::clamp (y + 0.05f * (random.nextFloat() - 0.5f), -0.7f, 0.7f);
            v = y;
        }

        std::vector<float> expected = samples;

        for (auto& v : expected)
        {
            expectedBites += std::abs (v - expectedLast) > limit ? 1 : 0;
            expectedLast = std::min (std::max (v, expectedLast - limit), expectedLast + limit);
            v = expectedLast;
        }

        bites += SlewLimiter::process (samples.data(), (int) samples.size(), last, limit);

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], expected[i]) << block << " " << i;

        ASSERT_EQ (last, expectedLast) << block;
        ASSERT_EQ (bites, expectedBites) << block;
    }

    EXPECT_GT (expectedBites, 100);
}

// Where the limit acts it moves by exactly the limit, and the count is of the steps beyond it.
TEST (SlewLimiter, LimitedStepsMoveByTheLimit)
{
    std::vector<float> samples (16, 1.0f);
    float last = 0.0f;
    const int bites = SlewLimiter::process (samples.data(), (int) samples.size(), last, 0.25f);

    EXPECT_EQ (bites, 3);
    EXPECT_EQ (samples[0], 0.25f);
    EXPECT_EQ (samples[2], 0.75f);
    EXPECT_EQ (samples[3], 1.0f);
    EXPECT_EQ (samples[15], 1.0f);
    EXPECT_EQ (last, 1.0f);
}
} // namespace
