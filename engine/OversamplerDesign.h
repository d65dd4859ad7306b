#pragma once

/** The numbers of the circuits' 2x oversampler, juce::dsp::Oversampling with one half-band
    polyphase IIR stage at maximum quality and integer latency: the allpass coefficients of its
    two paths up and down, and the first-order Thiran allpass of its fractional delay line, as that
    class computes them. For OversamplerLanes, which runs the same arithmetic in lanes.
*/
struct OversamplerDesign
{
    static constexpr int maximumStages = 16;

    /** The direct path's coefficients first, then the delayed path's. */
    float up[maximumStages]{}, down[maximumStages]{};
    int numUpStages = 0, numUpDirect = 0;
    int numDownStages = 0, numDownDirect = 0;

    /** Whether the fractional delay runs at all, its whole samples (0 or 1), whether its fraction
        is 0 (the line then only delays) and its allpass coefficient. */
    bool withDelay = false;
    int delayWhole = 0;
    bool wholeDelayOnly = false;
    float delayAlpha = 0.0f;

    /** In host samples, as juce::dsp::Oversampling::getLatencyInSamples gives it. */
    float latency = 0.0f;

    /** Designed once per process, on first use; may throw std::bad_alloc (then again next time). */
    static const OversamplerDesign& get();
};
