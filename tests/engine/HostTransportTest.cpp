/*
 * Runs the processor the way a host would, with varied block lengths, reported positions and
 * bypass, and checks when its running state is reset. The first two tests give the same audio to
 * two equally prepared processors, one with a play head and one without, so that a bit of
 * difference between the outputs means a reset happened. The parameterised tests then run on each
 * page: one bounds the peaks after transport events, the other compares levels with stored
 * figures. A play head is attached to a processor before playing and detached afterwards, and its
 * position is written before each block is run.
 */
#include "ProcessorHarness.h"
#include "TransportScenarios.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace charrel::test;
namespace transport = charrel::transport;

namespace
{
constexpr int stereo = 2;
// The block length announced to prepareToPlay, so no block played below may be longer; the longest
// listed ones are exactly this long.
constexpr int largestBlock = 4096;
// Indexed by the page number. The names also become test name suffixes, so they have to stay
// unique and free of spaces and punctuation.
const char* const pageNames[]{ "Rare", "Medium", "Well" };

// Both parameters are in place before prepareToPlay runs, so the preparation already happens at
// the wanted drive and page.
std::unique_ptr<CharrelProcessor> preparedAt (float drive, int page)
{
    auto p = std::make_unique<CharrelProcessor>();
    setPlain (*p, "drive", drive);
    setPlain (*p, "page", (float) page);
    p->prepareToPlay (transport::sampleRate, largestBlock);
    return p;
}

// Plays `source` in blocks of the given lengths, cycled; with a play head when `head` is given,
// reporting the exactly advancing position. Returns the output.
juce::AudioBuffer<float> playSplit (CharrelProcessor& p, const juce::AudioBuffer<float>& source,
                                    const std::vector<int>& lengths, TestPlayHead* head)
{
    // A null head is set too, which leaves the processor without any position to compare.
    p.setPlayHead (head);
    Runner run (p, stereo);
    juce::AudioBuffer<float> out (stereo, source.getNumSamples());
    size_t next = 0;
    // The body advances start and the loop header advances the index into lengths. With { 512, 100
    // } the blocks start at 0, 512, 612 and 1124. An empty list would make the modulo divide by
    // zero.
    for (int start = 0; start < source.getNumSamples(); next = (next + 1) % lengths.size())
    {
        // The last block is cut to the samples that remain, so the output is exactly as long as
        // the source.
        const int length = juce::jmin (lengths[next], source.getNumSamples() - start);
        if (head != nullptr)
            head->timeInSamples = start;
        auto block = run.run (source, start, length);
        for (int ch = 0; ch < stereo; ++ch)
            out.copyFrom (ch, start, block, ch, 0, length);
        start += length;
    }
    // The head belongs to the caller, and the callers here declare it after the processor, so it
    // is destroyed first. Detaching it leaves no dangling pointer behind.
    p.setPlayHead (nullptr);
    return out;
}

// Compares representations, not values: 0.0 and -0.0 count as different. The sizes are taken from
// a, so b needs at least as many channels and samples.
bool bitEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;
    return true;
}

// Pools the squares of all channels into one mean. A constant 0.1 in both channels gives a mean
// square of 0.01 and thus -20 dB; pure silence gives minus infinity.
float rmsDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return (float) (10.0 * std::log10 (sum / (length * b.getNumChannels())));
}

// Interleaves the first two channels as libebur128 expects them, so sample 3 of channel 1 lands in
// frames[7], and returns the gated loudness in LUFS of just this stretch.
double integratedLoudness (const juce::AudioBuffer<float>& b, int start, int length)
{
    std::vector<float> frames ((size_t) length * 2);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            frames[(size_t) i * 2 + (size_t) ch] = b.getSample (ch, start + i);
    ebur128_state* state = ebur128_init (2, (unsigned long) transport::sampleRate, EBUR128_MODE_I);
    ebur128_add_frames_float (state, frames.data(), (size_t) length);
    double loudness = 0.0;
    ebur128_loudness_global (state, &loudness);
    ebur128_destroy (&state);
    return loudness;
}
} // namespace

