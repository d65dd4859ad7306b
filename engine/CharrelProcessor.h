#pragma once

#include "engine/PeakSinceRead.h"
#include "engine/PreampCircuit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

/** The plug-in: three preamp circuits ("pages" Rare, Medium and Well) behind one Drive and one
    Blend control, with the values the editor animates from published by the audio thread.

    The parameter tree is public for the editor's attachments; the published values are atomics
    written by the audio thread with relaxed stores, in the order heat, outputLevel,
    thermalMemory, gridBlocking, slewBiteRate, outputPeak, gridPeak, blockSeconds, followed by an
    increment of blockCounter.
*/
class CharrelProcessor : public juce::AudioProcessor
{
public:
    CharrelProcessor();
    ~CharrelProcessor() override;

    /** The three parameters in their host index order: "drive", "blend", "page". */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Published for the editor (load only from outside the audio thread).
    std::atomic<float> outputLevel{ 0.0f };
    std::atomic<float> thermalMemory{ 0.0f };
    std::atomic<float> gridBlocking{ 0.0f };
    std::atomic<float> slewBiteRate{ 0.0f };
    /** The largest outputLevel and gridBlocking since the editor last took them, so that a tick
        sees every block since the one before, however short the blocks. */
    PeakSinceRead outputPeak, gridPeak;
    /** The length of the last processed or bypassed block, in seconds. */
    std::atomic<float> blockSeconds{ 0.0f };
    std::atomic<int> blockCounter{ 0 };

private:
    /** Copies the block's input and feeds the dry paths; returns the number of channels to
        process, or 0 when the block is to be left alone (unprepared, empty or too long). */
    int captureInput (juce::AudioBuffer<float>& buffer);

    /** Writes the block into the dry delay ring and fills delayedDry with the input delayed by
        exactly latencySamples. */
    void pushDryDelay (const juce::AudioBuffer<float>& source, int numChannels, int numSamples);

    /** The bypassed block: the latency-delayed dry signal, zeroed meters, a reset for later. */
    void passThrough (juce::AudioBuffer<float>& buffer, int numChannels);

    /** Stores the meter values in their published order and counts the block of `numSamples`. */
    void publishMeters (float level, float thermal, float grid, float slew, int numSamples);

    std::atomic<float>* rawDrive = nullptr;
    std::atomic<float>* rawBlend = nullptr;
    std::atomic<float>* rawPage = nullptr;

    std::array<PreampCircuit, 3> circuits;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveSmoother{ 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> blendSmoother{ 1.0f };

    int activePage = 0;
    int previousPage = 0;
    int crossfadeRemaining = 0;
    int crossfadeLength = 0;
    bool resetPending = false;
    int resetFadeRemaining = 0;

    juce::AudioBuffer<float> dryRing;
    juce::AudioBuffer<float> delayedDry;
    juce::AudioBuffer<float> inputCopy;
    juce::AudioBuffer<float> crossfadeScratch;
    int ringWriteIndex = 0;
    int latencySamples = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> dryOversampler;
    juce::AudioBuffer<float> matchedDry;
    int inputFadeRemaining = 0;
    int inputFadeLength = 1;
    juce::int64 lastHostPosition = -1;
    int lastHostBlockLength = 0;   // samples in the block that carried lastHostPosition
    double secondsPerSample = 0.0; // at the prepared rate, for the published block length

public:
    /** Published: 0..1, how much level the active circuit adds at the current drive. */
    std::atomic<float> heat{ 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CharrelProcessor)
};
