#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Fills every channel with the benchmarks' pink-ish programme, about -12 dBFS times gain (the
    second and later channels also times otherScale), the same for every measurement. */
inline void fillPinkProgramme (juce::AudioBuffer<float>& buffer, float gain = 1.0f, float otherScale = 1.0f)
{
    juce::Random random (1234);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float w = 2.0f * random.nextFloat() - 1.0f;
        p0 = 0.99765f * p0 + 0.099046f * w;
        p1 = 0.963f * p1 + 0.2965164f * w;
        p2 = 0.57f * p2 + 1.0526913f * w;
        const float x = gain * 0.08f * (p0 + p1 + p2 + 0.1848f * w);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, c == 0 ? x : otherScale * x);
    }
}
