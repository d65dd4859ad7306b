// The make-up calibration rendered with drives in lanes against the one-drive-at-a-time render,
// and the lanes' 2x oversampler against juce::dsp::Oversampling.

#include "engine/CalibrationLanes.h"
#include "engine/MakeupTableCache.h"
#include "engine/OversamplerLanes.h"
#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
struct TableComparison
{
    float largestDb = 0.0f;
    int differing = 0;
};

// The tables of two renders of one prepared circuit (lane widths, 0 for one drive at a time).
TableComparison compareRenders (int page, double rate, int block, int numChannels, int laneWidth, int otherWidth = 0)
{
    PreampCircuit circuit;
    circuit.prepare (page, rate, block, numChannels);

    circuit.recalibrate (otherWidth);
    float oneByOne[PreampCircuit::makeupTableSize];
    std::copy (std::begin (circuit.makeupTable), std::end (circuit.makeupTable), oneByOne);

    circuit.recalibrate (laneWidth);
    TableComparison result;

    for (int k = 0; k < PreampCircuit::makeupTableSize; ++k)
    {
        result.largestDb = std::max (result.largestDb, std::abs (circuit.makeupTable[k] - oneByOne[k]));
        result.differing += std::memcmp (&circuit.makeupTable[k], &oneByOne[k], sizeof (float)) != 0 ? 1 : 0;
    }

    return result;
}

// The circuit steps its kernel's recurrences four samples at a time and the lanes one sample at a
// time: the same functions, rounded differently in the last bits.
TEST (CalibrationLanes, GiveTheOneDriveRendersTableWithinAThousandthOfADecibel)
{
    const int widest = CalibrationLanes::widestLanes();

    if (widest == 0)
        GTEST_SKIP() << "no lanes here";

    for (int page = 0; page < 3; ++page)
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            // 99: chunks whose 2x length is no multiple of 8, so the kernel's first few samples take
            // its four-lane and one-sample forms.
            for (const int block : { 64, 99, 512 })
            {
                for (const int numChannels : { 1, 2 })
                {
                    const auto c = compareRenders (page, rate, block, numChannels, widest);
                    std::printf ("page %d %6.0f Hz block %3d %d ch, %d lanes: %d entries differ, largest %.6f dB\n",
                                 page, rate, block, numChannels, widest, c.differing, c.largestDb);
                    EXPECT_LE (c.largestDb, 0.001f) << page << " " << rate << " " << block << " " << numChannels;
                }
            }
        }
    }
}

// Four lanes (the width of processors without AVX2) against the widest: the same bits, except that
// Rare's log1p, which the eight lanes take from SLEEF's eight-lane build, may differ in its last
// bits from the four-lane build's.
TEST (CalibrationLanes, FourLanesGiveTheWidestLanesTable)
{
    if (CalibrationLanes::widestLanes() == 0)
        GTEST_SKIP() << "no lanes here";

    const bool wide = CalibrationLanes::widestLanes() == 8;

    for (int page = 0; page < 3; ++page)
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const int block : { 64, 512 })
            {
                const auto c = compareRenders (page, rate, block, 2, 4, CalibrationLanes::widestLanes());
                std::printf ("page %d %6.0f Hz block %3d, 4 lanes: %d entries differ, largest %.6f dB\n", page, rate,
                             block, c.differing, c.largestDb);

                if (page == 0 && wide)
                {
                    EXPECT_LE (c.largestDb, 0.001f) << rate << " " << block;
                }
                else
                {
                    EXPECT_EQ (c.differing, 0) << page << " " << rate << " " << block;
                }
            }
        }
    }
}

#if CHARREL_HAS_LANES
// Four signals through the lanes' oversampler and each through juce::dsp::Oversampling of the
// circuits' design, in blocks of a few sizes, with a curve between up and down.
TEST (OversamplerLanes, GivesTheBitsAndLatencyOfJuceOversampling)
{
    const auto& design = OversamplerDesign::get();
    constexpr int length = 4000;
    std::vector<float> input[4], expected[4];
    juce::Random random (4711);

    for (int k = 0; k < 4; ++k)
    {
        input[k].resize (length);
        expected[k].resize (length);

        for (int i = 0; i < length; ++i)
            input[k][(size_t) i] = (0.2f + 0.4f * (float) k) * (2.0f * random.nextFloat() - 1.0f)
                                   * (i < 3000 ? 1.0f : 1.0e-6f); // a quiet tail for the states' snapping
    }

    const int blockSizes[]{ 64, 100, 512, 7 };
    const auto curve = [] (float x) { return x / (1.0f + std::abs (x)); };

    for (const int block : blockSizes)
    {
        std::vector<float> expectedUp[4];

        for (int k = 0; k < 4; ++k)
        {
            juce::dsp::Oversampling<float> reference (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                      true, true);
            reference.initProcessing ((size_t) block);
            EXPECT_EQ (reference.getLatencyInSamples(), design.latency);
            expected[k] = input[k];

            for (int start = 0; start < length; start += block)
            {
                const int n = std::min (block, length - start);
                float* channels[1]{ expected[k].data() + start };
                juce::dsp::AudioBlock<float> audio (channels, 1, (size_t) n);
                auto up = reference.processSamplesUp (audio);
                float* u = up.getChannelPointer (0);

                for (int i = 0; i < 2 * n; ++i)
                {
                    expectedUp[k].push_back (u[i]);
                    u[i] = curve (u[i]);
                }

                reference.processSamplesDown (audio);
            }
        }

        OversamplerLanes<lanes::Float4> lanesUnderTest{};
        std::vector<float> output (4 * (size_t) length), outputUp (8 * (size_t) length);

        for (int start = 0; start < length; start += block)
        {
            const int n = std::min (block, length - start);

            for (int i = start; i < start + n; ++i)
            {
                const float x[4]{ input[0][(size_t) i], input[1][(size_t) i], input[2][(size_t) i],
                                  input[3][(size_t) i] };
                lanes::Float4 even, odd;
                lanesUnderTest.upsample (design, lanes::load (x), even, odd);
                lanes::store (outputUp.data() + 8 * (size_t) i, even);
                lanes::store (outputUp.data() + 8 * (size_t) i + 4, odd);

                float e[4], o[4];
                lanes::store (e, even);
                lanes::store (o, odd);

                for (int k = 0; k < 4; ++k)
                {
                    e[k] = curve (e[k]);
                    o[k] = curve (o[k]);
                }

                lanes::Float4 y = lanesUnderTest.downsample (design, lanes::load (e), lanes::load (o));

                if (design.withDelay)
                    y = lanesUnderTest.delay (design, y);

                lanes::store (output.data() + 4 * (size_t) i, y);
            }

            lanesUnderTest.snap (design);
        }

        int differing = 0;

        for (int k = 0; k < 4; ++k)
        {
            for (int i = 0; i < length; ++i)
            {
                differing +=
                    std::memcmp (&output[4 * (size_t) i + (size_t) k], &expected[k][(size_t) i], sizeof (float)) != 0;
                differing +=
                    std::memcmp (&outputUp[8 * (size_t) i + (size_t) k], &expectedUp[k][2 * (size_t) i], sizeof (float))
                    != 0;
                differing += std::memcmp (&outputUp[8 * (size_t) i + 4 + (size_t) k],
                                          &expectedUp[k][2 * (size_t) i + 1], sizeof (float))
                             != 0;
            }
        }

        EXPECT_EQ (differing, 0) << block;
    }
}
#endif
} // namespace
