/*
 * Checks the table of 48 make-up gains, in dB over Drive 0 to 1, that a circuit holds once
 * prepared, and the lookup that reads it. A slow reference renders the same kind of table by
 * running whole blocks through the circuit at each drive step, and the prepared table must match
 * it closely. Further tests hold that the table is the same for mono and stereo and on repeated
 * preparation, that its first entry is the page's offset, and that lookup interpolates and clamps.
 */
#include "engine/KWeighting.h"
#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The make-up calibration written out in full for any channel count, through the circuit's own
// reset and whole-block processing: every channel carries the test signal, channel 0 is measured.
std::vector<float> referenceTable (PreampCircuit& circuit, int numChannels)
{
    constexpr int length = 6144;
    juce::AudioBuffer<float> test (numChannels, length), work (numChannels, length);
    juce::Random random (908449);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        // One draw per sample, shared by all channels, so the signal does not depend on the
        // channel count.
        const float w = 2.0f * random.nextFloat() - 1.0f;
        p0 = 0.99765f * p0 + 0.099046f * w;
        p1 = 0.963f * p1 + 0.2965164f * w;
        p2 = 0.57f * p2 + 1.0526913f * w;

        for (int c = 0; c < numChannels; ++c)
            test.setSample (c, i, p0 + p1 + p2 + 0.1848f * w);
    }

    double sum = 0.0;

    // The first 2048 samples are left out so the noise filters' start from zero does not count;
    // the 4096 that remain are the divisor below.
    for (int i = 2048; i < length; ++i)
        sum += (double) test.getSample (0, i) * (double) test.getSample (0, i);

    const float rms = (float) std::sqrt (sum / 4096);
    const float gain = 0.1259f / rms;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            test.setSample (c, i, test.getSample (c, i) * gain);

    KWeighting weighting (circuit.sampleRate);
    const float reference = weighting.measureKWeightedRms (test, 2048, 4096);
    std::vector<float> table (48);

    for (int s = 0; s < 48; ++s)
    {
        // Processing overwrites its buffer, so each step needs a fresh copy, and the reset keeps
        // one drive's state out of the next.
        work.makeCopyOf (test);
        circuit.reset();
        // Dividing by 47 puts the 48 steps on 0 to 1 with both ends included.
        circuit.processWhole (work, (float) s / 47.0f, false);
        const float measured = weighting.measureKWeightedRms (work, 2048, 4096);
        float level = 0.0f;

        // A silent output keeps level 0 instead of taking the log of zero. Otherwise an output at
        // twice the reference gives about +6 dB, stored as -6 dB.
        if (measured > 1.0e-9f)
            level = std::max (-100.0f, 20.0f * std::log10 (measured / std::max (1.0e-9f, reference)));

        table[(size_t) s] = -level;
    }

    // Copied first because the loop overwrites entry 0. With raw entries -2 and -8 and an offset
    // of 0.7, the results are 0.7 and -5.3.
    const float atZero = table[0];

    for (auto& entry : table)
        entry = juce::jlimit (-36.0f, 36.0f, entry - atZero + circuit.voicing.makeupOffsetDb);

    circuit.reset();
    return table;
}

// Compares bytes, so unlike == it tells 0.0 from -0.0.
bool sameBits (const float* a, const float* b, size_t count) { return std::memcmp (a, b, count * sizeof (float)) == 0; }

struct CalibrationCase
{
    int page;
    double rate;
    int block;
};

std::string caseName (const ::testing::TestParamInfo<CalibrationCase>& test)
{
    return "page" + std::to_string (test.param.page) + "_" + std::to_string ((int) test.param.rate) + "_"
           + std::to_string (test.param.block);
}

class Calibration : public ::testing::TestWithParam<CalibrationCase>
{
};

