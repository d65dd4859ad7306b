/*
 * Runs one JUCE processor on behalf of the host: `create` makes it, `setStemFormats` and `prepare`
 * ready it, and `renderNative` leads each block to `render`. Main thread and audio thread meet in
 * the prepared rate and block size, where a rate of 0 means unprepared. `prepare` sets the rate
 * and `setStemFormats` clears it, so a layout change has to be followed by a new `prepare` before
 * the processor is heard again.
 */
#include "engine/aax/ProcessorInstance.h"

#include "engine/aax/AaxProcessorFactory.h"
#include "engine/aax/LiveObjects.h"
#include "engine/aax/StemFormats.h"

namespace aax
{
// Counts itself even when the factory gives no processor, because the destructor always counts
// down. `juceInitialiser` is declared before `processor`, so JUCE is running before the processor
// is made and until after it is gone.
ProcessorInstance::ProcessorInstance() : processor (createAaxProcessor()) { ++liveObjects; }

ProcessorInstance::~ProcessorInstance()
{
    // The processor goes first, so the count cannot reach 0 while its destructor is still running.
    processor.reset();
    --liveObjects;
}

PluginInstance* ProcessorInstance::create()
{
    auto instance = std::make_unique<ProcessorInstance>();
    // Without a processor the `unique_ptr` deletes the instance here, which also takes back its
    // count. The other methods use `processor` unchecked and rely on this.
    return instance->processor != nullptr ? instance.release() : nullptr;
}

AAX_Result ProcessorInstance::setStemFormats (AAX_EStemFormat input, AAX_EStemFormat output)
{
    // Both formats are looked up before the processor is touched, so an unknown one changes
    // nothing.
    const auto inputPosition = positionOfStemFormat (input);
    const auto outputPosition = positionOfStemFormat (output);
    if (inputPosition < 0 || outputPosition < 0)
        return resultUnsupported;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetAt (inputPosition));
    layout.outputBuses.add (channelSetAt (outputPosition));
    if (!processor->setBusesLayout (layout))
        return resultUnsupported;

    // Buffers prepared for the old channel count no longer fit: blocks pass through until the
    // host prepares the instance again.
    preparedSampleRate = 0.0;
    preparedBlockSize = 0;
    return resultSuccess;
}

void ProcessorInstance::prepare (double sampleRate, std::int32_t maximumBlockSize)
{
    // Refused values leave an earlier preparation in force.
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    const juce::ScopedLock lock (processor->getCallbackLock());
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
}

std::int32_t ProcessorInstance::getLatencySamples() const { return processor->getLatencySamples(); }

std::int32_t ProcessorInstance::getWrapperType() const { return std::int32_t (processor->wrapperType); }

void ProcessorInstance::render (const RenderContext& context) noexcept
{
    const int numSamples = context.bufferLength != nullptr ? *context.bufferLength : 0;
    if (numSamples <= 0 || context.outputChannels == nullptr || context.inputChannels == nullptr)
        return;

    const int numInputs = processor->getMainBusNumInputChannels();
    const int numOutputs = processor->getMainBusNumOutputChannels();

    // The processor works in place: the output channels start as a copy of the input.
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        // With mono in and stereo out, channel 0 is copied and channel 1 is silenced. When the
        // host passes the same memory for both directions there is nothing to copy.
        float* out = context.outputChannels[ch];
        const float* in = ch < numInputs ? context.inputChannels[ch] : nullptr;
        if (in == nullptr)
            juce::FloatVectorOperations::clear (out, numSamples);
        else if (in != out)
            juce::FloatVectorOperations::copy (out, in, numSamples);
    }

    if (preparedSampleRate <= 0.0)
        return;

    // Fewer than 32 channels: the buffer refers to the host's channels without allocating.
    juce::AudioBuffer<float> buffer (context.outputChannels, numOutputs, numSamples);
    const bool bypassed = context.bypass != nullptr && *context.bypass != 0;

    const juce::ScopedLock lock (processor->getCallbackLock());

    // The prepared size only grows here: after 512, a block of 1024 prepares again, and later
    // blocks of 512 do not.
    if (numSamples > preparedBlockSize)
    {
        preparedBlockSize = numSamples;
        processor->setRateAndBufferSizeDetails (preparedSampleRate, numSamples);
        processor->prepareToPlay (preparedSampleRate, numSamples);
    }

    if (bypassed)
        processor->processBlockBypassed (buffer, noMidi);
    else
        processor->processBlock (buffer, noMidi);
}

void renderNative (RenderContext* const instancesBegin[], const void* instancesEnd)
{
    for (auto* const* it = instancesBegin; it < instancesEnd; ++it)
    {
        const auto* context = *it;
        if (context == nullptr || context->privateData == nullptr || *context->privateData == nullptr)
            continue;

        // `create` hands the host a `PluginInstance*`, so the untyped address is turned back into
        // that type before the step down to the derived class.
        auto* instance = static_cast<PluginInstance*> (*context->privateData);
        static_cast<ProcessorInstance*> (instance)->render (*context);
    }
}
} // namespace aax
