#pragma once

#include "engine/CircuitChannel.h"
#include "engine/CircuitVoicing.h"
#include "engine/LoudnessModel.h"
#include "engine/PeakingDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

/** One of the engine's three saturation circuits (index 0 Rare, 1 Medium, 2 Well).

    A fixed chain: input gain and a moving input high-pass at the host rate, 2x oversampling, a
    two-stage anti-aliased waveshaper with an envelope-driven bias, down-sampling, an output scale
    that sags with a slow thermal state, a DC blocker, a moving output high-pass, up to two
    peaking equalisers, a moving output low-pass, then (with the gain stage) the make-up or
    learned loudness gain and a low-passed hiss. Works on at most two channels.

    Call prepare outside the audio callback before anything else; everything else runs on the
    audio thread. Unprepared, processWhole leaves the audio untouched.
*/
class PreampCircuit
{
public:
    static constexpr int makeupTableSize = 48;

    /** The gain between the two kernel stages; the output scale divides by it. */
    static constexpr float interStageGain = 1.6f;

    /** Sets the defaults; unusable until prepare. */
    PreampCircuit();
    ~PreampCircuit();

    /** Builds the oversampler, voicing, coefficients and seeds, resets, calibrates the make-up
        table and prepares the loudness model. Message thread; the heaviest call of the engine. */
    void prepare (int index, double sampleRate, int maximumBlockSize, int numChannels);

    /** Processes a block of any length in place, in pieces of at most chunkSize samples, after
        clearing the slew counts. drive is 0..1. Audio thread. */
    void processWhole (juce::AudioBuffer<float>& buffer, float drive, bool withGainStage) noexcept;

    /** Processes one chunk of at most chunkSize samples in place. withGainStage false (the
        calibration) leaves out the loudness analysis and learning, the output gain and the hiss.
        A longer chunk is left untouched. Audio thread. */
    void processChunk (juce::AudioBuffer<float>& chunk, float drive, bool withGainStage) noexcept;

    /** What a chunk's drive (0..1) sets in a circuit of the given voicing. */
    struct DriveSettings
    {
        float shapedDrive, gridDepth, slewLimit, inputGain;
    };

    static DriveSettings settingsForDrive (const CircuitVoicing& voicing, float drive) noexcept;

    /** The output scale of a circuit of the given voicing at a thermal state. */
    static float outputScaleFor (const CircuitVoicing& voicing, float thermalState) noexcept;

    /** Recomputes the drive- and level-dependent filters of every prepared channel. */
    void updateCoefficients (float drive, float level) noexcept;

    /** The same for one channel record of a circuit with the given voicing, rate and thermal state;
        designs holds the channel's last equaliser designs (redone only where an input moved), and
        sameGain, when given, another channel's, whose amplitudes may serve this one. */
    static void updateChannelCoefficients (const CircuitVoicing& voicing, double sampleRate, float thermalState,
                                           float drive, float level, CircuitChannel& channel, EqualiserDesigns& designs,
                                           const EqualiserDesigns* sameGain) noexcept;

    /** Clears the signal state (oversampler, filters, kernel memories, thermal state, learning);
        keeps the voicing, coefficients, make-up table and the noise generators' positions. */
    void reset() noexcept;

    /** Renders the pink-noise test signal through the circuit at 48 drives into makeupTable, or
        takes the table a completed calibration with the same voicing, rate and chunk size left
        in the process-wide store. Never throws: without memory for the renders the table is
        flat at the voicing's offset. Leaves the circuit reset. */
    void calibrate() noexcept;

    /** Renders the make-up table afresh and normalises it as calibrate does, without the store:
        laneWidth 0 one drive at a time through a one-channel circuit (the way without lanes), 4 or
        8 drives side by side in lanes (narrower where CalibrationLanes::widestLanes says so); the
        tables agree to within a thousandth of a decibel. For the tests and benchmarks; message
        thread; may throw std::bad_alloc. */
    void recalibrate (int laneWidth);

    /** The make-up table read at a drive 0..1, linear between steps, in dB. */
    float makeupDbAt (float drive) const noexcept;

    /** Lets the loudness model of an idle circuit learn from the input, on every fourth call. */
    void feedIdle (const juce::AudioBuffer<float>& input, int numChannels, int numSamples) noexcept;

