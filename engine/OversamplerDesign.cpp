#include "engine/OversamplerDesign.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <stdexcept>

namespace
{
// One path's allpass coefficients in the order the oversampler runs them: the direct path, then
// the delayed path without its leading delay. Returns the number of direct stages.
int collectStages (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure, float* out,
                   int& numStages)
{
    numStages = 0;

    // Each stage's first coefficient is its allpass coefficient.
    const auto add = [&] (const juce::dsp::IIR::Coefficients<float>* stage)
    {
        const float* coefficients = stage != nullptr ? stage->coefficients.begin() : nullptr;

        if (coefficients == nullptr || stage->coefficients.isEmpty() || numStages >= OversamplerDesign::maximumStages)
            throw std::length_error ("oversampler design");

        out[numStages++] = *coefficients;
    };

    for (int i = 0; i < structure.directPath.size(); ++i)
        add (structure.directPath.getObjectPointer (i));

    const int numDirect = numStages;

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        add (structure.delayedPath.getObjectPointer (i));

    // The oversampler splits its stages as numStages - numStages / 2 direct ones.
    if (numDirect != numStages - numStages / 2)
        throw std::length_error ("oversampler design");

    return numDirect;
}

OversamplerDesign design()
{
    using Design = juce::dsp::FilterDesign<float>;
    OversamplerDesign d;

    // The first (only) stage of a maximum-quality polyphase IIR oversampler.
    const auto up = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.10f * 0.5f, -90.0f);
    const auto down = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.12f * 0.5f, -75.0f);
    d.numUpDirect = collectStages (up, d.up, d.numUpStages);
    d.numDownDirect = collectStages (down, d.down, d.numDownStages);

    // The latency without the fractional delay, and that delay, as the oversampler derives them.
    juce::dsp::Oversampling<float> plain (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                          false);
    const float latency = plain.getLatencyInSamples();
    float fractionalDelay = 1.0f - (latency - std::floor (latency));

    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    // juce::dsp::DelayLine<float, Thiran> with a maximum delay of 8, given that delay.
    const float delay = juce::jlimit (0.0f, 8.0f, fractionalDelay);
    int whole = static_cast<int> (std::floor (delay));
    float fraction = delay - (float) whole;

    if (fraction < 0.618f && whole >= 1)
    {
        fraction++;
        whole--;
    }

    if (whole > 1)
        throw std::length_error ("oversampler delay");

    d.withDelay = fractionalDelay > 0.0f;
    d.delayWhole = whole;
    d.wholeDelayOnly = fraction == 0.0f;
    d.delayAlpha = (1 - fraction) / (1 + fraction);
    d.latency = latency + fractionalDelay;
    return d;
}
} // namespace

const OversamplerDesign& OversamplerDesign::get()
{
    static const OversamplerDesign theDesign = design();
    return theDesign;
}