// Changing block lengths must not be mistaken for a jump when the position advances by just the
// samples played. The twin without a head cannot see any jump, so its output is what an
// undisturbed run sounds like.
TEST (HostTransport, SplitBlocksWithAnAdvancingPlayHeadResetNothing)
{
    struct Sequence
    {
        const char* what;
        std::vector<int> lengths;
        double seconds;
    };

    // The fixed seed makes a failure repeatable. 1 + nextInt (4096) covers 1 to 4096, and 4000
    // such lengths are far more than 10 s needs at usual rates, so the list does not repeat.
    std::vector<int> randomLengths (4000);
    juce::Random random (1616);
    for (auto& length : randomLengths)
        length = 1 + random.nextInt (largestBlock);

    const Sequence sequences[]{
        { "512 then 100", { 512, 100 }, 1.0 },       { "4096 then 1", { 4096, 1 }, 1.0 },
        { "1 then 4096", { 1, 4096 }, 1.0 },         { "64, 63, 1, 2048", { 64, 63, 1, 2048 }, 1.0 },
        { "random 1 to 4096", randomLengths, 10.0 },
    };

    for (const auto& sequence : sequences)
    {
        const auto source =
            makeProgramme (stereo, (int) (sequence.seconds * transport::sampleRate), transport::sampleRate, 16);
        auto withHead = preparedAt (50.0f, 0);
        auto without = preparedAt (50.0f, 0);
        TestPlayHead head;
        const auto heard = playSplit (*withHead, source, sequence.lengths, &head);
        const auto expected = playSplit (*without, source, sequence.lengths, nullptr);
        EXPECT_TRUE (bitEqual (heard, expected)) << sequence.what;
    }
}

// Pins the limit between an advance and a jump: up to twice the longer of the previous and the
// current block still counts as an advance. With blocks of 512 and 100 in either order, 1024
// resets nothing and 1025 does. Any step backwards resets, even by one sample.
TEST (HostTransport, TrueJumpsStillReset)
{
    struct Case
    {
        const char* what;
        int previousLength, nextLength;
        juce::int64 advance; // from the previous block's position; a wrap goes to 0
        bool wrap, expectReset;
    };

    const Case cases[]{
        { "ordinary advance into a short block", 512, 100, 512, false, false },
        { "exactly twice the previous, longer block", 512, 100, 1024, false, false },
        { "exactly twice this, longer block", 100, 512, 1024, false, false },
        { "back by one sample", 512, 100, -1, false, true },
        { "beyond twice the previous, longer block", 512, 100, 1025, false, true },
        { "beyond twice this, longer block", 100, 512, 1025, false, true },
        { "loop wrap to 0 with a one-sample block", 512, 1, 0, true, true },
    };

    const auto source = makeProgramme (stereo, 48000, transport::sampleRate, 17);
    for (const auto& c : cases)
    {
        auto withHead = preparedAt (50.0f, 1);
        auto reference = preparedAt (50.0f, 1);
        TestPlayHead head;
        withHead->setPlayHead (&head);
        Runner run (*withHead, stereo), runReference (*reference, stereo);

        // Starting well above 0 makes the wrap a real step back: after the twenty blocks the
        // position is 30240, not near the loop's start.
        const juce::int64 origin = 20000;
        int start = 0;
        // Twenty blocks of programme fill the processor's state first; without that history a
        // reset could leave the output unchanged.
        for (int k = 0; k < 20; ++k, start += 512)
        {
            head.timeInSamples = origin + start;
            run.run (source, start, 512);
            runReference.run (source, start, 512);
        }
        head.timeInSamples = origin + start;
        run.run (source, start, c.previousLength);
        runReference.run (source, start, c.previousLength);

        // The new position is counted from the start of the previous block, so it has to be
        // computed before start moves on. Only the reported position jumps; the audio itself
        // continues without a gap in both processors.
        head.timeInSamples = c.wrap ? 0 : origin + start + c.advance;
        start += c.previousLength;
        const auto out = run.run (source, start, c.nextLength);
        const auto expected = runReference.run (source, start, c.nextLength);
        // Different bits mean that the processor with the head was reset, hence the negation.
        EXPECT_EQ (!bitEqual (out, expected), c.expectReset) << c.what;
        withHead->setPlayHead (nullptr);
    }
}

