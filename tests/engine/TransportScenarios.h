#pragma once

#include "HostedInstance.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

/** Transport scenarios as a host plays them: the play position, the block lengths (hosts split
    blocks at loop points and automation) and bypass. Shared by the processor tests and the test
    host that drives the built plug-in, so both hear the same thing. Header only, JUCE only. */
namespace charrel::transport
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int loopLength = 24000;            // a loop wrap every 0.5 s
constexpr int bypassLength = loopLength / 4; // bypass on for the first 0.125 s of every 0.5 s

/** A play head that reports the position the scenario sets, as a playing transport. */
struct PlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 timeInSamples = 0;
};

using Signal = hosted::Signal;

/** One loop of the material, stereo: a 0.25-peak 440 Hz sine (a whole number of periods, so it
    repeats seamlessly) or seeded pink noise (three one-poles over white noise). */
inline juce::AudioBuffer<float> loopMaterial (Signal signal)
{
    return hosted::loopMaterial (signal, sampleRate, 0.05f);
}

/** Processes one block in place, bypassed or not, with the play head already set. */
using ProcessBlock = std::function<void (juce::AudioBuffer<float>&, bool bypassed)>;

/** A processor's two block calls, as a host's wrapper makes them (a hosted plug-in instance turns
    processBlockBypassed into its own bypass). */
inline ProcessBlock hostCalls (juce::AudioProcessor& processor)
{
    return [&processor] (juce::AudioBuffer<float>& block, bool bypassed)
    {
        juce::MidiBuffer midi;
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    };
}

/** Plays blocks of the looped material at the given positions and keeps the output's peak. */
class Player
{
public:
    Player (const juce::AudioBuffer<float>& loop, PlayHead& playHead, ProcessBlock processBlock)
        : material (loop), head (playHead), process (std::move (processBlock)), block (2, 8192)
    {
    }

    /** One block of `length` samples at transport position t (the material repeats every loop). */
    void play (juce::int64 t, int length, bool bypassed = false)
    {
        block.setSize (2, length, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                block.setSample (ch, i, material.getSample (ch, (int) ((t + i) % loopLength)));

        head.timeInSamples = t;
        process (block, bypassed);

        for (int ch = 0; ch < 2; ++ch)
            peak = juce::jmax (peak, block.getMagnitude (ch, 0, length));
    }

    float peak = 0.0f;

private:
    const juce::AudioBuffer<float>& material;
    PlayHead& head;
    ProcessBlock process;
    juce::AudioBuffer<float> block;
};

/** The lengths of the first block after a loop point or a bypass, one per loop in turn. */
constexpr int firstBlockLengths[]{ 1, 2, 3, 7, 512 };
constexpr int numFirstBlockLengths = (int) (sizeof (firstBlockLengths) / sizeof (firstBlockLengths[0]));

/** Plays `loops` loops in host blocks, wrapping the transport to 0 after each; a loop begins with
    a block of firstLength samples (the host's split at the loop point). */
inline void playLoop (Player& player, int firstLength)
{
    int t = 0;
    int length = firstLength;
    while (t < loopLength)
    {
        length = juce::jmin (length, loopLength - t);
        player.play (t, length);
        t += length;
        length = hostBlock;
    }
}

/** Loop wraps every 0.5 s, each first block length in turn; returns the output's peak. */
inline float loopWrapPeak (Player& player)
{
    for (const int first : firstBlockLengths)
        playLoop (player, first);
    return player.peak;
}

/** The transport runs on; bypass is on for the first 0.125 s of every 0.5 s, and the first
    processed block after it has each first block length in turn. Returns the output's peak. */
inline float bypassReturnPeak (Player& player)
{
    juce::int64 t = 0;
    for (const int first : firstBlockLengths)
    {
        const juce::int64 start = t;
        while (t < start + bypassLength)
        {
            const int length = (int) juce::jmin ((juce::int64) hostBlock, start + bypassLength - t);
            player.play (t, length, true);
            t += length;
        }
        int length = first;
        while (t < start + loopLength)
        {
            length = (int) juce::jmin ((juce::int64) length, start + loopLength - t);
            player.play (t, length);
            t += length;
            length = hostBlock;
        }
    }
    return player.peak;
}

/** Three loops in whole host blocks with no jump; returns the peak of the last loop, the level the
    output settles at. */
inline float steadyPeak (Player& player)
{
    for (juce::int64 t = 0; t < 3 * loopLength; t += hostBlock)
    {
        if (t / loopLength == 2 && (t - hostBlock) / loopLength < 2)
            player.peak = 0.0f;
        player.play (t, hostBlock);
    }
    return player.peak;
}

/** Playback from the start of the transport in one-sample blocks for 0.1 s. */
inline float oneSampleStartPeak (Player& player)
{
    for (int t = 0; t < (int) (0.1 * sampleRate); ++t)
        player.play (t, 1);
    return player.peak;
}
} // namespace charrel::transport
