#pragma once

#include "engine/aax/PluginInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace aax
{
/** The library's plug-in instance: an AAX-wrapped processor from `createPluginFilter`, its
    preparation and its blocks. Created and deleted on the host's main thread; `render` runs on
    the audio thread inside the processor's callback lock. */
class ProcessorInstance final : public PluginInstance
{
public:
    ProcessorInstance();
    ~ProcessorInstance() override;

    AAX_Result setStemFormats (AAX_EStemFormat input, AAX_EStemFormat output) override;
    void prepare (double sampleRate, std::int32_t maximumBlockSize) override;
    std::int32_t getLatencySamples() const override;
    std::int32_t getWrapperType() const override;

    /** The processor, or null when `createPluginFilter` gave none. */
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    /** Processes one block in place in the context's output channels (audio thread). A block
        longer than the prepared size first prepares the processor again for that length, under
        the callback lock; before the first preparation blocks pass through as they came. */
    void render (const RenderContext& context) noexcept;

    /** The processor creation procedure (aax::CreateProcessorProc). */
    static PluginInstance* create();

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::MidiBuffer noMidi;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorInstance)
};

/** The native render procedure of every component (aax::NativeRenderProc). */
void renderNative (RenderContext* const instancesBegin[], const void* instancesEnd);
} // namespace aax
