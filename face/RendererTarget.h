#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The pixels of the image a juce::Graphics draws into, where a picture of whole screen pixels
    can be written straight into them rather than drawn: what LayerCache::drawAtScreenPixels would
    fill pixel for pixel, found without drawing.

    Only the software renderer is looked into, and only when the picture would be copied: the
    context's transform puts it at whole pixels, its opacity is full, it lies wholly inside the
    image and inside the clip, and the image holds 4 bytes a pixel (ARGB, or RGB with a padding
    byte) in the byte order of juce::Image::ARGB. Anything else finds nothing, and the picture is
    then drawn as usual. Message thread, during a paint; the pixels are the context's only until
    its paint ends.
*/
struct RendererTarget
{
    /** The image pixel under the picture's top-left pixel (32-bit, native ARGB byte order); null
        when nothing was found. */
    juce::uint32* pixels = nullptr;
    /** From one row to the next, in pixels. */
    int rowStride = 0;
    /** True for an ARGB image: pixels written into it must be left opaque. */
    bool hasAlpha = false;

    bool isValid() const { return pixels != nullptr; }

    /** The pixels under the picture `screen` (pixels of g at `physicalScale` pixels per unit of
        g, its top-left corner at screen's position) would cover; invalid where the picture would
        not simply be copied, or where g is not the software renderer. Allocates nothing. */
    static RendererTarget find (juce::Graphics& g, juce::Rectangle<int> screen, float physicalScale);
};
