#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    The dissolve's mask enlarged to the screen pixels it covers, so that the clip it gives is taken
    pixel for pixel instead of being resampled over the whole window on every paint.

    The enlargement samples the mask bilinearly at each screen pixel's centre, with the edge pixels
    repeated, as the renderer itself samples a scaled clip image. The picture and its lookup tables
    are kept and only made anew when the size changes. Message thread.
*/
class ScreenMask
{
public:
    /** Fills the picture, `width` x `height` screen pixels, from the single-channel `mask`
        stretched over it. */
    void scale (const juce::Image& mask, int width, int height);

    /** The enlarged mask (single channel); null before the first scale(). */
    const juce::Image& image() const { return picture; }

private:
    struct Tap
    {
        int first;
        /** Weight of the next sample, 0..256. */
        int weight;
    };

    static void makeTaps (std::vector<Tap>& taps, int screenSize, int maskSize);

    juce::Image picture;
    std::vector<Tap> columns, rows;
    int maskWidth = 0, maskHeight = 0;
};