// The parameter is the page, which also indexes pageNames and the stored figures.
class HostTransportPage : public ::testing::TestWithParam<int>
{
};

// After a loop wrap or a bypass, whatever the host's first block, the output's peak stays within
// 1 dB of the peak it settles at (or, around a bypass, of the dry signal's).
TEST_P (HostTransportPage, NoBurstAfterLoopWrapsBypassOrStart)
{
    const int page = GetParam();
    // One decibel as an amplitude ratio, about 1.122: a steady peak of 0.5 allows peaks up to
    // about 0.561.
    const float oneDb = std::pow (10.0f, 1.0f / 20.0f);

    for (const auto signal : { transport::Signal::sine, transport::Signal::pink })
    {
        const auto material = transport::loopMaterial (signal);
        const float dryPeak = juce::jmax (material.getMagnitude (0, 0, transport::loopLength),
                                          material.getMagnitude (1, 0, transport::loopLength));
        for (const float drive : { 0.0f, 50.0f, 100.0f })
        {
            const auto what = juce::String (pageNames[page]) + (signal == transport::Signal::sine ? " sine" : " pink")
                              + " at drive " + juce::String (drive);
            transport::PlayHead head;
            // Each scenario gets a freshly prepared processor, so no peak depends on what an
            // earlier scenario left behind. The head is shared, and is detached before the
            // processor goes away.
            auto peakOf = [&] (float (*scenario) (transport::Player&))
            {
                auto p = preparedAt (drive, page);
                p->setPlayHead (&head);
                transport::Player player (material, head, transport::hostCalls (*p));
                const float peak = scenario (player);
                p->setPlayHead (nullptr);
                return peak;
            };

            const float steady = peakOf (transport::steadyPeak);
            const float wrap = peakOf (transport::loopWrapPeak);
            const float bypass = peakOf (transport::bypassReturnPeak);
            const float start = peakOf (transport::oneSampleStartPeak);
            std::printf ("%-24s steady %.3f  loop wraps %.3f  bypass returns %.3f  one-sample start %.3f\n",
                         what.toRawUTF8(), steady, wrap, bypass, start);

            EXPECT_LE (wrap, steady * oneDb) << what;
            // Around a bypass the dry signal is heard as well, and it may peak higher than the
            // processed one, so the larger of the two sets the limit.
            EXPECT_LE (bypass, juce::jmax (steady, dryPeak) * oneDb) << what;
            EXPECT_LE (start, steady * oneDb) << what;
        }
    }
}

