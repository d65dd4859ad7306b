#pragma once

#include <juce_graphics/juce_graphics.h>

namespace rk
{
/** The current state of the software renderer behind `g`: the image it draws into, the transform
    from g's coordinates to that image's pixels, its clip and its fill. Null when g draws through
    any other kind of context. The state is g's own and changes with g's next call. Allocates
    nothing; on the thread that paints with g.
*/
juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererState (juce::Graphics& g);

/** Whether the clip of `state` lets every pixel of `area` (the image's pixels) be drawn: true only
    for a clip of rectangles that together hold it; any other shape of clip counts as not. Allocates
    nothing. */
bool clipHoldsWhole (const juce::RenderingHelpers::SoftwareRendererSavedState& state, juce::Rectangle<int> area);

/** Whether the clip of `state` is made of whole pixels only (rectangles): drawn through it, each
    pixel is drawn as without it or not at all. Allocates nothing. */
bool clipIsRectangles (const juce::RenderingHelpers::SoftwareRendererSavedState& state);

/** The rectangles (the image's pixels, never overlapping) that the clip of `state` is made of;
    null for any other shape of clip. Valid until the state's clip next changes. Allocates
    nothing. */
const juce::RectangleList<int>* clipRectangles (const juce::RenderingHelpers::SoftwareRendererSavedState& state);
} // namespace rk
