#pragma once

#include "engine/aax/AaxTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace aax
{
/** The number of stem formats the library offers to the host, input and output alike. */
constexpr int numStemFormats = 34;

/** The stem format at `position` (0 to numStemFormats - 1); position 0 is mono, 1 stereo. */
AAX_EStemFormat stemFormatAt (int position) noexcept;

/** The JUCE channel set of the stem format at `position`. */
juce::AudioChannelSet channelSetAt (int position);

/** The position of `format` in the list, or -1 when it is not one of them. */
int positionOfStemFormat (AAX_EStemFormat format) noexcept;
} // namespace aax
