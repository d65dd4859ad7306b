#pragma once

#include <cmath>

/** A smooth, aperiodic sway in -1..1: three sines of incommensurate rates at time t (seconds),
    offset by phase and sped up by speed (u = t x speed). The face's moving layers each take their
    own phase so that no two sway together. */
inline float wobble (float t, float phase, float speed)
{
    const float u = t * speed;
    return 0.5f * std::sin (1.7f * phase + 1.31f * u) + 0.3f * std::sin (2.93f * u + 0.61f * phase)
           + 0.2f * std::sin (5.27f * u + 2.31f * phase);
}
