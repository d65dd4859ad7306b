/*
 * Works out what a saved state contains without asking the plug-in, then judges a restore by it.
 * The reader goes from the end of the bytes inwards: it splits off the wrapper's trailer, checks
 * that the remaining text is UTF-8, parses it and normalises the three values. The two predicates
 * after it compare that reading with the values a host sees before and after the restore.
 */
#include "StateFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace StateFormat
{
namespace
{
constexpr char trailerMagic[] = "JUCEPrivateData";
constexpr size_t magicSize = sizeof (trailerMagic) - 1;

// Same order as the first three entries of HostedPlugin::Parameter, so one index serves a reading
// and a host's values alike.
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

    // NaN must not leave here: the reader uses it to mark a parameter without a value, and this
    // one has a value.
    if (std::isnan (plain))
        return defaultValues[index];

    const auto& range = ranges[index];
    // For Drive, "60.44" snaps to 60.4 and gives 0.604; "150" is clamped to 100 and gives 1.
    return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (plain))));
}

// False whenever either side is NaN, so a missing value matches nothing.
bool nearlyEqual (float a, float b) { return std::abs (a - b) <= 1.0e-4f; }
} // namespace

Reading read (const juce::MemoryBlock& state)
{
    Reading reading;
    const auto* bytes = static_cast<const char*> (state.getData());
    auto pluginSize = state.getSize();

    if (state.getSize() >= magicSize + 8
        && std::memcmp (bytes + state.getSize() - magicSize, trailerMagic, magicSize) == 0)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + state.getSize() - magicSize - 8, 8);
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

        // The first test keeps the subtraction from wrapping below zero. With 100 bytes, 69 remain
        // beside the fixed parts: a private size of 20 leaves the plug-in 49, one of 70 is
        // refused.
        if (state.getSize() < trailerOverhead || privateSize > state.getSize() - trailerOverhead)
        {
            reading.refused = true;
            return reading;
        }

        pluginSize = state.getSize() - trailerOverhead - (size_t) privateSize;
    }

    // The text is UTF-8 by format; the plug-in's reader refuses other bytes before JUCE's XML
    // parser (which reads past the end of broken multi-byte sequences) sees them.
    constexpr size_t xmlHeaderSize = 8; // the magic number, then the text's length
    if (pluginSize > xmlHeaderSize)
    {
        const auto statedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        // The stated length may be damaged: too large is cut to the bytes present, zero or
        // negative skips the check.
        const auto textLength = juce::jmin ((int) (pluginSize - xmlHeaderSize), statedLength);

        if (textLength > 0 && !juce::CharPointer_UTF8::isValidString (bytes + xmlHeaderSize, textLength))
            return reading;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes, (int) pluginSize);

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

bool takesState (const Reading& reading, const HostedPlugin::Values& after)
{
    if (reading.refused || !reading.whole)
        return false;

    for (size_t i = 0; i < reading.values.size(); ++i)
    {
        if (!nearlyEqual (reading.values[i], after[i]))
            return false;
    }

    return true;
}

bool allows (const Reading& reading, const HostedPlugin::Values& before, const HostedPlugin::Values& after)
{
    const auto same = [&] (size_t i) { return nearlyEqual (before[i], after[i]); };
    const auto unchanged = same (HostedPlugin::drive) && same (HostedPlugin::blend) && same (HostedPlugin::page);

    if (reading.refused)
        return unchanged && same (HostedPlugin::bypass);

    // A mixture fails: Drive from the state with Blend from before matches neither side. Bypass is
    // free here, as a reading holds no value for it.
    return unchanged || takesState (reading, after);
}
} // namespace StateFormat
