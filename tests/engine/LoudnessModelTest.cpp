/*
 * Checks how the loudness model learns and what gain it draws from that. A chunk of input is
 * analysed at a decimated rate, the circuit's output may be measured against it, learn folds the
 * chunk's sums into running means, and outputGain turns those means into one factor. That order
 * matters, since learn works on the sums the calls before it left behind. Most tests compare the
 * model's own counters, filter states and means exactly; the last ones reach the same model
 * through PreampCircuit::feedIdle.
 */
#include "engine/LoudnessModel.h"
#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Uniform noise between -amplitude and +amplitude. One generator fills channel after channel, so
// the channels differ from each other while the same seed and size give the same buffer again.
juce::AudioBuffer<float> noiseBuffer (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

// Takes the scale and the drive law from the voicing of the given kind. The fixed 1.6f enters the
// model's output scale, which the rate test checks as 1 / (0.859 x 1.6) for kind 1.
LoudnessModel preparedModel (int kind, double rate, int numChannels)
{
    const auto voicing = CircuitVoicing::forIndex (kind);
    LoudnessModel model;
    model.prepare (kind, voicing.inputScale, voicing.driveDb, voicing.driveCurve, 1.6f, rate, numChannels);
    return model;
}

TEST (LoudnessModel, DecimationAndLearnTimeFollowTheRate)
{
    struct Case
    {
        double rate;
        int decimation;
        float learnTime;
    };

    // The decimation is the rate over 24 kHz, rounded: 176400 / 24000 = 7.35 gives 7. The learn
    // time is three seconds counted in analysed samples: 176400 / 7 x 3 = 75600.
    for (const auto& c : { Case{ 32000.0, 1, 96000.0f }, Case{ 44100.0, 2, 66150.0f }, Case{ 48000.0, 2, 72000.0f },
                           Case{ 88200.0, 4, 66150.0f }, Case{ 96000.0, 4, 72000.0f }, Case{ 176400.0, 7, 75600.0f },
                           Case{ 192000.0, 8, 72000.0f } })
    {
        const auto model = preparedModel (0, c.rate, 2);
        EXPECT_EQ (model.decimation, c.decimation) << c.rate;
        EXPECT_EQ (model.learnTime, c.learnTime) << c.rate;
    }

    const auto model = preparedModel (1, 44100.0, 1);
    // The first breakpoint lies at drive 0, where the drive adds nothing and the input scale alone
    // remains.
    EXPECT_EQ (model.breakpointGains[0], CircuitVoicing::forIndex (1).inputScale);
    EXPECT_FLOAT_EQ (model.outputScale, 1.0f / (0.859f * 1.6f));
}

TEST (LoudnessModel, BreakpointPosition)
{
    struct Case
    {
        float drive;
        int index;
        float frac;
    };

    LoudnessModel model;

    // A drive exactly on a breakpoint belongs to the segment below it with a fraction of 1, so
    // full drive gives index 6 and the index plus one stays within the eight breakpoints. Drive
    // 0.275 is halfway between the breakpoints at 0.2 and 0.35. Drives outside 0 to 1 take the
    // nearest end.
    for (const auto& c :
         { Case{ 0.0f, 0, 0.0f }, Case{ 0.35f, 2, 1.0f }, Case{ 1.0f, 6, 1.0f }, Case{ 0.1f, 0, 1.0f },
           Case{ 0.275f, 2, 0.5f }, Case{ 0.9f, 6, 0.5f }, Case{ -0.5f, 0, 0.0f }, Case{ 1.5f, 6, 1.0f } })
    {
        model.setBreakpointPosition (c.drive);
        EXPECT_EQ (model.breakpointIndex, c.index) << c.drive;
        EXPECT_NEAR (model.breakpointFrac, c.frac, 1.0e-6f) << c.drive;
    }
}

TEST (LoudnessModel, TwoChunksAnalyseTheSameInstantsAsOne)
{
    const auto input = noiseBuffer (2, 200, 0.3f, 11);
    auto whole = preparedModel (0, 44100.0, 2);
    // Copied before anything is analysed, so both models start from the same filter states and the
    // same sample phase.
    auto split = whole;

    whole.analyse (input, 2, 0.4f, true);
    const int wholeCount = whole.chunkCount;
    const auto wholeToggle = whole.channelToggle;

    const float* first[]{ input.getReadPointer (0), input.getReadPointer (1) };
    const float* second[]{ input.getReadPointer (0, 100), input.getReadPointer (1, 100) };
    split.analyse (first, 100, 2, 0.4f, true);
    // Read before the second call, because chunkCount covers the latest analyse call alone: the
    // two halves must add up to the 100 samples the whole buffer gives at a decimation of 2.
    const int firstCount = split.chunkCount;
    split.analyse (second, 100, 2, 0.4f, true);

    EXPECT_EQ (wholeCount, 100);
    EXPECT_EQ (firstCount + split.chunkCount, wholeCount);
    EXPECT_EQ (split.channelToggle, wholeToggle);
    EXPECT_EQ (split.samplePhase, whole.samplePhase);
    // The states are compared as bytes, so a single analysed sample that is skipped, repeated or
    // taken from the other channel would show.
    EXPECT_EQ (std::memcmp (&split.inputFilters, &whole.inputFilters, sizeof (whole.inputFilters)), 0);
    EXPECT_EQ (std::memcmp (&split.breakpointFilters, &whole.breakpointFilters, sizeof (whole.breakpointFilters)), 0);

    // An odd split too: 101 + 99 samples.
    auto odd = preparedModel (0, 44100.0, 2);
    const float* a[]{ input.getReadPointer (0), input.getReadPointer (1) };
    const float* b[]{ input.getReadPointer (0, 101), input.getReadPointer (1, 101) };
    odd.analyse (a, 101, 2, 0.4f, true);
    // The first piece ends on analysed sample 100, so this one starts off the grid at 101 and must
    // take its second sample, 102, first. That works only if the phase carries over from the call
    // before.
    odd.analyse (b, 99, 2, 0.4f, true);
    EXPECT_EQ (std::memcmp (&odd.inputFilters, &whole.inputFilters, sizeof (whole.inputFilters)), 0);
}

TEST (LoudnessModel, FirstLearnedChunkEqualsItsMeans)
{
    auto model = preparedModel (2, 48000.0, 2);
    const auto input = noiseBuffer (2, 512, 0.2f, 3);
    model.analyse (input, 2, 0.5f, true);
    model.measureOutput (input, 2);
    model.learn (true);

    // 512 samples at a decimation of 2 make 256 analysed ones. With nothing learned before, the
    // means must be the chunk's own, not blended with the initial zeros.
    const float n = (float) model.chunkCount;
    EXPECT_EQ (model.learnedCount, 256.0);
    EXPECT_EQ (model.learnedInput, model.chunkInput / n);

    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (model.learnedPredicted[k], model.chunkPredicted[k] / n) << k;

    EXPECT_EQ (model.correctionCount, 256.0);
    EXPECT_GT (model.learnedOutput, 0.0f);
}

TEST (LoudnessModel, MakeupGainStandsInUntilTheCorrectionHasSettled)
{
    auto model = preparedModel (0, 48000.0, 2);
    EXPECT_DOUBLE_EQ (model.settledCorrectionCount, 120.0); // 5 ms at the 24 kHz analysis rate

    // Right after a reset the circuit's output has not arrived yet: a few samples of input
    // against silent output would take the correction to nothing and the gain to its ceiling.
    auto input = noiseBuffer (2, 512, 0.2f, 5);
    juce::AudioBuffer<float> silent (2, 7);
    silent.clear();
    const float* head[]{ input.getReadPointer (0), input.getReadPointer (1) };
    // Seven samples hold four on the grid (0, 2, 4 and 6), far below the 120 the correction needs,
    // so outputGain hands back the make-up gain it was given.
    model.analyse (head, 7, 2, 0.5f, true);
    model.measureOutput (silent, 2);
    model.learn (true);
    EXPECT_GT (model.learnedCount, 0.0);
    EXPECT_EQ (model.outputGain (0.5f), 0.5f);

    // Once the correction has learned 5 ms, the model's own gain takes over, away from the ceiling.
    float* rest[]{ input.getWritePointer (0, 7), input.getWritePointer (1, 7) };
    // Refers to the input's own memory from sample 7 on, and serves as both input and output
    // below. Its 505 samples hold 252 analysed ones, enough to pass 120.
    juce::AudioBuffer<float> output (rest, 2, 505);
    model.analyse (output, 2, 0.5f, true);
    model.measureOutput (output, 2);
    model.learn (true);
    EXPECT_GE (model.correctionCount, model.settledCorrectionCount);
    const float gain = model.outputGain (0.5f);
    EXPECT_NE (gain, 0.5f);
    EXPECT_LT (gain, 0.5f * std::sqrt (251.19f));
}

TEST (LoudnessModel, InputAtTheProgrammeCeilingTeachesNothing)
{
    auto model = preparedModel (0, 48000.0, 2);
    model.analyse (noiseBuffer (2, 512, 0.2f, 5), 2, 0.5f, true);
    model.learn (true);

    // A +20 dBFS over is a programme's and is learned.
    const double count = model.learnedCount;
    model.analyse (noiseBuffer (2, 512, 10.0f, 6), 2, 0.5f, true);
    model.learn (true);
    EXPECT_GT (model.learnedCount, count);

    // One analysed sample at +30 dBFS makes the chunk garbage: nothing is learned, and the
    // weighting states it left are cleared.
    const float input = model.learnedInput, output = model.learnedOutput;
    const double learned = model.learnedCount, corrected = model.correctionCount;
    auto garbage = noiseBuffer (2, 512, 0.2f, 7);
    // The sample equals the ceiling and does not exceed it, so the limit itself already counts as
    // garbage.
    garbage.setSample (0, 256, LoudnessModel::programmeCeiling); // on the grid: D = 2, channel 0
    model.analyse (garbage, 2, 0.5f, true);
    model.learn (true);

    EXPECT_EQ (model.learnedInput, input);
    EXPECT_EQ (model.learnedOutput, output);
    EXPECT_EQ (model.learnedCount, learned);
    EXPECT_EQ (model.correctionCount, corrected);

    // A model that has never run supplies the cleared states. Both channels are compared although
    // only channel 0 held the loud sample: the whole chunk is dropped, not one channel of it.
    const LoudnessModel cleared;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (std::memcmp (&model.inputFilters[c], &cleared.inputFilters[c], sizeof (cleared.inputFilters[c])), 0);
        EXPECT_EQ (std::memcmp (&model.outputFilters[c], &cleared.outputFilters[c], sizeof (cleared.outputFilters[c])),
                   0);
        EXPECT_EQ (std::memcmp (&model.breakpointFilters[c], &cleared.breakpointFilters[c],
                                sizeof (cleared.breakpointFilters[c])),
                   0);
    }
}

