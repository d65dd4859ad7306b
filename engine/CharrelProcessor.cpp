#include "CharrelProcessor.h"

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
    const juce::NormalisableRange<float> percent { 0.0f, 100.0f, 0.1f, 1.0f };

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drive", 1 }, "Drive", percent, 0.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("%")));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "blend", 1 }, "Blend", percent, 100.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("%")));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "page", 1 }, "Page",
                                                              juce::StringArray { "Rare", "Medium", "Well" }, 0));
    return layout;
}

const juce::String CharrelProcessor::getName() const { return "Charrel"; }

void CharrelProcessor::releaseResources() {}

double CharrelProcessor::getTailLengthSeconds() const { return 0.0; }
bool CharrelProcessor::acceptsMidi() const { return false; }
bool CharrelProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* CharrelProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool CharrelProcessor::hasEditor() const { return true; }

int CharrelProcessor::getNumPrograms() { return 1; }
int CharrelProcessor::getCurrentProgram() { return 0; }
void CharrelProcessor::setCurrentProgram (int) {}
const juce::String CharrelProcessor::getProgramName (int) { return {}; }
void CharrelProcessor::changeProgramName (int, const juce::String&) {}

void CharrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void CharrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool CharrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

// Block processing for now: until the circuits are prepared, every block passes through as it came.
void CharrelProcessor::prepareToPlay (double, int) {}

void CharrelProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

void CharrelProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CharrelProcessor();
}
