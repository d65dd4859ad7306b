#pragma once

#include "face/ProcessorFeatures.h"

#include <juce_core/juce_core.h>

namespace face::test
{
/** Every width of the pixel loops, the widest first. */
inline constexpr PixelLanes allLanes[] = { PixelLanes::sixteen, PixelLanes::eight, PixelLanes::four };

/** A note for a failure's message of how many pixels at a time a loop ran. */
inline juce::String lanesNamed (PixelLanes lanes)
{
    return lanes == PixelLanes::sixteen ? ", sixteen pixels at a time"
           : lanes == PixelLanes::eight ? ", eight pixels at a time"
                                        : ", four pixels at a time";
}
} // namespace face::test
