#pragma once

#include "engine/Filters.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The K-weighting filter pair of loudness measurement: a high shelf followed by a high-pass,
    with float coefficients at the given rate. Used by the circuit's calibration (message thread).
*/
struct KWeighting
{
    Biquad shelf, highPass;

    /** Designs both sections for `sampleRate` (in float arithmetic). */
    explicit KWeighting (double sampleRate) noexcept;

    /** The K-weighted RMS of channel 0 of `buffer` over numSamples samples from startSample.
        The filters start cold at startSample; the samples before it are not run through them. */
    float measureKWeightedRms (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
};
