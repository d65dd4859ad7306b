#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace aax
{
/** A new plug-in processor from `createPluginFilter`, created as an AAX-wrapped processor: its
    `wrapperType` is `juce::AudioProcessor::wrapperType_AAX`, and from the first call on
    `juce::PluginHostType::getPluginLoadedAs` reports AAX as well. Message thread. */
std::unique_ptr<juce::AudioProcessor> createAaxProcessor();
} // namespace aax
