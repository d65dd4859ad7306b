#include "FaceTickDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

// The real processor and the real 60 Hz tick, interleaved as a host and the message thread would
// interleave them: each block is processed when its last sample is due, each tick at its time.

namespace
{
using namespace face::test;

constexpr double sampleRate = 48000.0;
constexpr double tickMs = 1000.0 / 60.0;
constexpr int channels = 2;

// A quiet tone throughout (-30 dBFS), with a loud burst (-3 dBFS) every half second, 1 ms and
// 5 ms in turn; each burst starts a few ms later in its half second than the one before, so that
// bursts fall on every phase of the blocks and the ticks.
constexpr double toneAmplitude = 0.0316, burstAmplitude = 0.7;
constexpr double firstBurstSeconds = 0.3, burstSpacingSeconds = 0.5, burstDriftSeconds = 0.0037;
constexpr int burstsOfEachLength = 20;
constexpr double burstSeconds[] = { 0.001, 0.005 };

double burstStart (int n) { return firstBurstSeconds + n * (burstSpacingSeconds + burstDriftSeconds); }
double burstLength (int n) { return burstSeconds[n % 2]; }

float programmeSample (int sample)
{
    const double t = sample / sampleRate;
    double x = toneAmplitude * std::sin (juce::MathConstants<double>::twoPi * 997.0 * t);
    const int n =
        juce::jmax (0, (int) std::floor ((t - firstBurstSeconds) / (burstSpacingSeconds + burstDriftSeconds)));
    if (t >= burstStart (n) && t < burstStart (n) + burstLength (n))
        x += burstAmplitude * std::sin (juce::MathConstants<double>::twoPi * 2003.0 * (t - burstStart (n)));
    return (float) x;
}

struct Figures
{
    int registered[2] = {}; // bursts of 1 ms, of 5 ms, that some tick took as a hit
    int idleTicks = 0;      // ticks that read the audio as stopped while blocks kept coming
    int ticks = 0;
    int ticksUntilStopped = 0; // after the last block
    bool restsAfterwards = false;
};

Figures runAtBlockSize (int blockSize)
{
    CharrelProcessor processor;
    setParameter (processor, "page", 1.0f); // Medium
    processor.prepareToPlay (sampleRate, blockSize);
    FaceEditorProbe editor (processor);
    editor.animator.stopTimer();

    const int bursts = 2 * burstsOfEachLength;
    const double endSeconds = burstStart (bursts);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int nextBlock = 0;
    int tick = 1;
    int lastBlockTick = 0; // the tick just after the last block
    int burst = -1;
    bool registered = false;
    Figures figures;

    for (; tick * tickMs * 0.001 < endSeconds; ++tick)
    {
        const double now = tick * tickMs * 0.001;
        while ((nextBlock + 1) * blockSize <= now * sampleRate)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, programmeSample (nextBlock * blockSize + i));
            processor.processBlock (block, midi);
            ++nextBlock;
            lastBlockTick = tick;
        }

        while (burst + 1 < bursts && now >= burstStart (burst + 1))
        {
            if (burst >= 0 && registered)
                ++figures.registered[burst % 2];
            ++burst;
            registered = false;
        }

        const float decayBefore = editor.face.hitDecay;
        editor.clockMs += tickMs;
        editor.tick();
        registered = registered || editor.face.hitDecay > decayBefore; // a hit restarts the decay

        // From the second block on, blocks keep coming until the end.
        if (nextBlock >= 2)
        {
            ++figures.ticks;
            figures.idleTicks += editor.face.audioStopped ? 1 : 0;
        }
    }
    if (burst >= 0 && registered)
        ++figures.registered[burst % 2];

    // The host stops: the face reads it as stopped and comes to rest.
    const auto& face = editor.face;
    for (const int end = tick + 30 * 60; tick < end; ++tick)
    {
        editor.clockMs += tickMs;
        editor.tick();
        if (face.audioStopped && figures.ticksUntilStopped == 0)
            figures.ticksUntilStopped = tick - lastBlockTick;
    }
    figures.restsAfterwards = face.audioStopped && face.levelSlow == 0.0f && face.levelFast == 0.0f && face.glow == 0.0f
                              && face.smoke == 0.0f && face.valveDip == 0.0f && face.gridSmoothed == 0.0f
                              && !face.lastAnimating;
    return figures;
}
} // namespace

TEST (FaceBlockSizes, EveryBurstRegistersAndPlayingNeverReadsAsStopped)
{
    for (const int blockSize : { 16, 32, 64, 256, 1024, 4096, 8192 })
    {
        const auto f = runAtBlockSize (blockSize);
        const auto percent = [] (int n) { return 100.0 * n / burstsOfEachLength; };
        std::printf ("block %5d: 1 ms bursts %5.1f %%, 5 ms bursts %5.1f %%, ticks read as stopped %d of %d; "
                     "stopped on tick %d after the last block\n",
                     blockSize, percent (f.registered[0]), percent (f.registered[1]), f.idleTicks, f.ticks,
                     f.ticksUntilStopped);

        for (int length = 0; length < 2; ++length)
            EXPECT_GE (percent (f.registered[length]), 95.0)
                << blockSize << "-sample blocks, " << burstSeconds[length] * 1000.0 << " ms bursts";
        EXPECT_EQ (f.idleTicks, 0) << blockSize << "-sample blocks";
        EXPECT_GT (f.ticks, 400);

        // Stopped on the 7th tick without a block, or once twice the block's length has passed.
        const int blockTicks = (int) std::ceil (2.0 * blockSize / sampleRate * 60.0);
        EXPECT_GE (f.ticksUntilStopped, 7) << blockSize << "-sample blocks";
        EXPECT_LE (f.ticksUntilStopped, juce::jmax (7, blockTicks + 1)) << blockSize << "-sample blocks";
        EXPECT_TRUE (f.restsAfterwards) << blockSize << "-sample blocks";
    }
}
