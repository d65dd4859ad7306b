#pragma once

/** The constants that make one preamp circuit sound like itself. Chosen once per preparation from
    the circuit's index (0 Rare, 1 Medium, anything else Well) and never changed afterwards.

    Frequencies in Hz (the bias follower and the inter-stage high-pass at the 2x rate, the rest at
    the host rate), gains in dB. "t" is the control value that mixes drive and programme level.
*/
struct CircuitVoicing
{
    float inputScale;            // linear scale in front of the kernel; the output is divided by 1.6 times it
    float driveDb;               // drive gain at full drive
    float driveCurve;            // shaped drive g = drive^driveCurve
    float biasAmount;            // depth of the envelope-driven bias
    float biasFollowHz;          // bias envelope follower corner (2x rate)
    float interStageHighPassHz;  // between the two kernel stages (2x rate); 0 = none
    float inputHighPassHz;       // at t = 0
    float inputHighPassSlopeHz;  // added per unit of t
    float outputHighPassHz;      // at t = 0
    float outputHighPassSlopeHz; // added per unit of t
    float outputLowPassHz;       // at t = 0
    float outputLowPassSlopeHz;  // added per unit of t (negative: the low-pass closes)
    float airHz;                 // fixed peaking equaliser centre
    float airDb;                 // its gain; used only when above 0
    float airQ;
    float presenceHz; // presence peaking equaliser centre
    float presenceQ;
    float presenceDb;   // its gain at t = 1 (scaled by t); used only when above 0
    float hissDbAtZero; // hiss level at drive 0
    float hissDbAtFull; // hiss level at drive 1
    float hissLowPassHz;
    float thermalSag;     // depth of the thermal sag; 0 = no thermal state
    float gridAmount;     // depth of grid blocking; 0 = none
    float slewBase;       // slew limit per 2x sample at full drive; 0 = no limiter
    float makeupOffsetDb; // added to every make-up table entry after calibration

    /** The voicing of circuit `index`: 0 Rare, 1 Medium, every other index Well. */
    static CircuitVoicing forIndex (int index) noexcept
    {
        // clang-format off
        static constexpr CircuitVoicing rare   { 0.055f, 30.8f, 1.8f,  0.45f, 2.5f, 22.0f, 14.0f, 25.0f, 16.0f, 30.0f, 20000.0f, -11000.0f,     0.0f, 0.0f, 1.0f,    0.0f, 1.0f, 0.0f, -96.0f, -78.0f, 3000.0f, 1.0f, 0.0f, 0.0f,  0.0f };
        static constexpr CircuitVoicing medium { 0.859f, 19.5f, 1.15f, 0.55f, 5.0f,  0.0f, 16.0f, 20.0f, 18.0f, 55.0f, 20000.0f,  -4500.0f, 14000.0f, 1.5f, 0.8f, 2200.0f, 0.7f, 2.0f, -94.0f, -76.0f, 6000.0f, 0.0f, 0.9f, 0.0f,  0.0f };
        static constexpr CircuitVoicing well   { 2.083f, 40.0f, 0.55f, 0.35f, 4.0f,  0.0f, 20.0f, 30.0f, 22.0f, 50.0f, 19000.0f,  -8000.0f,     0.0f, 0.0f, 1.0f, 2000.0f, 0.6f, 3.0f, -92.0f, -74.0f, 9000.0f, 0.0f, 0.0f, 0.22f, 0.7f };
        // clang-format on
        return index == 0 ? rare : (index == 1 ? medium : well);
    }

    /** The circuit kind the index selects: 0 Rare, 1 Medium, 2 Well. */
    static int kindForIndex (int index) noexcept { return index == 0 ? 0 : (index == 1 ? 1 : 2); }
};
