#include "CharrelProcessor.h"

#include "face/CharrelEditor.h"

#include <cmath>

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

namespace
{
// The state's XML text must be UTF-8. JUCE's parser reads past the end of a text that ends inside
// a broken multi-byte sequence, so such bytes from a damaged session are refused before parsing.
bool stateTextIsValidUtf8 (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // too short to hold a state; getXmlFromBinary refuses it
    const auto statedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto textLength = juce::jmin (sizeInBytes - 8, statedLength);
    return textLength <= 0 || juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, textLength);
}

// A whole state holds a value for every parameter. One that lacks some (a damaged session whose
// element or attribute names were hit) would set those to their defaults, so it is refused.
bool holdsEveryParameter (const juce::XmlElement& state, const juce::AudioProcessor& processor)
{
    for (auto* param : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        auto* stored = withId != nullptr ? state.getChildByAttribute ("id", withId->paramID) : nullptr;

        if (stored == nullptr || !stored->hasAttribute ("value"))
            return false;
    }
    return true;
}
} // namespace

void CharrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || !stateTextIsValidUtf8 (data, sizeInBytes))
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (parameters.state.getType()) && holdsEveryParameter (*xml, *this))
        {
            parameters.replaceState (juce::ValueTree::fromXml (*xml));

            // A value that reads as no number at all ("nan") would reach the host and the editor as
            // NaN; such a parameter takes its default instead.
            for (auto* param : getParameters())
                if (!std::isfinite (param->getValue()))
                    param->setValueNotifyingHost (param->getDefaultValue());
        }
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