TEST (LoudnessModel, SilenceTeachesNothing)
{
    auto model = preparedModel (1, 48000.0, 2);
    const auto music = noiseBuffer (2, 512, 0.2f, 4);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();

    model.analyse (music, 2, 0.3f, true);
    model.learn (false);

    // The weighting filters ring on for a moment after the music; then nothing more is learned.
    for (int i = 0; i < 50; ++i)
    {
        // Fifty blocks of 512 samples are about half a second, in which the filters' tails die
        // away.
        model.analyse (silence, 2, 0.3f, true);
        model.learn (true);
    }

    const float learned = model.learnedInput;
    const double count = model.learnedCount;
    const float gain = model.outputGain (0.5f);

    for (int i = 0; i < 10; ++i)
    {
        model.analyse (silence, 2, 0.3f, true);
        model.learn (true);
    }

    // Exact equality shows that silent chunks are skipped. Averaging them in as zeros would pull
    // the learned input down and move the gain in every pause.
    EXPECT_EQ (model.learnedInput, learned);
    EXPECT_EQ (model.learnedCount, count);
    EXPECT_EQ (model.outputGain (0.5f), gain);

    auto fresh = preparedModel (1, 48000.0, 2);
    fresh.analyse (silence, 2, 0.3f, true);
    fresh.learn (true);
    EXPECT_EQ (fresh.learnedCount, 0.0);
    EXPECT_EQ (fresh.outputGain (0.25f), 0.25f);
}

