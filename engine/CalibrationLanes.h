#pragma once

#include "engine/CalibrationLaneSetup.h"

#include <vector>

class PreampCircuit;

/** The make-up calibration's renders with several drives side by side, one per lane: four with
    SSE, eight where the processor has AVX2. Each lane takes its drive through the one-channel
    circuit's arithmetic one sample after another (see CalibrationLaneRender.h), where the circuit
    itself runs its kernel's recurrences four samples at a time; the two round differently in the
    last bits, and their tables agree to well within a thousandth of a decibel. Rendering one drive
    at a time through the circuit stays the way where there are no lanes. (Four lanes where the
    circuit's kernel takes eight: Rare's log1p then comes from SLEEF's four-lane build throughout,
    which need not agree with its eight-lane build in the last bit; so the calibration takes the
    widest.)

    Built on the message thread from a prepared circuit; renderGroup may then run on several
    threads at once (it only reads this object).
*/
class CalibrationLanes
{
public:
    /** The widest lanes this processor renders in: 8, 4, or 0 where there are none. */
    static int widestLanes() noexcept;

    /** For circuit's voicing, rate, chunk size and channel 0, over the first numSamples samples of
        testSignal, measured from measureStart; laneWidth 4, or 8 where widestLanes() says so. The
        circuit and the signal must outlive this. May throw std::bad_alloc. */
    CalibrationLanes (const PreampCircuit& circuit, const float* testSignal, int numSamples, int measureStart,
                      int laneWidth);

    /** Groups of laneWidth drive steps that cover the make-up table. */
    int getNumGroups() const noexcept;

    /** Renders group g's drive steps (g laneWidth, ...) and writes each one's sum of K-weighted
        squares into sums[step]. */
    void renderGroup (int group, double* sums) const noexcept;

private:
    const PreampCircuit& circuit;
    const float* signal;
    int width;
    calibrationLanes::Setup setup;
    std::vector<float> chunkLevels; // each chunk's RMS, the same for every drive
};
