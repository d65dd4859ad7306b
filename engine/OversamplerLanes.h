#pragma once

#include "engine/Lanes.h"
#include "engine/OversamplerDesign.h"

/** The circuits' 2x oversampler (see OversamplerDesign) on independent signals in the lanes of V
    (lanes::Float4, or an eight-lane type where it is compiled for one): each lane does exactly
    the arithmetic of juce::dsp::Oversampling on one channel, in the same order, and gives its bits.

    Per host sample: upsample, then (after the 2x work) downsample and delay. At the end of each
    block of the host's, snap, as the oversampler does at the end of each of its calls. Plain
    state, zero when value-initialised (reset); message thread or audio thread alike.
*/
template <typename V>
struct OversamplerLanes
{
    V up[OversamplerDesign::maximumStages]{}, down[OversamplerDesign::maximumStages]{};
    V downDelay{};
    V delayIn1{}, delayIn2{}, delayOut{}; // the delay line's last two inputs and its last output

    /** The two 2x samples of host sample x. */
    inline void upsample (const OversamplerDesign& d, V x, V& even, V& odd) noexcept
    {
        V input = x;

        for (int n = 0; n < d.numUpDirect; ++n)
            input = allpass (d.up[n], input, up[n]);

        even = input;
        input = x;

        for (int n = d.numUpDirect; n < d.numUpStages; ++n)
            input = allpass (d.up[n], input, up[n]);

        odd = input;
    }

    /** The host sample of two 2x samples, before the fractional delay. */
    inline V downsample (const OversamplerDesign& d, V even, V odd) noexcept
    {
        V input = even;

        for (int n = 0; n < d.numDownDirect; ++n)
            input = allpass (d.down[n], input, down[n]);

        const V directOut = input;
        input = odd;

        for (int n = d.numDownDirect; n < d.numDownStages; ++n)
            input = allpass (d.down[n], input, down[n]);

        const V y = (downDelay + directOut) * lanes::constant<V> (0.5f);
        downDelay = input;
        return y;
    }

    /** The fractional delay that makes the latency whole, where the design has one. */
    inline V delay (const OversamplerDesign& d, V x) noexcept
    {
        const V value1 = d.delayWhole == 0 ? x : delayIn1;
        const V value2 = d.delayWhole == 0 ? delayIn1 : delayIn2;
        delayIn2 = delayIn1;
        delayIn1 = x;
        delayOut = d.wholeDelayOnly ? value1 : value2 + lanes::constant<V> (d.delayAlpha) * (value1 - delayOut);
        return delayOut;
    }

    /** The states below 1e-8 in magnitude (or not a number) to 0, as the oversampler leaves them. */
    inline void snap (const OversamplerDesign& d) noexcept
    {
        for (int n = 0; n < d.numUpStages; ++n)
            up[n] = snapped (up[n]);

        for (int n = 0; n < d.numDownStages; ++n)
            down[n] = snapped (down[n]);
    }

private:
    static inline V allpass (float alpha, V input, V& state) noexcept
    {
        const V a = lanes::constant<V> (alpha);
        const V output = a * input + state;
        state = input - a * output;
        return output;
    }

    static inline V snapped (V x) noexcept
    {
        const V zero = lanes::constant<V> (0.0f);
        return lanes::select (lanes::constant<V> (1.0e-8f) < lanes::absolute (x), x, zero);
    }
};
