#include "engine/aax/AaxProcessorFactory.h"

namespace aax
{
std::unique_ptr<juce::AudioProcessor> createAaxProcessor()
{
    // The processor's base constructor reads the wrapper type of the thread's next new plug-in.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace aax
