#pragma once

#include "rk/RotatedPictures.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace rk
{
/**
    One named picture at up to three resolutions (1x, 2x, 3x), referencing its compiled-in PNG bytes
    in place and decoding each resolution lazily, at the first draw that needs it.

    Owned by its ArtStore. Not locked: drawn from one thread at a time (the message thread). Display
    scales are physical pixels per design pixel, as ArtBundle::displayScale returns them.
*/
class ArtImage
{
public:
    ArtImage() = default;

    /** One resolution: the PNG bytes (not owned; null when absent) and the decoded picture, a null
        image until first decoded. */
    struct Entry
    {
        const void* data = nullptr;
        int size = 0;
        juce::Image image;
    };

    /** Records the bytes of a scale (1 to 3); ignored for another scale, null data or size <= 0. */
    void addScale (int scale, const void* data, int size);

    /** The resolution chosen for the display scale, decoded now if it has not been; a shared null
        image when there is no resolution or the bytes do not decode (retried at the next request). */
    const juce::Image& imageForScale (float displayScale);

    /** The size in whole design pixels: the highest resolution's size divided by its scale, decoding
        it if needed; (0, 0) when there is none or it does not decode. */
    juce::Point<int> logicalSize();

    /** Draws the chosen resolution into area with the placement, alpha not filled with the brush.
        Drawn at the same size and place as at the draw before, it is copied from the screen pixels
        kept of it (RotatedPictures). Returns false, drawing nothing, for an empty area or a null
        image. */
    bool draw (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, juce::RectanglePlacement placement);

    /** Draws frame frameIndex (clamped) of a horizontal strip of frameCount equal frames, stretched to
        fit area. Left-over columns at the strip's right end are never shown. Returns false for an empty
        area, frameCount < 1, a null image or a frame narrower than one pixel. */
    bool drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, int frameIndex, int frameCount);

    /** Draws the whole picture scaled to area's width, centred on area's centre and rotated about it by
        angle radians (clockwise), at high resampling quality. A rotation drawn at the same angle, size
        and place as at the draw before is copied from the screen pixels kept of it (RotatedPictures).
        Returns false for an empty area or a null or zero-width image. */
    bool drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, float angle);

    /** The scale that imageForScale would use, without decoding; 0 when there is no resolution. */
    int chooseScale (float displayScale) const;

    /** A fresh decode of that scale's bytes, not kept; a null image for a scale outside 1 to 3 or
        without bytes. */
    juce::Image decodeScale (int scale) const;

    /** Keeps an already decoded picture as that scale's image when the scale is 1 to 3, has no valid
        image yet and decoded is valid; otherwise does nothing. */
    void adoptImage (int scale, const juce::Image& decoded);

    /** That scale's (1 to 3) image, decoded and kept now if it has bytes and is not decoded yet. */
    const juce::Image& imageAt (int scale);

    /** Releases every decoded picture, and the rotations kept of them; returns width x height x 4
        summed over the decoded pictures released. */
    juce::int64 purge();

    /** The resolutions for scales 1, 2 and 3, in that order. */
    std::array<Entry, 3> entries;

    /** The highest scale that has bytes; 0 when there is no resolution at all. */
    int maxScale = 0;

private:
    RotatedPictures rotations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtImage)
};
} // namespace rk
