#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** One picture of the set: its layer name, the design rectangle it covers and how it is drawn. */
struct Layer
{
    juce::String name;
    juce::Rectangle<float> rect;                ///< design pixels; the image is this size times the scale
    bool opaque = false;                        ///< written without an alpha channel
    std::function<void (juce::Graphics&)> draw; ///< draws in design pixels

    /** Optional: drawn first on its own, then cut by `patchMask`'s alpha, under `draw`. A patch
        that copies part of the page this way matches the page pixel for pixel inside the mask. */
    std::function<void (juce::Graphics&)> patch, patchMask;
};

/** The 175 layers of the face, in the order of their file names. */
std::vector<Layer> faceLayers();

/** The maker's logo, shared art. */
Layer logoLayer();

/** Pixel size of a layer's image at scale 1, 2 or 3: each side times the scale, rounded by itself. */
juce::Point<int> imageSize (juce::Rectangle<float> rect, int scale);

/** Draws a layer at a scale into a new image of `imageSize`; safe to call from several threads. */
juce::Image renderLayer (const Layer& layer, int scale);
