#pragma once

#include "engine/CharrelProcessor.h"

#include <cmath>
#include <vector>

namespace charrel::test
{
/** A deterministic stereo test programme: two detuned tones over a little noise, at about -12 dBFS. */
inline juce::AudioBuffer<float> makeProgramme (int numChannels, int numSamples, double sampleRate, int seed = 7)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            x[i] = (float) (0.18 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 3.0 * ch) * t)
                            + 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 1870.0 * t))
                   + 0.02f * (random.nextFloat() * 2.0f - 1.0f);
        }
    }
    return buffer;
}

/** Sets a parameter by its plain value, as the host would. */
inline void setPlain (CharrelProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** Drives a processor block by block over a long source buffer and collects its output. */
class Runner
{
public:
    Runner (CharrelProcessor& processorToRun, int channels) : processor (processorToRun), numChannels (channels) {}

    /** Processes samples [start, start + length) of the source; returns the processed copy. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& source, int start, int length, bool bypassed = false)
    {
        juce::AudioBuffer<float> block (numChannels, length);
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, source, ch % source.getNumChannels(), start, length);
        juce::MidiBuffer midi;
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        return block;
    }

    /** Runs the whole source in blocks of blockSize; returns the concatenated output. */
    juce::AudioBuffer<float> runAll (const juce::AudioBuffer<float>& source, int blockSize)
    {
        juce::AudioBuffer<float> out (numChannels, source.getNumSamples());
        for (int start = 0; start < source.getNumSamples(); start += blockSize)
        {
            const int length = juce::jmin (blockSize, source.getNumSamples() - start);
            auto block = run (source, start, length);
            for (int ch = 0; ch < numChannels; ++ch)
                out.copyFrom (ch, start, block, ch, 0, length);
        }
        return out;
    }

private:
    CharrelProcessor& processor;
    int numChannels;
};

inline bool allFinite (const juce::AudioBuffer<float>& b, float bound = 1.0e30f)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite (b.getSample (ch, i)) || std::abs (b.getSample (ch, i)) >= bound)
                return false;
    return true;
}

/** A play head that reports whatever position the test sets. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        if (hasTime)
            info.setTimeInSamples (timeInSamples);
        return info;
    }

    bool hasPosition = true;
    bool hasTime = true;
    juce::int64 timeInSamples = 0;
};
} // namespace charrel::test