TEST (LoudnessModel, GainStaysWithinItsLimits)
{
    struct Case
    {
        float input, predicted, expected;
    };

    // The gain is the square root of input over prediction, held between 0.01 and sqrt (251.19),
    // about 15.85: 0.5 over 2 gives 0.5, while 1 over 1e6 would give 0.001 and stops at 0.01. A
    // zero on either side gives the make-up gain instead.
    for (const auto& c : { Case{ 1.0f, 1.0e6f, 0.01f }, Case{ 1.0e6f, 1.0f, std::sqrt (251.19f) },
                           Case{ 0.5f, 2.0f, 0.5f }, Case{ 1.0f, 0.0f, 0.125f }, Case{ 0.0f, 1.0f, 0.125f } })
    {
        LoudnessModel model;
        model.learnedCount = 10.0;
        model.learnedInput = c.input;
        // With the same value at all breakpoints the result does not depend on the drive position.
        std::fill (std::begin (model.learnedPredicted), std::end (model.learnedPredicted), c.predicted);
        EXPECT_FLOAT_EQ (model.outputGain (0.125f), c.expected) << c.input << " " << c.predicted;
    }

    // The correction scales the prediction when both of its terms are meaningful.
    LoudnessModel corrected;
    corrected.learnedCount = corrected.correctionCount = 10.0;
    corrected.learnedInput = 1.0f;
    std::fill (std::begin (corrected.learnedPredicted), std::end (corrected.learnedPredicted), 1.0f);
    corrected.learnedOutput = 4.0f;
    corrected.learnedAtDrive = 1.0f;
    // Measured output 4 over a prediction of 1 at the drive scales the prediction to 4, and sqrt
    // (1 / 4) is 0.5.
    EXPECT_FLOAT_EQ (corrected.outputGain (1.0f), 0.5f);
}

