/*
 * Picks one of up to three resolutions of a picture for a display scale, decodes it on first need
 * and draws it whole, as one frame of a strip, or rotated. The draw methods share a path: reject
 * an empty area, get the picture through imageForScale, return false if it is null, then draw.
 * Decoded pixels stay until purge drops them; the bytes remain, so a later draw decodes again. A
 * picture decoded apart by decodeScale and handed in through adoptImage spares the next draw that
 * work.
 */
#include "rk/ArtImage.h"

#include "rk/ImageDecoding.h"

#include <cmath>

namespace rk
{
namespace
{
// Handed out whenever there is nothing to draw; a null image owns no pixels.
const juce::Image& nullImage()
{
    static const juce::Image none;
    return none;
}

// Written as a negated test so that a NaN width or height counts as empty too.
bool isEmptyArea (juce::Rectangle<float> area) { return !(area.getWidth() > 0.0f && area.getHeight() > 0.0f); }
} // namespace

void ArtImage::addScale (int scale, const void* data, int size)
{
    if (scale < 1 || scale > 3 || data == nullptr || size <= 0)
        return;

    auto& entry = entries[static_cast<size_t> (scale - 1)];
    entry.data = data;
    entry.size = size;
    maxScale = juce::jmax (maxScale, scale);
}

int ArtImage::chooseScale (float displayScale) const
{
    if (maxScale == 0)
        return 0;

    // Single precision on purpose: 1.001 must still want 1x, anything above it 2x.
    const auto wantedScale = std::ceil (displayScale - 0.001f);
    // The comparisons come before the cast, so a huge or NaN scale cannot reach it: 1.5 gives 2, 7
    // gives 3, and zero or NaN gives 1.
    const auto wanted = wantedScale >= 3.0f ? 3 : (wantedScale > 1.0f ? static_cast<int> (wantedScale) : 1);

    // A larger picture shrunk keeps more detail than a smaller one stretched, so the search goes
    // up first. With 1x and 3x present, a display scale of 1.5 wants 2 and gets 3.
    for (int scale = wanted; scale <= 3; ++scale)
        if (entries[static_cast<size_t> (scale - 1)].data != nullptr)
            return scale;

    for (int scale = wanted - 1; scale >= 1; --scale)
        if (entries[static_cast<size_t> (scale - 1)].data != nullptr)
            return scale;

    return 0;
}

const juce::Image& ArtImage::imageForScale (float displayScale)
{
    const auto scale = chooseScale (displayScale);
    return scale == 0 ? nullImage() : imageAt (scale);
}

const juce::Image& ArtImage::imageAt (int scale)
{
    if (scale < 1 || scale > 3)
        return nullImage();

    auto& entry = entries[static_cast<size_t> (scale - 1)];

    if (!entry.image.isValid() && entry.data != nullptr)
        entry.image = decodeImage (entry.data, static_cast<size_t> (entry.size));

    return entry.image;
}

juce::Image ArtImage::decodeScale (int scale) const
{
    if (scale < 1 || scale > 3)
        return {};

    const auto& entry = entries[static_cast<size_t> (scale - 1)];

    if (entry.data == nullptr)
        return {};

    return decodeImage (entry.data, static_cast<size_t> (entry.size));
}

void ArtImage::adoptImage (int scale, const juce::Image& decoded)
{
    if (scale < 1 || scale > 3 || !decoded.isValid())
        return;

    auto& entry = entries[static_cast<size_t> (scale - 1)];

    // A draw may have decoded this scale in the meantime; its picture stays, so references handed
    // out by imageAt keep the pixels they had.
    if (!entry.image.isValid())
        entry.image = decoded;
}

juce::Point<int> ArtImage::logicalSize()
{
    if (maxScale == 0)
        return {};

    const auto& image = imageAt (maxScale);

    if (!image.isValid())
        return {};

    // Whole-number division: a 3x picture 301 pixels wide reports 100.
    return { image.getWidth() / maxScale, image.getHeight() / maxScale };
}

bool ArtImage::draw (juce::Graphics& g, juce::Rectangle<float> area, float displayScale,
                     juce::RectanglePlacement placement)
{
    if (isEmptyArea (area))
        return false;

    const auto& image = imageForScale (displayScale);

    if (!image.isValid())
        return false;

    // What juce::Graphics::drawImage draws through; a picture drawn again where it was last drawn
    // (a badge under an animation that repaints it on every frame) is copied from its kept pixels.
    const auto transform = placement.getTransformToFit (image.getBounds().toFloat(), area);
    if (!rotations.draw (g, image, transform))
        g.drawImageTransformed (image, transform, false);
    return true;
}

bool ArtImage::drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, int frameIndex,
                          int frameCount)
{
    if (isEmptyArea (area) || frameCount < 1)
        return false;

    const auto& image = imageForScale (displayScale);

    if (!image.isValid())
        return false;

    // A 130-pixel strip of 4 frames gives 32-pixel frames, and frame 2 starts at column 64.
    const auto frameWidth = image.getWidth() / frameCount;

    if (frameWidth < 1)
        return false;

    const auto frame = juce::jlimit (0, frameCount - 1, frameIndex);
    // The view shares the strip's pixels instead of copying them.
    const auto view = image.getClippedImage ({ frameWidth * frame, 0, frameWidth, image.getHeight() });
    g.drawImage (view, area, juce::RectanglePlacement::stretchToFit, false);
    return true;
}

bool ArtImage::drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float displayScale, float angle)
{
    if (isEmptyArea (area))
        return false;

    const auto& image = imageForScale (displayScale);

    if (!image.isValid() || image.getWidth() <= 0)
        return false;

    const auto width = static_cast<float> (image.getWidth());
    const auto height = static_cast<float> (image.getHeight());
    // The picture's centre moves to the origin first, so that scaling and turning happen about it.
    // The width alone sets the scale: a 200 by 100 picture in an area 50 wide is drawn 50 by 25
    // whatever the area's height.
    const auto transform = juce::AffineTransform::translation (-width / 2.0f, -height / 2.0f)
                               .scaled (area.getWidth() / width)
                               .rotated (angle)
                               .translated (area.getCentreX(), area.getCentreY());

    // A kept rotation is copied without the saved state (an allocation) that the draw needs.
    if (rotations.draw (g, image, transform, juce::Graphics::highResamplingQuality))
        return true;
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (image, transform, false);
    return true;
}

juce::int64 ArtImage::purge()
{
    juce::int64 released = 0;

    for (auto& entry : entries)
    {
        // Widened before multiplying so that a large picture cannot overflow an int; 100 by 50
        // counts 20000.
        if (entry.image.isValid())
            released += static_cast<juce::int64> (entry.image.getWidth()) * entry.image.getHeight() * 4;

        entry.image = {};
    }
    // Copies of the pictures let go with them.
    rotations.release();

    return released;
}
} // namespace rk
