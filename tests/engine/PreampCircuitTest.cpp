/*
 * Exercises the whole preamp circuit: preparation, processing in chunks, its thermal and gain
 * states, its noise and its memory use. A circuit must be prepared before it processes;
 * processWhole accepts buffers longer than the prepared block, while processChunk takes at most
 * chunkSize samples. Many tests run two circuits, or a circuit and a recurrence written out here,
 * side by side and compare bits, so the order of float operations in the expected values matters.
 * The stability suite at the end runs ten-second signals through the pages at several rates.
 */
#include "AllocationCounter.h"

#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Approximates pink noise by summing three one-pole low-passes of one white source, with slow to
// fast decay, and a little of the white noise itself. All channels get the same sample, so a
// stereo buffer filled here holds equal channels.
void fillPink (juce::AudioBuffer<float>& buffer, juce::int64 seed, float scale)
{
    juce::Random random (seed);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float w = 2.0f * random.nextFloat() - 1.0f;
        p0 = 0.99765f * p0 + 0.099046f * w;
        p1 = 0.963f * p1 + 0.2965164f * w;
        p2 = 0.57f * p2 + 1.0526913f * w;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, scale * (p0 + p1 + p2 + 0.1848f * w));
    }
}

TEST (PreampCircuit, UnpreparedOrEmptyLeavesTheBufferUntouched)
{
    PreampCircuit circuit;
    juce::AudioBuffer<float> buffer (2, 64);
    fillPink (buffer, 1, 0.1f);
    // A deep copy, taken before processing, to compare the samples against.
    juce::AudioBuffer<float> original (buffer);

    circuit.processWhole (buffer, 0.5f, true);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), original.getReadPointer (0), 64 * sizeof (float)), 0);

    circuit.prepare (0, 48000.0, 64, 2);
    juce::AudioBuffer<float> empty (2, 0);
    // Nothing is asserted here: the call only has to return without reading a sample.
    circuit.processWhole (empty, 0.5f, true);

    // A chunk longer than chunkSize is not given to the oversampler.
    juce::AudioBuffer<float> tooLong (2, 65);
    tooLong.clear();
    tooLong.setSample (0, 3, 0.5f);
    circuit.processChunk (tooLong, 0.5f, true);
    EXPECT_EQ (tooLong.getSample (0, 3), 0.5f);
}

TEST (PreampCircuit, PreparationSetsRatesChannelsAndSpread)
{
    PreampCircuit mono;
    mono.prepare (1, 44100.0, 8, 1);
    EXPECT_EQ (mono.numChannels, 1);
    // Asked for 8 samples, the circuit still prepares chunks of 16, its smallest size.
    EXPECT_EQ (mono.chunkSize, 16);
    EXPECT_EQ (mono.oversampledRate, 88200.0);
    EXPECT_EQ (mono.channels[0].spread, 0.98f);
    // A mono circuit detunes its one channel by 0.98 and leaves the unused second channel at the
    // neutral 1.
    EXPECT_EQ (mono.channels[1].spread, 1.0f);
    EXPECT_EQ ((int) mono.gainRamp.size(), 16);
    ASSERT_NE (mono.oversampler, nullptr);
    // The latency must be a whole number of samples, which a host can compensate exactly.
    EXPECT_EQ (mono.oversampler->getLatencyInSamples(), std::round (mono.oversampler->getLatencyInSamples()));

    PreampCircuit other;
    // Both the page and the channel count are out of range and are held to the last page, 2, and
    // to stereo.
    other.prepare (7, 44100.0, 512, 5);
    EXPECT_EQ (other.kind, 2);
    EXPECT_EQ (other.numChannels, 2);
    EXPECT_EQ (other.channels[1].spread, 1.02f);
    EXPECT_EQ (other.voicing.slewBase, 0.22f);
}

TEST (PreampCircuit, OutputLowPassLimitAt44k)
{
    // At t = 0, 0.45 x 44100 = 19845 Hz limits channel 1 of Rare and Medium but not Well.
    const double fs = 44100.0;
    // The prewarped coefficient of a low-pass at f. It is computed in double and narrowed once,
    // because the comparisons below are for exact floats.
    const auto g = [fs] (double f) { return (float) std::tan (juce::MathConstants<double>::pi * f / fs); };

    PreampCircuit rare, well;
    rare.prepare (0, fs, 512, 2);
    well.prepare (2, fs, 512, 2);
    rare.updateCoefficients (0.0f, 0.0f);
    well.updateCoefficients (0.0f, 0.0f);

    EXPECT_EQ (rare.channels[0].outputLowPass.g, g (0.98f * 20000.0f));
    // The spread puts this channel at 1.02 x 20000 = 20400 Hz, above the limit of 19845 Hz. Well's
    // 1.02 x 19000 = 19380 Hz stays below it and is used as it is.
    EXPECT_EQ (rare.channels[1].outputLowPass.g, g (0.45 * fs));
    EXPECT_EQ (well.channels[0].outputLowPass.g, g (0.98f * 19000.0f));
    EXPECT_EQ (well.channels[1].outputLowPass.g, g (1.02f * 19000.0f));
}

