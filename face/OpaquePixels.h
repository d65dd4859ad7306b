#pragma once

#include "face/PixelBlock.h"

#include <juce_graphics/juce_graphics.h>

/**
    Opaque pixels as an RGB juce::Image of 4 bytes a pixel, in the byte order of juce::Image::ARGB
    with the fourth byte, the alpha, kept at 255: the form the face's frame copies and resamples
    without widening them first. The renderer draws such an image, and into it, as any RGB one;
    nothing drawn through it touches the fourth byte.

    Either a view of pixels that belong to someone else (a frame's, or a paint's image), or
    pixels of its own.
*/
class OpaquePixels : public juce::ImagePixelData
{
public:
    /** A view of `pixelsToUse`, `rowStride` pixels from one row to the next. */
    OpaquePixels (juce::uint32* pixelsToUse, int w, int h, int rowStride);

    /** A w x h image of pixels of its own, all four bytes of each undefined: its maker writes every
        pixel whole, opaque, before anything reads or draws into it. */
    static juce::Image make (int w, int h);

    /** The 32-bit pixels of `image` and their row stride in pixels when it is one of these (or any
        RGB image of 4 bytes a pixel); null otherwise. */
    static const juce::uint32* pixelsOf (const juce::Image& image, int& rowStride);

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override;

private:
    OpaquePixels (PixelBlock ownPixels, int w, int h);

    PixelBlock owned;
    juce::uint32* pixels;
    int stride;
};
