#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** Learns a circuit's K-weighted loudness on the programme that is playing and gives the output
    gain that keeps the circuit as loud as its input at any drive.

    The input is analysed on a decimated grid (near 24 kHz, alternating between two channels)
    through a static model of the two waveshaper stages at eight drive breakpoints; slow running
    means of the weighted input power and the predicted output powers are learned, plus a
    correction from the circuit's real output. Audio thread only, except prepare.
*/
class LoudnessModel
{
public:
    static constexpr int numBreakpoints = 8;

    /** +30 dBFS: no programme reaches it, though float pipelines carry overs well beyond full
        scale; input this large is garbage (an upstream filter blowing up). The processor clips
        its input here, and a chunk whose analysed input reaches it teaches the model nothing. */
    static constexpr float programmeCeiling = 31.622777f;

    /** The drive breakpoints of the predictor. */
    static constexpr float breakpoints[numBreakpoints]{ 0.0f, 0.1f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 1.0f };

    LoudnessModel() = default;

    /** Sets the curve, the breakpoint gains, the decimation and the weighting filters, then
        forgets everything learned. Message thread (inside the circuit's preparation). */
    void prepare (int kind, float inputScale, float driveDb, float driveCurve, float interStageGain, double sampleRate,
                  int numChannels) noexcept;

    /** Forgets everything learned and unsets the gain ramp; keeps the coefficients. */
    void reset() noexcept;

    /** Sets the breakpoint position for `drive` and analyses the (untouched) input chunk.
        With atDrive, also sums the prediction interpolated at the drive. */
    void analyse (const juce::AudioBuffer<float>& input, int numChannels, float drive, bool atDrive) noexcept;

    /** The same on raw channel pointers: numSamples samples of numChannels channels. */
    void analyse (const float* const* input, int numSamples, int numChannels, float drive, bool atDrive) noexcept;

    /** Weighted power of the processed chunk at the instants the last analysis used. */
    void measureOutput (const juce::AudioBuffer<float>& output, int numChannels) noexcept;

    /** Folds the chunk's sums into the learned means; with withOutput also the correction. A
        chunk whose analysed input reached programmeCeiling is not learned, and the weighting
        states it left are cleared so that its garbage does not ring on into the next chunks. */
    void learn (bool withOutput) noexcept;

    /** The target output gain; makeupGain while nothing has been learned, or while the correction
        has learned fewer than settledCorrectionCount analysed samples. */
    float outputGain (float makeupGain) const noexcept;

    /** The target output gain the model gives at another drive (0..1) from what it has learned
        so far, with the make-up gain of that drive; the same as outputGain at the current one. */
    float outputGainAt (float drive, float makeupGain) const noexcept;

    /** Sets the breakpoint position (breakpointIndex, breakpointFrac) for a drive. */
    void setBreakpointPosition (float drive) noexcept;

    //==============================================================================
    // The model's fields are plain data; the circuit reads rampGain and the tests read the rest.

    /** Two weighting sections in series, one state per weighted quantity. */
    struct WeightingState
    {
        float shelfZ1 = 0.0f, shelfZ2 = 0.0f, highPassZ1 = 0.0f, highPassZ2 = 0.0f;
    };

    /** The eight breakpoints' weighting states, laid out for four-lane arithmetic. */
    struct BreakpointStates
    {
        alignas (16) float shelfZ1[numBreakpoints]{};
        alignas (16) float shelfZ2[numBreakpoints]{};
        alignas (16) float highPassZ1[numBreakpoints]{};
        alignas (16) float highPassZ2[numBreakpoints]{};
    };

    int kind = 0;
    int numChannels = 2;
    int decimation = 1;
    float learnTime = 144000.0f; // analysed samples (a 3-second time constant)

    /** Analysed samples the correction must have learned before the model's gain is used (5 ms
        at the analysis rate; 0 until prepared). Until then the output does not yet reflect the
        input (oversampler delay, filters starting from rest) and the make-up gain stands in. */
    double settledCorrectionCount = 0.0;

    alignas (16) float breakpointGains[numBreakpoints]{};
    float interStageGain = 1.6f;
    float outputScale = 1.0f;

    struct
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    } shelf;

    struct
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f, a2 = 0.0f; // b2 equals b0
    } highPass;

    BreakpointStates breakpointFilters[2];
    WeightingState inputFilters[2], outputFilters[2];

    alignas (16) float chunkPredicted[numBreakpoints]{};
    alignas (16) float learnedPredicted[numBreakpoints]{};
    float chunkInput = 0.0f, chunkOutput = 0.0f, chunkAtDrive = 0.0f;
    float learnedInput = 0.0f;
    float learnedOutput = 0.0f, learnedAtDrive = 0.0f;
    double learnedCount = 0.0, correctionCount = 0.0;
    int chunkCount = 0;
    float chunkPeak = 0.0f; // the largest magnitude among the chunk's analysed input samples
    int breakpointIndex = 0;
    float breakpointFrac = 0.0f;
    std::uint32_t samplePhase = 0, chunkStartPhase = 0;
    std::uint32_t channelToggle = 0, chunkStartToggle = 0;

    /** The current value of the circuit's output gain ramp; below 0 means unset. */
    float rampGain = -1.0f;

    /** Weights one value with the K-weighting pair at the analysis rate, advancing `state`. */
    float weight (float x, WeightingState& state) const noexcept;

    /** Adds the squares of xs[0 .. count) weighted to sum, in order: each through states[0], or
        with `alternate` through states[firstChannel], states[1 - firstChannel] and so on. */
    void addWeightedSquares (const float* xs, int count, bool alternate, int firstChannel, WeightingState (&states)[2],
                             float& sum) const noexcept;

private:
    /** Where a drive lies between the breakpoints: below breakpoint index + 1, frac of the way. */
    struct BreakpointPosition
    {
        int index;
        float frac;
    };

    static BreakpointPosition positionOf (float drive) noexcept;

    float outputGainAt (BreakpointPosition position, float makeupGain) const noexcept;

    template <typename Curve>
    void predict (const float* const* input, int numSamples, int numChannels, bool atDrive) noexcept;

    /** The breakpoints of gathered samples, where the wide lanes are not there. */
    template <typename Curve>
    void predictGroup (const float* xs, int count, bool alternate, int firstChannel, int atIndex) noexcept;

    void predictRare (const float* const* input, int numSamples, int numChannels, bool atDrive) noexcept;
    void predictMedium (const float* const* input, int numSamples, int numChannels, bool atDrive) noexcept;
    void predictWell (const float* const* input, int numSamples, int numChannels, bool atDrive) noexcept;
};