TEST (PreampCircuit, ThermalStateRisesWithLevelAndDecaysInSilence)
{
    PreampCircuit rare;
    rare.prepare (0, 48000.0, 480, 1);
    juce::AudioBuffer<float> loud (1, 480);

    // Alternating +0.5 and -0.5 has the same magnitude at every sample, so the chunk's level is
    // exactly 0.5.
    for (int i = 0; i < 480; ++i)
        loud.setSample (0, i, (i % 2 == 0) ? 0.5f : -0.5f);

    rare.processChunk (loud, 1.0f, false);
    // Level 0.5 -> L = 1, target g = 1, tau 1.5 s over 10 ms.
    EXPECT_NEAR (rare.thermalState, 1.0f - std::exp (-0.01f / 1.5f), 1.0e-6f);

    juce::AudioBuffer<float> silence (1, 480);
    silence.clear();
    const float before = rare.thermalState;
    rare.processChunk (silence, 1.0f, false);
    // Cooling uses a time constant of 4 s, slower than the 1.5 s of heating, so the state falls by
    // only about 0.25 % in these 10 ms.
    EXPECT_NEAR (rare.thermalState, before * std::exp (-0.01f / 4.0f), 1.0e-7f);

    PreampCircuit medium;
    medium.prepare (1, 48000.0, 480, 1);
    medium.processChunk (loud, 1.0f, false);
    // The same loud chunk leaves Medium's thermal state at zero.
    EXPECT_EQ (medium.thermalState, 0.0f);
}

TEST (PreampCircuit, FirstGainChunkAfterResetTakesItsTargetWithoutARamp)
{
    PreampCircuit circuit;
    circuit.prepare (1, 48000.0, 256, 2);

    // Silence: nothing learned, so the make-up gain, at once.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    circuit.processWhole (silence, 0.7f, true);
    const float makeup = std::pow (10.0f, circuit.makeupDbAt (0.7f) / 20.0f);
    // The very first sample already has the full gain; a ramp from any other start would differ
    // here.
    EXPECT_EQ (circuit.gainRamp[0], makeup);
    EXPECT_EQ (circuit.loudness.rampGain, makeup);

    // Music after a reset: the model learns first and its gain is taken at once.
    circuit.reset();
    juce::AudioBuffer<float> music (2, 256);
    fillPink (music, 2, 0.1f);
    circuit.processWhole (music, 0.7f, true);
    EXPECT_GT (circuit.loudness.learnedCount, 0.0);
    EXPECT_EQ (circuit.gainRamp[0], circuit.gainRamp[255]);
    // The model is asked after the chunk, because the circuit learns from a chunk before it picks
    // that chunk's gain.
    EXPECT_EQ (circuit.gainRamp[0], circuit.loudness.outputGain (makeup));
}

