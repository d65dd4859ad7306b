#include "rk/RotatedPictures.h"

#include "rk/PremultipliedBlend.h"
#include "rk/RendererAccess.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace rk
{
namespace
{
bool sameTransform (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    return a.mat00 == b.mat00 && a.mat01 == b.mat01 && a.mat02 == b.mat02 && a.mat10 == b.mat10 && a.mat11 == b.mat11
           && a.mat12 == b.mat12;
}

/** Where the renderer blits a picture drawn through `t` (the image's pixels) rather than resampling
    it, as it judges that: no turn or stretch beyond its tolerance, and, at a resampling quality
    above low, a move within an eighth of a pixel (in 1/256 steps, truncated) of a whole pixel. */
bool rendererBlits (const juce::AffineTransform& t, juce::Graphics::ResamplingQuality quality, juce::Point<int>& at)
{
    constexpr float tolerance = 0.002f;
    if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance || std::abs (t.mat00 - 1.0f) >= tolerance
        || std::abs (t.mat11 - 1.0f) >= tolerance)
        return false;
    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (quality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false;
    at = { (tx + 128) >> 8, (ty + 128) >> 8 };
    return true;
}
} // namespace

void RotatedPictures::noteColumns (Kept& entry)
{
    const juce::Image::BitmapData bits (entry.pixels, juce::Image::BitmapData::readOnly);
    entry.columns.assign ((size_t) bits.height, {});
    for (int y = 0; y < bits.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::uint32*> (bits.getLinePointer (y));
        Kept::RowColumns c;
        c.inkStart = 0;
        c.inkEnd = bits.width;
        while (c.inkStart < c.inkEnd && row[c.inkStart] == 0)
            ++c.inkStart;
        while (c.inkEnd > c.inkStart && row[c.inkEnd - 1] == 0)
            --c.inkEnd;
        c.opaqueStart = c.opaqueEnd = c.inkEnd;
        for (int x = c.inkStart; x < c.inkEnd;)
        {
            if ((row[x] >> 24) != 0xffu)
            {
                ++x;
                continue;
            }
            const int start = x;
            while (x < c.inkEnd && (row[x] >> 24) == 0xffu)
                ++x;
            if (x - start > c.opaqueEnd - c.opaqueStart)
            {
                c.opaqueStart = start;
                c.opaqueEnd = x;
            }
        }
        entry.columns[(size_t) y] = c;
    }
}

bool RotatedPictures::blendInto (juce::RenderingHelpers::SoftwareRendererSavedState& state, const Kept& entry,
                                 const juce::AffineTransform& placed)
{
    const auto* rectangles = clipRectangles (state);
    juce::Point<int> at;
    if (rectangles == nullptr || !state.image.isValid()
        || !rendererBlits (state.transform.getTransformWith (placed), state.interpolationQuality, at))
        return false;

    const juce::Image::BitmapData bits (state.image, juce::Image::BitmapData::readWrite);
    const bool fourBytes = (bits.pixelFormat == juce::Image::ARGB || bits.pixelFormat == juce::Image::RGB)
                           && bits.pixelStride == 4 && bits.data != nullptr
                           && reinterpret_cast<std::uintptr_t> (bits.data) % alignof (juce::uint32) == 0
                           && bits.lineStride % 4 == 0;
    if (!fourBytes)
        return false;

    const juce::Image::BitmapData kept (entry.pixels, juce::Image::BitmapData::readOnly);
    const auto area =
        juce::Rectangle<int> (at.x, at.y, kept.width, kept.height).getIntersection (state.image.getBounds());
    const bool keepTopByte = bits.pixelFormat == juce::Image::RGB;
    for (const auto& r : *rectangles)
    {
        const auto part = r.getIntersection (area);
        // The part's columns in the kept picture's.
        const int left = part.getX() - at.x, right = part.getRight() - at.x;
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            const auto& c = entry.columns[(size_t) (y - at.y)];
            auto* to = reinterpret_cast<juce::uint32*> (bits.getLinePointer (y));
            const auto* from = reinterpret_cast<const juce::uint32*> (kept.getLinePointer (y - at.y));
            // Columns start to end of the kept row, cut to the part, blended or (opaque) copied.
            const auto write = [&] (int start, int end, bool copy)
            {
                start = juce::jmax (start, left);
                end = juce::jmin (end, right);
                if (start >= end)
                    return;
                if (copy)
                    std::memcpy (to + (at.x + start), from + start, (size_t) (end - start) * sizeof (juce::uint32));
                else
                    blendPremultipliedRow (to + (at.x + start), from + start, end - start, keepTopByte);
            };
            write (c.inkStart, c.opaqueStart, false);
            // An opaque pixel blends to itself; an RGB pixel's padding byte is left to the blend.
            write (c.opaqueStart, c.opaqueEnd, !keepTopByte);
            write (c.opaqueEnd, c.inkEnd, false);
        }
    }
    return true;
}

