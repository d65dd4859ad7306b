/*
 * Loads the plug-in through JUCE's VST3 hosting and gives tests access to its parameters and its
 * raw component state. JUCE wraps that state in a binary XML document of its own; componentState
 * takes it out and restoreComponentState wraps arbitrary bytes the same way, so even a damaged
 * state reaches the plug-in through the host's normal path.
 */
#include "HostedPlugin.h"

#include <cmath>
#include <limits>

namespace juce
{
// JUCE's own step of its message loop (juce_events), which this build of JUCE declares only
// inside the module: without modal loops there is no public call that runs the loop for a while.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace HostedPlugin
{
namespace
{
// The element of JUCE's VST3 host state that holds the component's state, base64 encoded.
constexpr auto hostStateTag = "VST3PluginState";
constexpr auto componentTag = "IComponent";

// The order here fixes the indices used everywhere else: values[0] is Drive, values[1] Blend,
// values[2] Page and values[3] Bypass.
const std::array<const char*, numParameters> parameterNames{ "Drive", "Blend", "Page", "Bypass" };
} // namespace

juce::String bundlePath()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("CHARREL_VST3", {});
    return fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (CHARREL_VST3_BUNDLE);
}

// Gives null with the reason in error when nothing can be loaded. The optional callback runs after
// the stereo setup but before prepareToPlay, for settings that must be in place by then.
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundlePath, double sampleRate, int blockSize,
                                                 juce::String& error,
                                                 const std::function<void (juce::AudioPluginInstance&)>& beforePrepare)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundlePath);

    if (descriptions.isEmpty())
    {
        error = "no VST3 plug-in in " + bundlePath;
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        return nullptr;

    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    if (beforePrepare)
        beforePrepare (*instance);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

// The condition is tested before the clock, so one that already holds gives true even with no time
// allowed. A single slow message can overrun the deadline, as time is checked only between
// messages.
bool dispatchMessagesUntil (const std::function<bool()>& done, double seconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        // Sleeps only when the queue is empty, which keeps the wait from using a whole processor
        // core.
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    }

    return true;
}

std::array<juce::AudioProcessorParameter*, numParameters> findParameters (juce::AudioProcessor& instance)
{
    std::array<juce::AudioProcessorParameter*, numParameters> found{};

    for (auto* parameter : instance.getParameters())
        for (size_t i = 0; i < parameterNames.size(); ++i)
            if (parameter->getName (100) == parameterNames[i])
                found[i] = parameter;

    return found;
}

// A parameter that was not found reads as NaN, which equals nothing, not even itself, so it cannot
// pass for a matching value.
Values readValues (juce::AudioProcessor& instance)
{
    Values values;
    const auto parameters = findParameters (instance);

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameters[i] != nullptr ? parameters[i]->getValue() : std::numeric_limits<float>::quiet_NaN();

    return values;
}

// Gives an empty block when the host state cannot be parsed or has no component element.
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    juce::MemoryBlock state;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName (componentTag))
            state.fromBase64Encoding (component->getAllSubText());

    return state;
}

void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    juce::XmlElement xml (hostStateTag);
    // MemoryBlock's text form is JUCE's own, with the size in front, and not standard base64, so
    // it has to be written and read by the matching pair of MemoryBlock methods.
    xml.createNewChildElement (componentTag)->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}
} // namespace HostedPlugin