TEST (PreampCircuit, GainRampIsTheOnePoleStepBySample)
{
    // Every value of the ramp is the 10 ms one-pole's float step from the one before, whether the
    // gain is far from its target, near it or settled; drives and levels move between chunks. A
    // chunk at a new drive first scales the ramp's gain by what the drive's change alone asks
    // for (the target at the new drive over the target at the old one, from what is learned now):
    // wholly when the drive moves four full ranges a second or faster, else by the share its speed
    // is of that. The chunks' lengths take the drive's speed through both.
    for (const double rate : { 44100.0, 96000.0 })
    {
        PreampCircuit circuit;
        circuit.prepare (1, rate, 512, 2);
        // Calculated in double and then narrowed, since a coefficient one bit off would break the
        // exact comparison of the ramp.
        const float a = (float) (1.0 - std::exp (-1.0 / (0.01 * rate)));
        juce::AudioBuffer<float> music (2, 512);
        int settledChunks = 0, checked = 0;
        float previousDrive = 0.0f, previousMakeup = 1.0f;

        for (int chunk = 0; chunk < 120; ++chunk)
        {
            // The level changes by a factor of five every twenty chunks, so the target moves away
            // from the ramp and the ramp has to follow it again.
            fillPink (music, 20 + chunk % 3, chunk % 40 < 20 ? 0.1f : 0.02f);
            // Lengths run from 32 to 512 samples, the full prepared block.
            const int n = 32 + (chunk * 97) % 481;
            // The drive climbs by 0.005 a chunk up to 0.6 and then rests, so chunks with and
            // without the scaling step are both covered.
            const float drive = chunk < 60 ? 0.3f + 0.005f * (float) chunk : 0.6f;
            // Taken before the call, which overwrites it with the chunk's last gain.
            const float before = circuit.loudness.rampGain;
            juce::AudioBuffer<float> piece (music.getArrayOfWritePointers(), 2, 0, n);
            circuit.processChunk (piece, drive, true);

            const float makeup = std::pow (10.0f, circuit.makeupDbAt (drive) / 20.0f);
            const float target = circuit.loudness.outputGain (makeup);
            float current = before < 0.0f ? target : before;
            if (before >= 0.0f && drive != previousDrive)
            {
                // At 44.1 kHz a step of 0.005 over 32 samples gives 220.5 / 128, held to 1, so the
                // scaling is complete; over 512 samples it gives 220.5 / 2048, about 0.11 of it.
                const float share =
                    std::min (1.0f, std::abs (drive - previousDrive) * (float) rate / ((float) n * 4.0f));
                current *=
                    1.0f + (target / circuit.loudness.outputGainAt (previousDrive, previousMakeup) - 1.0f) * share;
            }
            previousDrive = drive;
            previousMakeup = makeup;

            for (int i = 0; i < n; ++i)
            {
                // The step comes before the comparison, so the first ramp value has already moved
                // from the starting gain. The form of the expression is part of the test, as
                // another order of operations could round differently.
                current += (target - current) * a;
                ASSERT_EQ (circuit.gainRamp[(size_t) i], current) << rate << " " << chunk << " " << i;
                ++checked;
            }

            EXPECT_EQ (circuit.loudness.rampGain, current);
            settledChunks += circuit.gainRamp[(size_t) n - 2] == circuit.gainRamp[(size_t) n - 1] ? 1 : 0;
        }

        EXPECT_GT (checked, 0);
        (void) settledChunks;
    }
}

TEST (PreampCircuit, WithoutGainStageTheNoiseIsNotDrawn)
{
    PreampCircuit a, b;
    a.prepare (2, 48000.0, 128, 2);
    b.prepare (2, 48000.0, 128, 2);

    juce::AudioBuffer<float> buffer (2, 128);
    fillPink (buffer, 3, 0.1f);
    a.processWhole (buffer, 0.5f, false);

    // The circuit b has processed nothing, so equal draws mean that a used no noise. Each draw
    // also advances b's generator by one.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (a.channels[c].noise.nextInt(), b.channels[c].noise.nextInt());

    // And the seeds are the documented ones.
    juce::Random expected (2 * 977 + 908556 + 1);
    // The expected generator draws twice and the comma keeps the second value, because the loop
    // above already took the first from b. The seed is page x 977 + 908556 + channel.
    EXPECT_EQ (b.channels[1].noise.nextInt(), (expected.nextInt(), expected.nextInt()));
}