TEST_P (Calibration, TableIsTheFullStereoCalibration)
{
    const auto param = GetParam();
    PreampCircuit stereo, mono;
    stereo.prepare (param.page, param.rate, param.block, 2);
    mono.prepare (param.page, param.rate, param.block, 1);

    EXPECT_TRUE (sameBits (stereo.makeupTable, mono.makeupTable, 48));

    // The table is rendered with the drives in lanes, each stepping the kernel's recurrences one
    // sample at a time, where the circuit steps them four at a time: the last bits may differ.
    const auto reference = referenceTable (stereo, 2);

    for (size_t k = 0; k < 48; ++k)
        EXPECT_NEAR (stereo.makeupTable[k], reference[k], 0.001f) << k;

    EXPECT_EQ (stereo.makeupTable[0], stereo.voicing.makeupOffsetDb);

    for (const float entry : stereo.makeupTable)
    {
        EXPECT_GE (entry, -36.0f);
        EXPECT_LE (entry, 36.0f);
    }

    // Drive makes every circuit louder on the test signal, so the far end of the table cuts.
    EXPECT_LT (stereo.makeupTable[47], stereo.makeupTable[0]);
}

INSTANTIATE_TEST_SUITE_P (Pages, Calibration,
                          ::testing::Values (CalibrationCase{ 0, 48000.0, 512 }, CalibrationCase{ 1, 44100.0, 512 },
                                             CalibrationCase{ 2, 96000.0, 256 }, CalibrationCase{ 0, 44100.0, 100 }),
                          caseName);

TEST (Calibration, IsDeterministicAndLeavesTheCircuitReset)
{
    PreampCircuit a, b;
    a.prepare (1, 48000.0, 512, 2);
    b.prepare (1, 48000.0, 512, 2);
    EXPECT_TRUE (sameBits (a.makeupTable, b.makeupTable, 48));

    // Preparing again (after use) gives the same table too.
    juce::AudioBuffer<float> noise (2, 1024);
    juce::Random random (5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);

    // Only a is used and prepared again; b stays as its single preparation left it, which the
    // state checks below rely on.
    a.processWhole (noise, 0.8f, true);
    a.prepare (1, 48000.0, 512, 2);
    EXPECT_TRUE (sameBits (a.makeupTable, b.makeupTable, 48));

    EXPECT_EQ (b.thermalState, 0.0f);
    EXPECT_EQ (b.channels[0].stage1.input, 0.0f);
    EXPECT_EQ (b.channels[0].outputLowPass.s, 0.0f);
    EXPECT_LT (b.loudness.rampGain, 0.0f);
}

TEST (Calibration, WellEntryZeroIsItsOffset)
{
    PreampCircuit well;
    well.prepare (2, 44100.0, 512, 2);
    EXPECT_EQ (well.makeupTable[0], 0.7f);
    PreampCircuit rare;
    rare.prepare (0, 44100.0, 512, 2);
    EXPECT_EQ (rare.makeupTable[0], 0.0f);
}

TEST (MakeupTable, LookupInterpolatesBetweenSteps)
{
    PreampCircuit circuit;

    // A curve rather than a line, so that a wrong step or a missing interpolation shows in the
    // result.
    for (int k = 0; k < 48; ++k)
        circuit.makeupTable[k] = (float) (k * k) * 0.01f - 3.0f;

    struct Case
    {
        float drive, expected;
    };

    // Drive 0.5 falls at 23.5 steps, halfway between 2.29 and 2.76, so 2.525 is expected.
    const float mid = 0.5f * circuit.makeupTable[23] + 0.5f * circuit.makeupTable[24];

    // Drives outside 0 to 1 must give the end entries, and 10/47 must land on step 10, which holds
    // -2.
    for (const auto& c : { Case{ 0.0f, circuit.makeupTable[0] }, Case{ 1.0f, circuit.makeupTable[47] },
                           Case{ 0.5f, mid }, Case{ -0.2f, circuit.makeupTable[0] },
                           Case{ 3.0f, circuit.makeupTable[47] }, Case{ 10.0f / 47.0f, circuit.makeupTable[10] } })
        EXPECT_NEAR (circuit.makeupDbAt (c.drive), c.expected, 1.0e-5f) << c.drive;

    EXPECT_EQ (circuit.makeupDbAt (0.0f), circuit.makeupTable[0]);
    EXPECT_EQ (circuit.makeupDbAt (1.0f), circuit.makeupTable[47]);
}
} // namespace
