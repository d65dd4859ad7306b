#pragma once

#include "engine/aax/AaxTypes.h"

namespace aax
{
/** One plug-in instance as the host holds it: made by the processor creation procedure
    (aax::CreateProcessorProc, handed over as aax::procCreateProcessor) and deleted by the host,
    after the instance's editor. The host stores the instance's address in the private-data block
    of each render context it hands to the component's render procedure.

    All calls but rendering come from the host's main thread, never while the instance renders.
*/
class PluginInstance
{
public:
    virtual ~PluginInstance() = default;

    /** Sets the main input and output layouts from two stem formats; the instance must be
        prepared again afterwards (until then blocks pass through). Returns resultUnsupported,
        keeping the layout and the preparation, when the processor refuses the pair. */
    virtual AAX_Result setStemFormats (AAX_EStemFormat input, AAX_EStemFormat output) = 0;

    /** Prepares the processor for blocks of up to `maximumBlockSize` samples at `sampleRate`. */
    virtual void prepare (double sampleRate, std::int32_t maximumBlockSize) = 0;

    /** The latency the processor reports, in samples. */
    virtual std::int32_t getLatencySamples() const = 0;

    /** The processor's `juce::AudioProcessor::WrapperType`, as an integer. */
    virtual std::int32_t getWrapperType() const = 0;
};

class EditorInstance;

/** Makes a new instance with its own processor; null when the processor could not be made. */
using CreateProcessorProc = PluginInstance* (*) ();

/** Makes the editor of `instance`; null when the processor has none. */
using CreateEditorProc = EditorInstance* (*) (PluginInstance& instance);
} // namespace aax
