/*
 * Collects the rectangles and points the animation needs by composing each layout name from a
 * stem, a page word and a number, and asking `rectOf` for it.
 */
#include "face/AnimationLayout.h"

#include "face/PageWords.h"

AnimationLayout AnimationLayout::lookUp (const std::function<juce::Rectangle<float> (const juce::String&)>& rectOf,
                                         const FaceState& face)
{
    AnimationLayout layout;
    layout.sparkFrom = rectOf ("sparkFrom");

    for (int page = 0; page < 3; ++page)
    {
        const juce::String word (pageWord (page));
        const auto p = (size_t) page;

        for (int i = 0; i < 2; ++i)
            layout.eyes[p][(size_t) i] = rectOf ("eye" + word + juce::String (i));
        // Numbers rise from 0, so vector index and spot number agree: a count of 2 looks up 0 and
        // 1. A count of 0 leaves the vector empty.
        for (int n = 0; n < face.crackleSpotCount[p]; ++n)
            layout.crackleSpots[p].push_back (rectOf ("crackleSpot" + word + juce::String (n)).getPosition());
        for (int n = 0; n < face.emberSpotCount[p]; ++n)
            layout.emberSpots[p].push_back (rectOf ("emberSpot" + word + juce::String (n)).getPosition());
        for (int n = 0; n < face.dripCount[p]; ++n)
            layout.drips[p].push_back (rectOf ("drip" + word + juce::String (n)));
    }

    return layout;
}