bool RotatedPictures::draw (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
                            std::optional<juce::Graphics::ResamplingQuality> quality)
{
    auto* state = softwareRendererState (g);
    if (state == nullptr || !image.isValid() || state->clip == nullptr || state->fillType.colour.getAlpha() != 0xff
        || !state->fillType.isColour())
        return false;
    const auto device = state->transform.getTransform();
    if (device.mat01 != 0.0f || device.mat10 != 0.0f || device.mat00 <= 0.0f || device.mat11 <= 0.0f)
        return false;

    // The transform the renderer would draw the picture through, and the pixels that covers. A
    // clip of whole pixels draws each pixel of the copy as the draw would or not at all: a turned
    // knob's corners reach past its component, which cuts them off on every paint.
    const auto toScreen = state->transform.getTransformWith (transform);
    const auto area = image.getBounds().toFloat().transformedBy (toScreen).getSmallestIntegerContainer();
    if (area.isEmpty() || !clipIsRectangles (*state))
        return false;
    Kept* entry = nullptr;
    for (auto& k : kept)
        if (k.pixels.isValid() && k.source.getPixelData() == image.getPixelData()
            && sameTransform (k.toScreen, toScreen))
            entry = &k;

    if (entry == nullptr)
    {
        const bool askedAgain = missedSource == image.getPixelData() && sameTransform (missedToScreen, toScreen);
        missedSource = image.getPixelData();
        missedToScreen = toScreen;
        if (!askedAgain)
            return false;

        entry = &kept[0];
        for (auto& k : kept)
            if (!k.pixels.isValid() || k.lastUse < entry->lastUse)
                entry = &k;
        // Shifted by whole pixels, the draw samples and covers every pixel as it does on the
        // screen.
        entry->pixels = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics into (entry->pixels);
            into.setImageResamplingQuality (quality.value_or (state->interpolationQuality));
            into.drawImageTransformed (image, toScreen.translated ((float) -area.getX(), (float) -area.getY()));
        }
        entry->source = image;
        entry->toScreen = toScreen;
        entry->corner = area.getPosition();
        noteColumns (*entry);
    }
    entry->lastUse = ++uses;

    // Copied at the whole screen pixels it was made for; the small bias keeps float error from
    // landing just below them.
    constexpr float bias = 1.0f / 512.0f;
    const auto placed =
        juce::AffineTransform::translation ((float) entry->corner.x + bias, (float) entry->corner.y + bias)
            .followedBy (device.inverted());
    if (!blendInto (*state, *entry, placed))
        g.drawImageTransformed (entry->pixels, placed);
    return true;
}

juce::int64 RotatedPictures::release()
{
    juce::int64 released = 0;
    for (auto& k : kept)
    {
        if (k.pixels.isValid())
            released += (juce::int64) k.pixels.getWidth() * k.pixels.getHeight() * 4;
        k = {};
    }
    missedSource = nullptr;
    return released;
}
} // namespace rk
