/*
 * Runs real processors block by block and compares their output, sample by sample, with the input,
 * with a twin processor in a known state, or with an oversampler built in the test. makePrepared
 * sets the parameters and prepares a processor, makeProgramme supplies the signal, and a Runner
 * pushes stretches of it through, optionally bypassed. The processors carry state from one block
 * to the next, so twins are only comparable when they have been fed the same blocks in the same
 * order. Between runs the tests read the values the processor publishes, such as its block count,
 * heat and output level. Where the expected arithmetic is identical the comparison is exact;
 * elsewhere a tolerance is given.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace charrel::test;

namespace
{
constexpr int stereo = 2;

// The parameters are set before prepareToPlay so that processing starts at these values instead of
// ramping or fading towards them; the blend test, for one, compares from sample 0. Pages run from
// 0 to 2, and the tests call them Rare, Medium and Well.
std::unique_ptr<CharrelProcessor> makePrepared (double rate, int block, float drive, float blend, int page,
                                                int channels = stereo)
{
    auto p = std::make_unique<CharrelProcessor>();
    // Only a mono request changes the buses; any other count keeps the layout the processor was
    // constructed with. The layout has to be in place before prepareToPlay, which sizes things by
    // it.
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        p->setBusesLayout (mono);
    }
    setPlain (*p, "drive", drive);
    setPlain (*p, "blend", blend);
    setPlain (*p, "page", (float) page);
    p->prepareToPlay (rate, block);
    return p;
}

// Index of the sample furthest from zero in channel `ch`. The comparison is strict, so the
// earliest of equal peaks wins, and a silent or empty channel gives 0.
int argMaxAbs (const juce::AudioBuffer<float>& b, int ch)
{
    int best = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (ch, i)) > std::abs (b.getSample (ch, best)))
            best = i;
    return best;
}
} // namespace

TEST (BlockProcessing, UntouchedBlocksPassAsTheyCame)
{
    // One sample more than the 4096 the prepared processor accepts, so that the last run below can
    // exceed the limit by exactly one.
    const auto input = makeProgramme (stereo, 4097, 48000.0);

    // This processor never sees prepareToPlay: its output has to equal the input and its counter
    // has to stay at 0.
    CharrelProcessor unprepared;
    Runner idle (unprepared, stereo);
    auto out = idle.run (input, 0, 512);
    for (int ch = 0; ch < stereo; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i));
    EXPECT_EQ (unprepared.blockCounter.load(), 0);

    auto p = makePrepared (48000.0, 512, 30.0f, 100.0f, 0);
    Runner runner (*p, stereo);

    runner.run (input, 0, 0);
    EXPECT_EQ (p->blockCounter.load(), 0) << "an empty block is not counted";

    // bufferCapacity is max(4096, 2 x 512) = 4096 samples.
    auto longest = runner.run (input, 0, 4096);
    // The count moves from 0 to 1 here and must still be 1 after the overlong block, which shows
    // that the latter was turned away whole and not processed in part.
    EXPECT_EQ (p->blockCounter.load(), 1);
    EXPECT_NE (longest.getSample (0, 3000), input.getSample (0, 3000));

    auto tooLong = runner.run (input, 0, 4097);
    EXPECT_EQ (p->blockCounter.load(), 1);
    for (int i = 0; i < 4097; ++i)
        ASSERT_EQ (tooLong.getSample (1, i), input.getSample (1, i));
}

TEST (BlockProcessing, ReportedLatencyIsTheOversamplersRounded)
{
    auto p = makePrepared (48000.0, 512, 0.0f, 100.0f, 0);
    // The second argument is an exponent, 2^1 = 2x, and the last flag asks JUCE for a whole-number
    // latency. The settings must match the processor's own oversampler, or the two latencies would
    // have no reason to agree.
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                              true);
    reference.initProcessing (512);
    EXPECT_EQ (p->getLatencySamples(), juce::roundToInt (reference.getLatencyInSamples()));
    EXPECT_GT (p->getLatencySamples(), 0);
}

TEST (BlockProcessing, BypassOutputsTheInputDelayedByTheLatency)
{
    auto p = makePrepared (48000.0, 256, 60.0f, 100.0f, 1);
    const int latency = p->getLatencySamples();
    const auto input = makeProgramme (stereo, 256 * 12, 48000.0);
    Runner runner (*p, stereo);

    // Four processed blocks come first so that the level is above zero; otherwise the zeros
    // expected under bypass would prove nothing.
    for (int block = 0; block < 4; ++block)
        runner.run (input, block * 256, 256);
    EXPECT_GT (p->outputLevel.load(), 0.0f);

    for (int block = 4; block < 12; ++block)
    {
        const int counted = p->blockCounter.load();
        auto out = runner.run (input, block * 256, 256, true);
        EXPECT_EQ (p->blockCounter.load(), counted + 1);
        EXPECT_EQ (p->heat.load(), 0.0f);
        EXPECT_EQ (p->outputLevel.load(), 0.0f);
        EXPECT_EQ (p->thermalMemory.load(), 0.0f);
        EXPECT_EQ (p->gridBlocking.load(), 0.0f);
        EXPECT_EQ (p->slewBiteRate.load(), 0.0f);
        // The first bypassed sample expected is input 1024 - latency, which arrived during a
        // processed block. The delay line therefore has to be fed while the processor is not
        // bypassed as well, or the switch would leave a gap.
        for (int ch = 0; ch < stereo; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, block * 256 + i - latency));
    }
}

TEST (BlockProcessing, PublishesThePeaksSinceTheyWereLastTakenAndTheBlockLength)
{
    struct Case
    {
        double rate;
        int block;
    };
    for (const auto c : { Case{ 48000.0, 16 }, Case{ 44100.0, 512 }, Case{ 48000.0, 8192 } })
    {
        auto p = makePrepared (c.rate, c.block, 80.0f, 100.0f, 1); // Medium, whose grid blocks
        auto input = makeProgramme (stereo, c.block * 8, c.rate);
        // Raises block 2 only, samples 2 x block to 3 x block, so that the largest level falls
        // well before the last block run.
        input.applyGain (c.block * 2, c.block, 3.0f); // one loud block among quieter ones
        Runner runner (*p, stereo);
        // Taking returns the peak and puts it back to 0, so anything left from preparation is
        // dropped before the measured blocks.
        p->outputPeak.take();
        p->gridPeak.take();

        float largestLevel = 0.0f, largestGrid = 0.0f;
        for (int block = 0; block < 6; ++block)
        {
            runner.run (input, block * c.block, c.block);
            largestLevel = juce::jmax (largestLevel, p->outputLevel.load());
            largestGrid = juce::jmax (largestGrid, p->gridBlocking.load());
            // The division is done in double and then narrowed to float, as the exact comparison
            // needs: 16 samples at 48 kHz give 0.000333 s.
            EXPECT_EQ (p->blockSeconds.load(), (float) (c.block / c.rate)) << c.block;
        }
        // The last block must be quieter than the loudest one. Without that, a peak that merely
        // repeated the latest level would pass the next checks.
        EXPECT_GT (largestLevel, p->outputLevel.load()) << c.block;
        EXPECT_GT (largestGrid, 0.0f) << c.block;
        EXPECT_EQ (p->outputPeak.take(), largestLevel) << c.block;
        EXPECT_EQ (p->gridPeak.take(), largestGrid) << c.block;
        EXPECT_EQ (p->outputPeak.take(), 0.0f) << "taken: " << c.block;
        EXPECT_EQ (p->gridPeak.take(), 0.0f) << "taken: " << c.block;

        // A bypassed block counts, with its length, and raises no peak.
        const int counted = p->blockCounter.load();
        // Half the prepared length (8 samples for the 16 case), so the published duration must
        // come from the block actually received and not from the prepared size.
        runner.run (input, 6 * c.block, c.block / 2, true);
        EXPECT_EQ (p->blockCounter.load(), counted + 1);
        EXPECT_EQ (p->blockSeconds.load(), (float) ((c.block / 2) / c.rate)) << c.block;
        EXPECT_EQ (p->outputPeak.take(), 0.0f) << c.block;
        EXPECT_EQ (p->gridPeak.take(), 0.0f) << c.block;
    }
}

TEST (BlockProcessing, FadeBackAfterOneBypassedBlock)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const int block = 512;
        const int fadeLength = juce::roundToInt (0.03 * rate); // 1323 and 1440
        const auto input = makeProgramme (stereo, block * 16, rate, 3);

        // Both are prepared alike, but b processes nothing until block 7. Its first block is thus
        // the first one a processes after its bypass, and b supplies the fully processed signal
        // that a fades towards.
        auto a = makePrepared (rate, block, 50.0f, 100.0f, 0);
        auto b = makePrepared (rate, block, 50.0f, 100.0f, 0);
        const int latency = a->getLatencySamples();
        Runner runA (*a, stereo), runB (*b, stereo);

        for (int k = 0; k < 6; ++k)
            runA.run (input, k * block, block);
        runA.run (input, 6 * block, block, true);

        // After the bypass the circuits restart from reset, as a freshly prepared processor's.
        for (int k = 7; k < 12; ++k)
        {
            auto outA = runA.run (input, k * block, block);
            auto outB = runB.run (input, k * block, block);
            for (int i = 0; i < block; ++i)
            {
                const int j = (k - 7) * block + i; // samples since the fade began
                const float dry = input.getSample (0, k * block + i - latency);
                const float processed = outB.getSample (0, i);
                // The fade's weight is 0 at its first sample, which leaves the delayed input
                // alone, bit for bit.
                if (j == 0)
                {
                    ASSERT_EQ (outA.getSample (0, i), dry) << rate;
                }
                // Five blocks of 512 make 2560 samples, so at 48 kHz 1120 of them lie past the
                // 1440-sample fade and are checked here.
                if (j >= fadeLength)
                {
                    ASSERT_NEAR (outA.getSample (0, i), processed, 2.0e-3f) << "rate " << rate << " j " << j;
                }
                else if (std::abs (processed - dry) > 0.05f)
                {
                    // With out = dry + w (processed - dry), this solves for w and compares it with
                    // the straight line j / fadeLength: at 48 kHz, sample 720 should give 0.5.
                    // Samples where the two signals lie within 0.05 are skipped, because dividing
                    // by a small gap would magnify tiny differences beyond the tolerance.
                    ASSERT_NEAR ((outA.getSample (0, i) - dry) / (processed - dry), (float) j / (float) fadeLength,
                                 0.03f)
                        << "rate " << rate << " j " << j;
                }
            }
        }
    }
}

TEST (BlockProcessing, PageCrossfadeIsLinearOverThirtyMilliseconds)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const int block = 256;
        const int fadeLength = juce::roundToInt (0.03 * rate);
        const int changeBlock = 8;
        const auto input = makeProgramme (stereo, block * 24, rate, 11);

        // fromRare and fromWell both change to Medium at the same block; Medium idled identically
        // in both, so their difference is the faded-out page alone: (1 - w) (rare - well).
        auto fromRare = makePrepared (rate, block, 40.0f, 100.0f, 0);
        auto fromWell = makePrepared (rate, block, 40.0f, 100.0f, 2);
        // The two that stay put supply rare and well at every sample of the fade, where the
        // changing pair no longer give them separately.
        auto stayRare = makePrepared (rate, block, 40.0f, 100.0f, 0);
        auto stayWell = makePrepared (rate, block, 40.0f, 100.0f, 2);
        Runner r1 (*fromRare, stereo), r2 (*fromWell, stereo), r3 (*stayRare, stereo), r4 (*stayWell, stereo);

        int measured = 0;
        for (int k = 0; k < 24; ++k)
        {
            // The page is set before block 8 is run, so its first sample is j = 0 of the fade.
            // Until then each changing processor has had the same input and settings as the one
            // that stays.
            if (k == changeBlock)
            {
                setPlain (*fromRare, "page", 1.0f);
                setPlain (*fromWell, "page", 1.0f);
            }
            auto o1 = r1.run (input, k * block, block);
            auto o2 = r2.run (input, k * block, block);
            auto o3 = r3.run (input, k * block, block);
            auto o4 = r4.run (input, k * block, block);
            if (k < changeBlock)
                continue;

            for (int ch = 0; ch < stereo; ++ch)
            {
                for (int i = 0; i < block; ++i)
                {
                    const int j = (k - changeBlock) * block + i;
                    if (j == 0)
                    {
                        ASSERT_EQ (o1.getSample (ch, i), o3.getSample (ch, i)) << "first sample is the old page alone";
                        ASSERT_EQ (o2.getSample (ch, i), o4.getSample (ch, i));
                    }
                    // Past the fade both outputs are Medium alone, and Medium has had the same
                    // history in both, so they must be equal exactly.
                    if (j >= fadeLength)
                    {
                        ASSERT_EQ (o1.getSample (ch, i), o2.getSample (ch, i)) << "old page still heard at j " << j;
                        continue;
                    }
                    // This is the divisor of the next step; below 0.02 rounding errors would swamp
                    // the weight, so the sample is left out.
                    const float oldDifference = o3.getSample (ch, i) - o4.getSample (ch, i);
                    if (std::abs (oldDifference) < 0.02f)
                        continue;
                    // Solves o1 - o2 = (1 - w)(o3 - o4) for w, the new page's share. At 48 kHz and
                    // j = 360 the share should be 360 / 1440 = 0.25, so three quarters of the old
                    // difference must remain.
                    const float w = 1.0f - (o1.getSample (ch, i) - o2.getSample (ch, i)) / oldDifference;
                    ASSERT_NEAR (w, (float) j / (float) fadeLength, 1.0e-3f) << "rate " << rate << " j " << j;
                    ++measured;
                }
            }
        }
        // Guards against a run in which nearly every sample was skipped as too small: at 48 kHz
        // more than 360 weights must have been compared, over both channels.
        EXPECT_GT (measured, fadeLength / 4);
    }
}

TEST (BlockProcessing, SecondPageChangeRestartsTheFades)
{
    const double rate = 48000.0;
    const int block = 256;
    const auto input = makeProgramme (stereo, block * 20, rate, 5);
    auto p = makePrepared (rate, block, 40.0f, 100.0f, 0);
    // Starts on page 0 like p and moves to page 1 with it at block 6, then stays there. The two
    // are identical up to block 7, where only p changes again.
    auto stayMedium = makePrepared (rate, block, 40.0f, 100.0f, 0);
    Runner run (*p, stereo), runMedium (*stayMedium, stereo);

    for (int k = 0; k < 20; ++k)
    {
        if (k == 6)
        {
            setPlain (*p, "page", 1.0f);
            setPlain (*stayMedium, "page", 1.0f);
        }
        if (k == 7) // 256 samples later, well inside the first crossfade
            setPlain (*p, "page", 2.0f);
        auto out = run.run (input, k * block, block);
        auto reference = runMedium.run (input, k * block, block);
        // The fade from block 6 lasts 1440 samples and is cut short after 256; the output has to
        // stay finite and bounded through the restart.
        ASSERT_TRUE (allFinite (out, 4.0f));
        if (k == 7)
        {
            // The restarted crossfade begins with Medium alone; Rare no longer contributes, so the
            // output differs from the processor that is still fading Rare out into Medium.
            EXPECT_NE (out.getSample (0, 0), reference.getSample (0, 0));
        }
    }
    EXPECT_EQ (p->blockCounter.load(), 20);
}

TEST (BlockProcessing, BlendMixesThePhaseMatchedDrySignal)
{
    const double rate = 48000.0;
    const int block = 512;
    const auto input = makeProgramme (stereo, block * 10, rate, 9);

    // Keeps the processor beside its output because its heat is read after the runs are over.
    struct Case
    {
        float blend;
        std::unique_ptr<CharrelProcessor> processor;
        juce::AudioBuffer<float> output;
    };
    // The values straddle the point where the mix counts as fully processed: 99.9 must match 100
    // exactly, while 99.8 must still hold 0.2 % of the dry signal.
    Case cases[] = { { 100.0f, {}, {} }, { 99.9f, {}, {} }, { 99.8f, {}, {} }, { 0.0f, {}, {} } };
    for (auto& c : cases)
    {
        c.processor = makePrepared (rate, block, 70.0f, c.blend, 1);
        Runner r (*c.processor, stereo);
        c.output = r.runAll (input, block);
    }

    // The dry path: the same 2x up/down pair as the circuits', run on the input alone.
    juce::dsp::Oversampling<float> dryPair (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                            true);
    dryPair.initProcessing (4096);
    // A copy, because the up and down passes write their result back over the samples they are
    // given.
    auto dry = input;
    for (int start = 0; start < dry.getNumSamples(); start += block)
    {
        // A view into `dry` without copying. The filters carry their state over, so the pieces go
        // through one after another in order, in the same 512-sample blocks as the processors
        // received.
        juce::dsp::AudioBlock<float> view (dry.getArrayOfWritePointers(), 2, (size_t) start, (size_t) block);
        dryPair.processSamplesUp (view);
        dryPair.processSamplesDown (view);
    }

    for (int ch = 0; ch < stereo; ++ch)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float processed = cases[0].output.getSample (ch, i);
            ASSERT_EQ (cases[1].output.getSample (ch, i), processed) << "99.9 % is all processed";
            ASSERT_NEAR (cases[2].output.getSample (ch, i), 0.998f * processed + 0.002f * dry.getSample (ch, i),
                         1.0e-5f);
            ASSERT_EQ (cases[3].output.getSample (ch, i), dry.getSample (ch, i)) << "0 % is the matched dry alone";
        }
    }

    // At 0 % the circuit still runs and learns, so its heat follows the drive.
    EXPECT_EQ (cases[3].processor->heat.load(), cases[0].processor->heat.load());
}

// Blocks of 100 samples split into pieces of 32 + 32 + 32 + 4. The published slew rate is a count
// divided by the samples it covers, so which fractions it can take reveals whether it covers the
// block or only the last piece.
TEST (BlockProcessing, DriveRampRunsInThirtyTwoSamplePieces)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> loud (stereo, 100 * 40);
    for (int ch = 0; ch < stereo; ++ch)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample (ch, i, 0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 5000.0 * i / rate));

    auto steady = makePrepared (rate, 100, 100.0f, 100.0f, 2);
    auto ramping = makePrepared (rate, 100, 0.0f, 100.0f, 2);
    Runner runSteady (*steady, stereo), runRamping (*ramping, stereo);
    // 1000 samples at a constant drive bring both processors to a steady state before anything is
    // measured.
    for (int k = 0; k < 10; ++k)
    {
        runSteady.run (loud, k * 100, 100);
        runRamping.run (loud, k * 100, 100);
    }

    // With a steady drive the slew counts cover the whole block: 2 x 200 samples at the 2x rate.
    runSteady.run (loud, 1000, 100);
    const float wholeRate = steady->slewBiteRate.load();
    EXPECT_GT (wholeRate, 0.0f);
    // A count over 400 samples gives a whole number when multiplied by 400: 37 / 400 = 0.0925, and
    // back to 37.
    EXPECT_NEAR (wholeRate * 400.0f, std::round (wholeRate * 400.0f), 1.0e-3f);

    // While the drive ramps (882 samples at 44.1 kHz) they cover the last piece only: 4 samples,
    // 2 x 8 at the 2x rate.
    setPlain (*ramping, "drive", 100.0f);
    int fractional = 0;
    // Block 18 starts 800 samples into the ramp, before its end at 882, and so is still expected
    // to run in pieces, although its last piece begins at sample 896.
    for (int k = 10; k < 19; ++k) // 900 samples: the ramp is still running at the start of each
    {
        runRamping.run (loud, k * 100, 100);
        const float pieceRate = ramping->slewBiteRate.load();
        ASSERT_NEAR (pieceRate * 16.0f, std::round (pieceRate * 16.0f), 1.0e-4f) << "block " << k;
        // Sixteenths are exact in a float, so a true count over 16 returns to a whole number with
        // no error at all; this is stricter than the tolerance above.
        fractional += (pieceRate * 16.0f != std::round (pieceRate * 16.0f)) ? 1 : 0;
    }
    EXPECT_EQ (fractional, 0);

    // The ramp is over: whole blocks again, and the piece rate no longer fits eighths.
    bool sawWholeBlockRate = false;
    // One block is enough, since a whole-block count may happen to fit sixteenths: 25 / 400 is 1 /
    // 16, whereas 30 / 400 times 16 is 1.2.
    for (int k = 19; k < 40; ++k)
    {
        runRamping.run (loud, k * 100, 100);
        const float r = ramping->slewBiteRate.load();
        sawWholeBlockRate |= std::abs (r * 16.0f - std::round (r * 16.0f)) > 1.0e-3f;
    }
    EXPECT_TRUE (sawWholeBlockRate);
}

TEST (BlockProcessing, PlayPositionJumpsResetWithoutAFade)
{
    // `previous` is reported for eight blocks and `next` for the ninth. With `firstPosition` the
    // head has no position during those eight, so `previous` plays no part.
    struct Case
    {
        const char* what;
        juce::int64 previous, next;
        bool firstPosition, expectReset;
    };
    const int block = 256;
    // With a block of 256 the accepted range after 10000 is 10000 to 10512, both ends included;
    // 9999 and 10513 lie one sample outside it. A first position has nothing to be compared with,
    // so even 5000000 resets nothing.
    const Case cases[] = {
        { "same position again", 10000, 10000, false, false },
        { "two blocks ahead", 10000, 10000 + 2 * block, false, false },
        { "one sample backwards", 10000, 9999, false, true },
        { "beyond two blocks ahead", 10000, 10000 + 2 * block + 1, false, true },
        { "first block with a position", -1, 5000000, true, false },
    };

    const auto input = makeProgramme (stereo, block * 12, 48000.0, 21);
    for (const auto& c : cases)
    {
        auto withHead = makePrepared (48000.0, block, 50.0f, 100.0f, 0);
        auto reference = makePrepared (48000.0, block, 50.0f, 100.0f, 0);
        // Declared after the processor and therefore destroyed before it, which is why the
        // processor's pointer to it is cleared at the end of the pass.
        TestPlayHead head;
        withHead->setPlayHead (&head);
        Runner run (*withHead, stereo), runReference (*reference, stereo);

        head.hasPosition = !c.firstPosition;
        for (int k = 0; k < 8; ++k)
        {
            head.timeInSamples = c.previous;
            // Both processors get the same audio and only this one has a play head, so any
            // difference in the ninth block comes from the position.
            run.run (input, k * block, block);
            runReference.run (input, k * block, block);
        }
        head.hasPosition = true;
        head.timeInSamples = c.next;
        auto out = run.run (input, 8 * block, block);
        auto expected = runReference.run (input, 8 * block, block);

        bool identical = true;
        // Compared exactly: a reset drops what the circuit has built up over eight blocks, and a
        // single differing sample counts as one.
        for (int i = 0; i < block; ++i)
            identical &= out.getSample (0, i) == expected.getSample (0, i);
        EXPECT_EQ (!identical, c.expectReset) << c.what;
        // A jump fades nothing in from the dry signal: the block is already the reset circuit's.
        withHead->setPlayHead (nullptr);
    }
}

TEST (BlockProcessing, HeatMovesAQuarterOfTheWayPerBlock)
{
    const double rate = 48000.0;
    const auto input = makeProgramme (stereo, 8192, rate, 2);
    // Uneven on purpose of the check: the step of a quarter must be the same for 3 samples as for
    // 2048. They add up to 3644, within the 8192 supplied.
    const int blockLengths[] = { 64, 1000, 17, 512, 3, 2048 };

    for (int page = 0; page < 3; ++page)
    {
        for (const float drivePercent : { 0.0f, 50.0f, 100.0f })
        {
            // The make-up table is deterministic, so a circuit prepared alike has the same one.
            PreampCircuit twin;
            twin.prepare (page, rate, 2048, stereo);
            // Maps the make-up gain to 0..1: -6 dB gives 0.5, -12 dB or lower gives 1, and a gain
            // of 0 dB or above gives 0.
            const float target = juce::jlimit (0.0f, 1.0f, -twin.makeupDbAt (drivePercent * 0.01f) / 12.0f);

            auto p = makePrepared (rate, 2048, drivePercent, 100.0f, page);
            Runner run (*p, stereo);
            float expected = 0.0f;
            int start = 0;
            for (const int length : blockLengths)
            {
                run.run (input, start, length);
                start += length;
                // From 0 with a target of 0.8 this goes to 0.2, then 0.35: a quarter of the
                // remaining distance each block.
                expected += (target - expected) * 0.25f;
                ASSERT_NEAR (p->heat.load(), expected, 1.0e-6f) << "page " << page << " drive " << drivePercent;
            }
            EXPECT_GE (p->heat.load(), 0.0f);
            EXPECT_LE (p->heat.load(), 1.0f);
        }
    }
}

TEST (BlockProcessing, MonoInstanceRunsOneChannel)
{
    // Blend 0 leaves only the dry path, so a one-channel oversampler can predict the output
    // exactly despite the drive of 80.
    auto p = makePrepared (44100.0, 300, 80.0f, 0.0f, 2, 1);
    ASSERT_EQ (p->getTotalNumOutputChannels(), 1);
    const auto input = makeProgramme (1, 300 * 6, 44100.0, 4);

    juce::dsp::Oversampling<float> dryPair (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                            true);
    dryPair.initProcessing (4096);
    Runner run (*p, 1);
    for (int k = 0; k < 6; ++k)
    {
        auto out = run.run (input, k * 300, 300);
        // The buffer is new for each block, but the oversampler outlives the loop and keeps its
        // filter state, as the processor's does.
        juce::AudioBuffer<float> dry (1, 300);
        dry.copyFrom (0, 0, input, 0, k * 300, 300);
        juce::dsp::AudioBlock<float> view (dry);
        dryPair.processSamplesUp (view);
        dryPair.processSamplesDown (view);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (out.getSample (0, i), dry.getSample (0, i));
    }
    EXPECT_EQ (p->blockCounter.load(), 6);
}

TEST (BlockProcessing, NonFiniteInputIsSilencedBeforeItReachesAnyState)
{
    const double rate = 48000.0;
    const int block = 128;
    for (int page = 0; page < 3; ++page)
    {
        auto p = makePrepared (rate, block, 60.0f, 50.0f, page);
        Runner run (*p, stereo);
        auto music = makeProgramme (stereo, block * 40, rate, 8);
        // Music comes first so that the circuits hold live state for the burst to spoil.
        run.runAll (music, block);

        juce::AudioBuffer<float> burst (stereo, block * 4);
        const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 0.5f };
        // Three samples in four are not finite. The channel offset staggers them: at i = 3 the
        // left channel has 0.5 while the right has NaN.
        for (int ch = 0; ch < stereo; ++ch)
            for (int i = 0; i < burst.getNumSamples(); ++i)
                burst.setSample (ch, i, poison[(i + ch) % 4]);
        auto burstOut = run.runAll (burst, block);
        EXPECT_TRUE (allFinite (burstOut)) << "page " << page;

        setPlain (*p, "page", (float) ((page + 1) % 3)); // and across a page change
        auto after = run.runAll (music, block);
        EXPECT_TRUE (allFinite (after, 4.0f)) << "page " << page;
        // Finite silence would pass the check above, so the second half must also carry signal. It
        // starts at sample 2560, past the 1440-sample page crossfade.
        EXPECT_GT (after.getMagnitude (0, after.getNumSamples() / 2, after.getNumSamples() / 2), 0.01f);
    }
}

TEST (BlockProcessing, FiniteGarbageIsClippedAtThirtyDecibelsOverFullScale)
{
    // Bypassed, the output is the input as the circuits see it, delayed by the latency: overs of
    // +20 dBFS pass as they are; beyond +30 dBFS the input is clipped there.
    auto p = makePrepared (48000.0, 256, 60.0f, 100.0f, 0);
    const int latency = p->getLatencySamples();
    Runner run (*p, stereo);
    const float ceiling = LoudnessModel::programmeCeiling;
    // 31 lies just under the ceiling of about 31.6 (30 dB) and must pass unchanged, as must the
    // ceiling itself; the larger magnitudes are cut to it with their sign kept.
    const float inputs[] = { 10.0f, -10.0f, 31.0f, ceiling, 100.0f, -1.0e19f, 3.4e38f, -3.4e38f };
    const float expected[] = { 10.0f, -10.0f, 31.0f, ceiling, ceiling, -ceiling, ceiling, -ceiling };
    constexpr int count = (int) std::size (inputs);

    juce::AudioBuffer<float> block (stereo, 256);
    block.clear();
    // The values sit 8 samples apart with zeros between them, at 0 to 56, so each one can be found
    // again at its own position plus the latency.
    for (int ch = 0; ch < stereo; ++ch)
        for (int k = 0; k < count; ++k)
            block.setSample (ch, 8 * k, inputs[k]);

    const auto out = run.run (block, 0, 256, true);
    for (int ch = 0; ch < stereo; ++ch)
        for (int k = 0; k < count; ++k)
            EXPECT_EQ (out.getSample (ch, 8 * k + latency), expected[k]) << inputs[k];
}

TEST (BlockProcessing, RatesBlockSizesAndLayoutsSweep)
{
    const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    const int blockSizes[] = { 1, 64, 511, 4096, 8192 };

    for (const int channels : { 1, 2 })
    {
        for (const double rate : rates)
        {
            for (const int blockSize : blockSizes)
            {
                // The page follows from the rate: 8000 gives 2, 22050 gives 1, 44100 gives 2, and
                // the rates from 48000 up give 0.
                auto p = makePrepared (rate, blockSize, 75.0f, 60.0f, (int) (rate / 1000) % 3, channels);
                const int latency = p->getLatencySamples();
                // Has to agree with the processor's own limit: prepared sizes up to 2048 give
                // 4096, and 8192 gives 16384. The programme is one sample longer for the rejected
                // block.
                const int capacity = juce::jmax (4096, 2 * blockSize);
                Runner run (*p, channels);
                const auto programme = makeProgramme (channels, capacity + 1, rate, blockSize);

                // Blocks as prepared, then larger ones up to the capacity, then one too long. The
                // bound allows the loudness model's +24 dB ceiling: with one-sample blocks its first
                // chunks see the oversampler's delay as a quiet output and ask for that much gain.
                for (const int length : { blockSize, juce::jmin (capacity, 3 * blockSize + 1), capacity })
                {
                    auto out = run.run (programme, 0, length);
                    ASSERT_TRUE (allFinite (out, 20.0f))
                        << rate << " Hz, block " << blockSize << ", " << channels << " ch, length " << length
                        << ", peak " << out.getMagnitude (0, length);
                }
                const int counted = p->blockCounter.load();
                run.run (programme, 0, capacity + 1);
                ASSERT_EQ (p->blockCounter.load(), counted);

                // An impulse through the bypass arrives exactly the reported latency later, and the
                // processed path at Blend 0 peaks there too.
                juce::AudioBuffer<float> impulse (channels, latency + 64);
                impulse.clear();
                for (int ch = 0; ch < channels; ++ch)
                    impulse.setSample (ch, 0, 1.0f);
                juce::AudioBuffer<float> silence (channels, capacity);
                silence.clear();
                // Flushes the programme out of the bypass delay, so that the impulse is the only
                // thing left to come out of it.
                run.run (silence, 0, capacity, true);
                auto delayed = run.run (impulse, 0, latency + 64, true);
                ASSERT_EQ (delayed.getSample (0, latency), 1.0f) << rate << " Hz, block " << blockSize;
                // Nothing may arrive early; together with the exact 1.0 at `latency` this pins the
                // delay to the sample.
                ASSERT_EQ (delayed.getMagnitude (0, 0, latency), 0.0f);
            }
        }
    }
}

TEST (BlockProcessing, BlendZeroImpulsePeaksAtTheReportedLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = makePrepared (rate, 512, 50.0f, 0.0f, 1);
        const int latency = p->getLatencySamples();
        juce::AudioBuffer<float> impulse (stereo, 512);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        Runner run (*p, stereo);
        auto out = run.run (impulse, 0, 512);
        // One sample of slack, because the half-band filters spread the impulse and its highest
        // sample need not fall on the rounded latency.
        EXPECT_NEAR (argMaxAbs (out, 0), latency, 1) << rate;
    }
}