TEST (FeedIdle, LearnsOnEveryFourthBlockWithoutCorrection)
{
    PreampCircuit circuit;
    circuit.prepare (0, 48000.0, 256, 2);
    const auto input = noiseBuffer (2, 700, 0.2f, 9);

    circuit.feedIdle (input, 2, 700);
    EXPECT_EQ (circuit.loudness.learnedCount, 350.0);
    EXPECT_EQ (circuit.loudness.correctionCount, 0.0);
    EXPECT_EQ (circuit.loudness.breakpointIndex, 0);
    EXPECT_EQ (circuit.loudness.chunkAtDrive, 0.0f);
    // A negative ramp gain means that no gain has been applied yet. Idle feeding must leave it so,
    // for the first processed chunk then takes its target at once.
    EXPECT_LT (circuit.loudness.rampGain, 0.0f);

    for (int i = 0; i < 3; ++i)
        circuit.feedIdle (input, 2, 700);

    EXPECT_EQ (circuit.loudness.learnedCount, 350.0);
    // The fifth call: the first fed the model, three were passed over, and this one adds another
    // 350 analysed samples.
    circuit.feedIdle (input, 2, 700);
    EXPECT_EQ (circuit.loudness.learnedCount, 700.0);

    // Reset forgets the learning but not the rhythm.
    circuit.reset();
    EXPECT_EQ (circuit.loudness.learnedCount, 0.0);
    EXPECT_EQ (circuit.idleFeedCounter, 5);
}
} // namespace

namespace
{
TEST (FeedIdle, IgnoresInputWithoutChannelsOrSamples)
{
    PreampCircuit circuit;
    circuit.prepare (1, 44100.0, 128, 2);
    juce::AudioBuffer<float> none (0, 0), shortInput (2, 50);
    shortInput.clear();
    shortInput.setSample (0, 10, 0.5f);

    circuit.feedIdle (none, 2, 128); // fed call: no channel to read
    // Set to a multiple of four so that the next call is a feeding one; otherwise it would return
    // before reaching the check on the sample count.
    circuit.idleFeedCounter = 4;
    circuit.feedIdle (shortInput, 2, 0); // fed call: no samples
    EXPECT_EQ (circuit.loudness.chunkCount, 0);

    // More samples asked for than the input holds: only the input's own are read.
    circuit.idleFeedCounter = 8;
    circuit.feedIdle (shortInput, 2, 4000);
    EXPECT_EQ (circuit.loudness.chunkCount, 25);
    EXPECT_EQ (circuit.idleFeedCounter, 9);

    // The counter wraps instead of overflowing and keeps its one-in-four rhythm.
    circuit.idleFeedCounter = std::numeric_limits<int>::max();
    circuit.feedIdle (shortInput, 2, 50);
    // The largest int leaves a remainder of 3 by four, so that call is passed over, and the
    // smallest int is a multiple of four, so the next one feeds.
    EXPECT_EQ (circuit.idleFeedCounter, std::numeric_limits<int>::min());
}
} // namespace
