#pragma once

/** The last design of one peaking equaliser: the sine and cosine of its centre's angle for the
    centre and rate they were taken at, and its amplitude and coefficients for those and the gain
    and Q. Plain data owned by the circuit, which redoes a part only when one of its inputs moved.
    Nothing is known until the first design.
*/
struct PeakingDesign
{
    bool angleKnown = false, coefficientsKnown = false;
    double centre = 0.0, rate = 0.0; // Hz
    double sinW = 0.0, cosW = 0.0;
    float gainDb = 0.0f, q = 0.0f;
    double amplitude = 1.0;                           // 10^(gainDb / 40)
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a2 = 0.0f; // a1 equals b1
};

/** A channel's two equalisers' last designs. */
struct EqualiserDesigns
{
    PeakingDesign presence, air;
};
