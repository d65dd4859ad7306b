#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

/** A prepared plug-in instance as a host drives it, for scenarios shared by the processor tests
    and the test host that loads the built plug-in: both run the same scenario on their own kind
    of instance. Header only, JUCE only. */
namespace charrel::hosted
{
constexpr int hostBlock = 512;
constexpr const char* pageNames[]{ "Rare", "Medium", "Well" };

class Instance
{
public:
    virtual ~Instance() = default;

    /** One block of audio in place. */
    virtual void process (juce::AudioBuffer<float>& block) = 0;

    /** Parameter changes (plain values), taking effect at the next block as automation does. */
    virtual void automateDrive (float drive) = 0;
    virtual void automatePage (int page) = 0;

    /** Restores a saved session whose Drive is `drive` (the other parameters as they are). */
    virtual void restoreDrive (float drive) = 0;

    /** False once any value published for the face was not finite (where the instance can tell). */
    virtual bool publishedValuesFinite() const { return true; }
};

/** A new instance at `rate`, prepared for stereo blocks of hostBlock samples with the given Drive
    and page; nullptr when it cannot be made (the maker reports why). */
using Prepare = std::function<std::unique_ptr<Instance> (double rate, float drive, int page)>;

enum class Signal
{
    sine,
    pink
};

/** Half a second of stereo material at `rate` that repeats seamlessly: a 0.25-peak 440 Hz sine
    (220 whole periods) or seeded pink noise (three one-poles over white noise) times pinkGain, or
    at -18 dBFS RMS when pinkGain is 0. */
inline juce::AudioBuffer<float> loopMaterial (Signal signal, double rate, float pinkGain = 0.0f)
{
    const int length = (int) (rate / 2.0);
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (2718);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        float x;
        if (signal == Signal::sine)
        {
            x = (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
        }
        else
        {
            const float w = 2.0f * random.nextFloat() - 1.0f;
            p0 = 0.99765f * p0 + 0.099046f * w;
            p1 = 0.963f * p1 + 0.2965164f * w;
            p2 = 0.57f * p2 + 1.0526913f * w;
            x = p0 + p1 + p2 + 0.1848f * w;
            if (pinkGain > 0.0f)
                x *= pinkGain;
        }
        buffer.setSample (0, i, x);
        sum += (double) x * x;
    }

    if (signal == Signal::pink && !(pinkGain > 0.0f))
        buffer.applyGain (0, 0, length, (float) (0.12589254 / std::sqrt (sum / length)));

    buffer.copyFrom (1, 0, buffer, 0, 0, length);
    return buffer;
}

/** Plays the looped material through an instance block by block and keeps what a scenario asks. */
class Player
{
public:
    Player (const juce::AudioBuffer<float>& loop, Instance& instanceToPlay)
        : material (loop), instance (instanceToPlay), block (2, hostBlock)
    {
    }

    /** The next block of the material; `edit`, when given, changes the input before it is played.
        Returns the processed block. */
    const juce::AudioBuffer<float>& play (const std::function<void (juce::AudioBuffer<float>&)>& edit = {})
    {
        const int loopLength = material.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hostBlock; ++i)
                block.setSample (ch, i, material.getSample (ch, (int) ((position + i) % loopLength)));
        if (edit)
            edit (block);

        instance.process (block);
        position += hostBlock;
        ++blocksPlayed;
        return block;
    }

    /** The block peak over both channels (NaN when any sample is not finite). */
    static float peakOf (const juce::AudioBuffer<float>& b)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float x = b.getSample (ch, i);
                if (!std::isfinite (x))
                    return std::numeric_limits<float>::quiet_NaN();
                peak = juce::jmax (peak, std::abs (x));
            }
        return peak;
    }

    /** Plays whole blocks for `seconds` at `rate` and returns their peak. */
    float playFor (double seconds, double rate)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocksIn (seconds, rate); ++b)
        {
            const float blockPeak = peakOf (play());
            peak = std::isnan (blockPeak) ? blockPeak : juce::jmax (peak, blockPeak);
        }
        return peak;
    }

    static int blocksIn (double seconds, double rate) { return (int) std::ceil (seconds * rate / hostBlock); }

    int blocksPlayed = 0;

private:
    const juce::AudioBuffer<float>& material;
    Instance& instance;
    juce::AudioBuffer<float> block;
    juce::int64 position = 0;
};
} // namespace charrel::hosted