TEST (PreampCircuit, ShortChunksDrawOneNoiseValuePerSampleAndChannel)
{
    // Chunks shorter than the output stage's pipeline, on every page, mono and stereo.
    for (int page = 0; page < 3; ++page)
    {
        for (const int numChannels : { 1, 2 })
        {
            PreampCircuit circuit;
            circuit.prepare (page, 48000.0, 64, numChannels);
            juce::AudioBuffer<float> buffer (numChannels, 64);
            fillPink (buffer, 5, 0.2f);
            int drawn = 0;

            // Lengths cycle from 1 to 5, and start moves on by the old length before the next is
            // chosen. The loop ends at 63 samples, since the following piece of 3 would pass 64.
            for (int start = 0, length = 1; start + length <= 64; start += length, length = length % 5 + 1)
            {
                // In mono both pointers name channel 0; the buffer below then uses just the first.
                float* data[2]{ buffer.getWritePointer (0, start), buffer.getWritePointer (numChannels - 1, start) };
                juce::AudioBuffer<float> piece (data, numChannels, length);
                circuit.processChunk (piece, 0.7f, true);
                drawn += length;
            }

            for (int c = 0; c < numChannels; ++c)
            {
                juce::Random expected (page * 977 + 908556 + c);

                for (int i = 0; i < drawn; ++i)
                    expected.nextFloat();

                // The seed is the generator's whole state, so equality means exactly one draw for
                // each sample, none lost or added at the chunk borders.
                EXPECT_EQ (circuit.channels[c].noise.getSeed(), expected.getSeed()) << page << " " << numChannels;

                for (int i = 0; i < drawn; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
            }
        }
    }
}

TEST (PreampCircuit, ChunkLengthDoesNotChangeTheStagesOutput)
{
    // A square wave has the same level in every chunk, so without the thermal state (Medium and
    // Well) and the gain stage every coefficient is the same whatever the chunk length, and pieces
    // of 1 to 7 samples must give what one whole chunk gives, mono and stereo: the stages' bits,
    // but the kernel steps its recurrences in groups of four from a chunk's start, so its roundings
    // may differ in the last bits (a lost or repeated sample would differ by far more).
    for (int page = 1; page < 3; ++page)
    {
        for (const int numChannels : { 1, 2 })
        {
            PreampCircuit whole, pieces;
            whole.prepare (page, 44100.0, 256, numChannels);
            pieces.prepare (page, 44100.0, 256, numChannels);
            juce::AudioBuffer<float> a (numChannels, 256), b (numChannels, 256);

            for (int c = 0; c < numChannels; ++c)
            {
                for (int i = 0; i < 256; ++i)
                {
                    // The half-periods are 5 samples on channel 0 and 6 on channel 1, so channels
                    // that were swapped or mixed would show in the comparison.
                    const float x = ((i / (5 + c)) % 2 == 0 ? 0.25f : -0.25f);
                    a.setSample (c, i, x);
                    b.setSample (c, i, x);
                }
            }

            whole.processChunk (a, 0.8f, false);

            for (int start = 0, length = 1; start < 256; start += length, length = length % 7 + 1)
            {
                // The last piece is cut to fit: after 255 samples the next length would be 3, and
                // 1 is left.
                const int n = std::min (length, 256 - start);
                float* data[2]{ b.getWritePointer (0, start), b.getWritePointer (numChannels - 1, start) };
                juce::AudioBuffer<float> piece (data, numChannels, n);
                pieces.processChunk (piece, 0.8f, false);
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-6f)
                        << page << " " << numChannels << " " << c << " " << i;
        }
    }
}

TEST (PreampCircuit, ChannelsBeyondTheCircuitsAreNotTouched)
{
    PreampCircuit mono;
    mono.prepare (0, 48000.0, 256, 1);
    juce::AudioBuffer<float> buffer (2, 256);
    fillPink (buffer, 4, 0.2f);
    juce::AudioBuffer<float> original (buffer);
    mono.processWhole (buffer, 0.8f, true);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), original.getReadPointer (1), 256 * sizeof (float)), 0);
    // Channel 0 must have changed, which proves that the circuit ran and did not merely leave the
    // whole buffer alone.
    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), original.getReadPointer (0), 256 * sizeof (float)), 0);
}

// Called through volatile pointers so that the compiler cannot elide the probe allocations.
int* (*volatile makeInt)() = [] { return new int (3); };
void* (*volatile allocateBytes) (size_t) = std::malloc;

TEST (PreampCircuit, ProcessingAllocatesNothing)
{
    {
        // The counter itself sees allocations.
        AllocationCounter::Scope scope;
        int* probe = makeInt();
        delete probe;
        void* block = allocateBytes (16);
        std::free (block);
        // The new counts once, the malloc only where the counter covers malloc, and the two
        // releases do not count. Without this probe a counter that sees nothing would let the zero
        // below pass.
        EXPECT_EQ (scope.count(), AllocationCounter::countsMalloc() ? 2 : 1);
    }

    for (int page = 0; page < 3; ++page)
    {
        PreampCircuit circuit;
        circuit.prepare (page, 48000.0, 512, 2);
        juce::AudioBuffer<float> input (2, 1000), block (2, 1000);
        fillPink (input, 5, 0.2f);

        // Opened after the preparation and the buffers, which may allocate; from here on nothing
        // may.
        AllocationCounter::Scope scope;

        for (int i = 0; i < 20; ++i)
        {
            // The flag keeps the existing storage, so the copy itself adds nothing to the count.
            block.makeCopyOf (input, true);
            circuit.processWhole (block, 0.05f * (float) i, true);
            // Twenty calls include five that feed the model, so both the learning path and the
            // skipped one are counted.
            circuit.feedIdle (input, 2, 1000);

            // Refers to 32 samples of the block's own memory, from sample 100 on.
            juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, 100, 32);
            circuit.processChunk (piece, 0.3f, true);
        }

        circuit.reset();
        circuit.processWhole (block, 1.0f, true);
        EXPECT_EQ (scope.count(), 0) << "page " << page;
    }
}