    /** The kernels on the first numChannels channels of the 2x block, in place. */
    void processRare (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;
    void processMedium (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;
    void processWell (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;

    //==============================================================================
    // State. Public because the processor reads the meters and the oversampler's latency after
    // each block (audio thread) and the tests look inside; only the circuit writes it.

    int kind = 0;
    CircuitVoicing voicing{};
    double sampleRate = 44100.0;
    double oversampledRate = 88200.0;
    int numChannels = 2;
    int chunkSize = 512;

    float shapedDrive = 0.0f;
    float gridDepth = 0.0f;
    const float gridThreshold = 0.3f;
    const float gridCharge = 0.02f;
    const float gridDecay = 0.9998f;
    const float gridCeiling = 1.2f;
    float slewLimit = 0.0f;
    float thermalState = 0.0f;

    /** Slew-limited and counted 2x samples since processWhole last cleared them. */
    int slewBites = 0;
    int slewSamples = 0;

    CircuitChannel channels[2];

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    /** dB; entry k belongs to drive k / 47. */
    float makeupTable[makeupTableSize]{};

    LoudnessModel loudness;
    int idleFeedCounter = 0;

    /** Per-sample output gain of the current chunk (chunkSize entries). */
    std::vector<float> gainRamp;

private:
    /** The most threads a calibration renders its steps on (this one included). */
    static constexpr int maximumCalibrationThreads = 8;

    /** The 48 renders into makeupTable, before normalisation; may throw std::bad_alloc. */
    void renderMakeupTable (int laneWidth);
    void renderMakeupTableInLanes (const juce::AudioBuffer<float>& testSignal, float reference, int laneWidth);
    void renderMakeupTableOneByOne (const juce::AudioBuffer<float>& testSignal, float reference);

    /** Renders calibration steps firstStep, firstStep + stepStride, ... into makeupTable. */
    void calibrateSteps (const juce::AudioBuffer<float>& testSignal, float reference, int firstStep, int stepStride);

    /** Makes this a one-channel copy of source's channel 0 for rendering calibration steps. */
    void prepareCalibrationHelper (const PreampCircuit& source);

    template <typename Curve>
    void processKernel (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;

    template <typename Curve, int numKernelChannels>
    void processKernelSegment (float* const* samples, int numSamples, int& bites) noexcept;

    template <int numStageChannels>
    void runInputStage (float* const* samples, int numSamples, float inputGain) noexcept;

    template <int numStageChannels>
    void runOutputStage (float* const* samples, int numSamples, float outputScale, bool withHiss) noexcept;

    // The same stages with the channels (and the hiss filters) in lanes; with withHiss the input
    // stage also draws the chunk's white noise, which the output stage's hiss filters take.
    void runInputStageLanes (float* const* samples, int numStageChannels, int numSamples, float inputGain,
                             bool withHiss) noexcept;
    void runOutputStageLanes (float* const* samples, int numStageChannels, int numSamples, float outputScale,
                              bool withHiss) noexcept;

    // Work space of the kernels (2x samples), sized by prepare: per-sample bias, stage inputs and
    // the curve's auxiliary values (the last two with a slot before the first sample).
    std::vector<float> kernelScratch;
    int kernelCapacity = 0;

    // The hiss of the current chunk, chunkSize samples per channel.
    std::vector<float> hissScratch;

    // The hiss's white noise of the current chunk for the lane stages, both channels side by
    // side: 2 chunkSize floats.
    std::vector<float> laneScratch;

    // The last designs of each channel's equalisers, kept so that what did not move is not redone.
    EqualiserDesigns designs[2];

    // The thermal state's factors for a chunk of thermalLength samples at thermalRate (0: none yet).
    double thermalRate = 0.0;
    int thermalLength = 0;
    float thermalRise = 0.0f, thermalFall = 0.0f;

    // The gain ramp's one-pole factor and the rate it was made for (0: none yet).
    double rampRate = 0.0;
    float rampCoefficient = 0.0f;

    // The drive and make-up gain of the last chunk with the gain stage: what the ramp's gain was for.
    float rampDrive = 0.0f;
    float rampMakeupGain = 1.0f;

    /** The prepared channels' states and the thermal state, without the oversampler and the model. */
    void resetChannels() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreampCircuit)
};
