#include "CharrelProcessor.h"

#include "engine/StoredState.h"
#include "face/CharrelEditor.h"

CharrelProcessor::CharrelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createParameterLayout())
{
    rawDrive = parameters.getRawParameterValue ("drive");
    rawBlend = parameters.getRawParameterValue ("blend");
    rawPage = parameters.getRawParameterValue ("page");
}

CharrelProcessor::~CharrelProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout CharrelProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::NormalisableRange<float> percent{ 0.0f, 100.0f, 0.1f, 1.0f };

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "drive", 1 }, "Drive", percent, 0.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("%")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "blend", 1 }, "Blend", percent, 100.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("%")));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ "page", 1 }, "Page",
                                                              juce::StringArray{ "Rare", "Medium", "Well" }, 0));
    return layout;
}

const juce::String CharrelProcessor::getName() const { return "Charrel"; }

void CharrelProcessor::releaseResources() {}

double CharrelProcessor::getTailLengthSeconds() const { return 0.0; }
bool CharrelProcessor::acceptsMidi() const { return false; }
bool CharrelProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* CharrelProcessor::createEditor() { return new CharrelEditor (*this); }

bool CharrelProcessor::hasEditor() const { return true; }

// One program, as hosts expect at least one. Hosts that list programs as presets (an LV2 bundle's
// manifest, for one) show its name.
int CharrelProcessor::getNumPrograms() { return 1; }
int CharrelProcessor::getCurrentProgram() { return 0; }
void CharrelProcessor::setCurrentProgram (int) {}
const juce::String CharrelProcessor::getProgramName (int) { return "Default"; }
void CharrelProcessor::changeProgramName (int, const juce::String&) {}

void CharrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void CharrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A damaged session or settings file must not take the host down: whatever restoring it makes
    // fail (an allocation it cannot have) ends here, and a refused state changes nothing.
    try
    {
        const auto values = StoredState::readValues (data, sizeInBytes, parameters.state.getType(), getParameters());

        if (!values)
            return;

        // The new tree is the plug-in's own, with only the stored numbers taken over: nothing else
        // of the stored text (unknown elements or attributes, a value's spelling) is kept to be
        // saved again.
        auto state = parameters.copyState();
        const auto& params = getParameters();

        for (int i = 0; i < params.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
                state.getChildWithProperty ("id", ranged->paramID)
                    .setProperty ("value", (*values)[(size_t) i], nullptr);

        parameters.replaceState (state);

        // Each value then reads as its parameter holds it (snapped to its step), so that the next
        // save writes what the plug-in writes for that value and a saved state saves again byte
        // for byte.
        for (auto* param : params)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                state.getChildWithProperty ("id", ranged->paramID)
                    .setProperty ("value", parameters.getRawParameterValue (ranged->paramID)->load(), nullptr);
    }
    catch (...)
    {
    }
}

bool CharrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new CharrelProcessor(); }
