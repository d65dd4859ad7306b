#pragma once

/** A trapezoidal (topology-preserving) one-pole section. `g` is tan(pi * corner / rate), set by
    the owner; `s` is the integrator state. Plain data, stepped inline on the audio thread.
*/
struct OnePole
{
    float g = 0.0f;
    float s = 0.0f;

    /** The factor of one step, g / (1 + g). */
    inline float stepGain() const noexcept { return g / (1.0f + g); }

    /** Advances by one sample and returns the low-pass output; the high-pass output is x minus it. */
    inline float stepLowPass (float x) noexcept { return stepLowPass (x, stepGain()); }

    /** The same step with its factor (stepGain()) formed by the caller: a loop with a fixed corner
        takes it once, and the recurrence then holds no division. */
    inline float stepLowPass (float x, float gain) noexcept
    {
        const float v = (x - s) * gain;
        const float lp = v + s;
        s = lp + v;
        return lp;
    }

    /** Advances by one sample and returns the high-pass output. */
    inline float stepHighPass (float x) noexcept { return x - stepLowPass (x); }

    void reset() noexcept { s = 0.0f; }
};

/** A biquad section in transposed direct form II, normalised to a0 = 1. A wire until its
    coefficients are set. Plain data, stepped inline on the audio thread.
*/
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    inline float step (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }
};