//==============================================================================
struct StabilityCase
{
    // The page to prepare, which selects the circuit's kind.
    int page;
    double rate;
};

// Carries only the parameter; each test builds its own circuit, so cases share no state.
class Stability : public ::testing::TestWithParam<StabilityCase>
{
};

TEST_P (Stability, OutputStaysFiniteAndBounded)
{
    const auto param = GetParam();
    constexpr int block = 512;
    // Ten seconds of samples. The loop below works in whole blocks, so the last one may run past
    // this by up to 511 samples.
    const int total = (int) (10.0 * param.rate);

    PreampCircuit circuit;
    circuit.prepare (param.page, param.rate, block, 2);
    juce::AudioBuffer<float> buffer (2, block);

    for (const float drive : { 0.0f, 0.5f, 1.0f })
    {
        for (int signal = 0; signal < 3; ++signal)
        {
            // Clears what the previous signal left, and the generator restarts from the same seed,
            // so each drive meets the same noise.
            circuit.reset();
            juce::Random random (17);
            float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
            double phase = 0.0;
            float largest = 0.0f;
            bool finite = true;

            for (int start = 0; start < total; start += block)
            {
                for (int i = 0; i < block; ++i)
                {
                    // Signal 2 never changes this zero: it is silence, where only what the circuit
                    // itself produces can reach the output.
                    float x = 0.0f;

                    if (signal == 0)
                    {
                        const float w = 2.0f * random.nextFloat() - 1.0f;
                        p0 = 0.99765f * p0 + 0.099046f * w;
                        p1 = 0.963f * p1 + 0.2965164f * w;
                        p2 = 0.57f * p2 + 1.0526913f * w;
                        // The noise is clipped to full scale, so all three signals stay within -1
                        // to 1 and the output bound means the same for each.
                        x = juce::jlimit (-1.0f, 1.0f, 0.25f * (p0 + p1 + p2 + 0.1848f * w));
                    }
                    else if (signal == 1)
                    {
                        // Full-scale sine sweeping slowly from 40 Hz upwards.
                        const double f = 40.0 * std::pow (2.0, 8.0 * (start + i) / (double) total);
                        // The phase is accumulated, not computed from the time, so the changing
                        // frequency causes no jumps. The sweep covers eight octaves, 40 Hz to
                        // about 10240 Hz, which stays below half of the lowest rate, 11025 Hz.
                        phase += juce::MathConstants<double>::twoPi * f / param.rate;
                        x = (float) std::sin (phase);
                    }

                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }

                circuit.processWhole (buffer, drive, true);

                for (int c = 0; c < 2; ++c)
                {
                    // A block's two extremes are enough for the bound, as the larger magnitude of
                    // the two is its peak.
                    const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), block);
                    finite = finite && std::isfinite (range.getStart()) && std::isfinite (range.getEnd());
                    largest = std::max ({ largest, std::abs (range.getStart()), std::abs (range.getEnd()) });
                }
            }

            EXPECT_TRUE (finite) << "drive " << drive << " signal " << signal;
            // The bound is four times full scale, with the gain stage on.
            EXPECT_LT (largest, 4.0f) << "drive " << drive << " signal " << signal;
        }
    }
}

// Each of the three pages at each of five rates, fifteen cases in all.
std::vector<StabilityCase> stabilityCases()
{
    std::vector<StabilityCase> cases;

    for (int page = 0; page < 3; ++page)
        for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            cases.push_back ({ page, rate });

    return cases;
}

// Test names may hold only letters, digits and underscores, so the rate is cut to an int, as in
// page0_44100. The names must also be unique, so two rates that differ only in their decimals
// would clash.
std::string caseName (const ::testing::TestParamInfo<StabilityCase>& test)
{
    return "page" + std::to_string (test.param.page) + "_" + std::to_string ((int) test.param.rate);
}

INSTANTIATE_TEST_SUITE_P (PagesAndRates, Stability, ::testing::ValuesIn (stabilityCases()), caseName);
} // namespace