// With whole 512-sample blocks the model behaves as it always has: the level from 100 ms after a
// reset and the loudness across the Drive sweep match the figures measured before short blocks
// were taken care of.
TEST_P (HostTransportPage, WholeBlocksKeepTheirLevels)
{
    const int page = GetParam();
    struct Figures
    {
        float afterWrapDb, afterBypassDb;
        double sweepLufs[5];
    };
    // One row per page. The five loudness figures belong to drives 0, 25, 50, 75 and 100, in the
    // order in which the sweep below visits them.
    const Figures before[]{
        { -17.1620f, -17.1423f, { -14.7530, -14.8720, -14.7412, -14.9950, -14.7510 } },
        { -17.2499f, -17.2402f, { -14.7465, -14.7826, -14.7308, -14.7651, -14.7423 } },
        { -17.8490f, -17.8555f, { -14.7493, -14.6906, -14.7167, -14.7065, -14.7577 } },
    };
    const auto& expected = before[page];

    const int rate = (int) transport::sampleRate;
    const auto music = makeProgramme (stereo, 2 * rate, transport::sampleRate, 18);

    // The level from 100 ms to 300 ms after a reset, in 512-sample blocks of the music from
    // musicStart on; with a head, its position counts from 0 (the loop's start).
    auto levelAfterReset = [&] (Runner& run, const juce::AudioBuffer<float>& source, int musicStart, TestPlayHead* head)
    {
        // At a rate of 48000 this skips 4800 samples and measures the next 9600.
        const int settled = rate / 10, measured = rate / 5;
        juce::AudioBuffer<float> out (stereo, settled + measured);
        for (int i = 0; i < settled + measured; i += 512)
        {
            if (head != nullptr)
                head->timeInSamples = i;
            auto block = run.run (source, musicStart + i, 512);
            // The last block is still processed whole and only its copy is shortened, so the
            // processor sees nothing but 512-sample blocks here.
            for (int ch = 0; ch < stereo; ++ch)
                out.copyFrom (ch, i, block, ch, 0, juce::jmin (512, settled + measured - i));
        }
        return rmsDb (out, settled, measured);
    };

    // A loop wrap to 0 after 0.5 s.
    {
        auto p = preparedAt (50.0f, page);
        TestPlayHead head;
        juce::AudioBuffer<float> firstHalf (stereo, rate / 2);
        for (int ch = 0; ch < stereo; ++ch)
            firstHalf.copyFrom (ch, 0, music, ch, 0, rate / 2);
        playSplit (*p, firstHalf, { 512 }, &head);
        // playSplit has detached the head, so it is attached again. The next reported position is
        // 0 after about half a second of advance, which is the wrap under test.
        p->setPlayHead (&head);
        Runner run (*p, stereo);
        const float level = levelAfterReset (run, music, 0, &head);
        p->setPlayHead (nullptr);
        std::printf ("%s after wrap %.4f dB\n", pageNames[page], level);
        EXPECT_NEAR (level, expected.afterWrapDb, 0.05f) << pageNames[page];
    }

    // Bypass for 0.25 s, then processing again.
    {
        auto p = preparedAt (50.0f, page);
        Runner run (*p, stereo);
        // start runs on through both loops, so the music continues unbroken under the bypass. Each
        // loop ends on a whole block: at a rate of 48000 the bypass begins at 24064 and ends at
        // 36352.
        int start = 0;
        for (; start < rate / 2; start += 512)
            run.run (music, start, 512);
        for (; start < 3 * rate / 4; start += 512)
            run.run (music, start, 512, true);
        const float level = levelAfterReset (run, music, start, nullptr);
        std::printf ("%s after bypass %.4f dB\n", pageNames[page], level);
        EXPECT_NEAR (level, expected.afterBypassDb, 0.05f) << pageNames[page];
    }

    // The Drive sweep: 2 s of music at each drive, the loudness of the last second.
    auto p = preparedAt (0.0f, page);
    // One processor goes through the whole sweep and carries its state from one drive to the next,
    // so the order of the drives is part of what the figures describe. The first second at each
    // drive is left out as settling time.
    Runner run (*p, stereo);
    int step = 0;
    for (const float drive : { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f })
    {
        setPlain (*p, "drive", drive);
        const auto out = run.runAll (music, 512);
        const double lufs = integratedLoudness (out, rate, rate);
        std::printf ("%s drive %.0f %.4f LUFS\n", pageNames[page], drive, lufs);
        EXPECT_NEAR (lufs, expected.sweepLufs[step], 0.05) << pageNames[page] << " drive " << drive;
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPage, HostTransportPage, ::testing::Values (0, 1, 2),
                          [] (const auto& testInfo) { return std::string (pageNames[testInfo.param]); });
