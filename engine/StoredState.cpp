#include "StoredState.h"

#include <cmath>

namespace StoredState
{
namespace
{
constexpr int binaryHeaderBytes = 8; // the magic number, then the text's length

// The state's XML text must be UTF-8: other bytes are no state this plug-in wrote, and are
// refused before JUCE's parser sees them.
bool textIsValidUtf8 (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= binaryHeaderBytes)
        return true; // too short to hold a state; getXmlFromBinary refuses it
    const auto statedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto textLength = juce::jmin (sizeInBytes - binaryHeaderBytes, statedLength);
    return textLength <= 0
           || juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + binaryHeaderBytes, textLength);
}

float plainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto& range = parameter.getNormalisableRange();
    const auto value = text.getDoubleValue();

    if (std::isnan (value))
        return range.convertFrom0to1 (parameter.getDefaultValue());

    // Adding zero turns a stored "-0" into the 0 the plug-in itself writes.
    return (float) juce::jlimit ((double) range.start, (double) range.end, value) + 0.0f;
}
} // namespace

std::optional<std::vector<float>> readValues (const void* data, int sizeInBytes, const juce::Identifier& stateType,
                                              const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    if (data == nullptr || sizeInBytes <= 0 || !textIsValidUtf8 (data, sizeInBytes))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || !xml->hasTagName (stateType.toString()))
        return {};

    // A whole state holds a value for every parameter. One that lacks some (a damaged session
    // whose element or attribute names were hit) would set those to their defaults: refused.
    std::vector<float> values;

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        auto* stored = ranged != nullptr ? xml->getChildByAttribute ("id", ranged->paramID) : nullptr;

        if (stored == nullptr || !stored->hasAttribute ("value"))
            return {};

        values.push_back (plainValue (*ranged, stored->getStringAttribute ("value")));
    }

    return values;
}
} // namespace StoredState
