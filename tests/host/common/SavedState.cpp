#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

namespace SavedState
{
namespace
{
const std::array<const char*, 3> parameterIds{ "drive", "blend", "page" };
const std::array<float, 3> defaultValues{ 0.0f, 1.0f, 0.0f };
const std::array<juce::NormalisableRange<float>, 3> ranges{ juce::NormalisableRange<float>{ 0.0f, 100.0f, 0.1f },
                                                            juce::NormalisableRange<float>{ 0.0f, 100.0f, 0.1f },
                                                            juce::NormalisableRange<float>{ 0.0f, 2.0f, 1.0f } };

// A stored plain value as the parameter then holds it, normalised: clamped to its range and
// snapped to its step. One that reads as no number takes the default.
float normalisedValue (size_t index, const juce::String& text)
{
    const auto plain = (float) text.getDoubleValue();

    if (std::isnan (plain))
        return defaultValues[index];

    const auto& range = ranges[index];
    return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (plain))));
}
} // namespace

bool nearlyEqual (float a, float b) { return std::abs (a - b) <= 1.0e-4f; }

Reading read (const char* bytes, size_t size)
{
    Reading reading;

    // The text is UTF-8 by format; the plug-in's reader refuses other bytes.
    constexpr size_t xmlHeaderSize = 8; // the magic number, then the text's length
    if (size > xmlHeaderSize)
    {
        const auto statedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        const auto textLength = juce::jmin ((int) (size - xmlHeaderSize), statedLength);

        if (textLength > 0 && !juce::CharPointer_UTF8::isValidString (bytes + xmlHeaderSize, textLength))
            return reading;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes, (int) size);

    if (xml == nullptr || !xml->hasTagName ("STATE"))
        return reading;

    reading.hasPluginState = true;
    reading.whole = true;

    for (size_t i = 0; i < parameterIds.size(); ++i)
    {
        reading.values[i] = std::numeric_limits<float>::quiet_NaN();

        if (auto* param = xml->getChildByAttribute ("id", parameterIds[i]))
            if (param->hasAttribute ("value"))
                reading.values[i] = normalisedValue (i, param->getStringAttribute ("value"));

        reading.whole = reading.whole && !std::isnan (reading.values[i]);
    }

    return reading;
}
} // namespace SavedState
