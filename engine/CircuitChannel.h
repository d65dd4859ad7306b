#pragma once

#include "engine/Filters.h"
#include "engine/Kernels.h"

#include <juce_core/juce_core.h>

/** The state of one channel of a preamp circuit: its filters (at the host rate unless noted), the
    kernel's memories and meters, and its hiss source. Owned by PreampCircuit; audio thread only
    after preparation.
*/
struct CircuitChannel
{
    OnePole inputHighPass, outputHighPass;
    OnePole interStageHighPass; // at the 2x rate
    OnePole outputLowPass, dcBlocker, hissLowPass;
    Biquad presence, air;

    float biasEnvelope = 0.0f;
    float biasCoefficient = 0.0f;

    AntiAliasMemory stage1, stage2;

    juce::Random noise;

    /** Multiplies this channel's corners so that the two channels of a stereo circuit differ
        slightly: 0.98 for channel 0, 1.02 for channel 1. */
    float spread = 1.0f;

    /** Grid charge (Medium's blocking offset), read by the processor for its meter. */
    float gridState = 0.0f;

    /** The slew limiter's last output. */
    float slewLast = 0.0f;
};
