#include "rk/RotatedPictures.h"

#include "engine/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// A rotation copied from the pixels kept of it gives the pixels the rotated draw gives, wherever
// the context puts it: at whole and at fractional screen pixels, at scales 1, 1.35 and 2, under a
// moved origin, over a background it blends with, whole or cut by a clip. The kept picture is
// drawn at a whole-pixel shift of the screen, which moves the renderer's float sampling positions
// by a hair: now and then a pixel comes out one step away, never more.
namespace
{
/** A knob-like picture: an opaque disc with a soft edge and a translucent mark, on transparency. */
juce::Image knobPicture()
{
    juce::Image picture (juce::Image::ARGB, 90, 90, true);
    juce::Graphics g (picture);
    g.setGradientFill (
        juce::ColourGradient (juce::Colours::orange, 10.0f, 10.0f, juce::Colours::darkred, 80.0f, 80.0f, false));
    g.fillEllipse (4.5f, 4.5f, 81.0f, 81.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillRect (43.0f, 6.0f, 4.0f, 30.0f);
    return picture;
}

/** A background the picture blends with: a gradient of every shade. */
juce::Image background (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    juce::Graphics g (image);
    g.setGradientFill (
        juce::ColourGradient (juce::Colours::navy, 0.0f, 0.0f, juce::Colours::lightgreen, (float) w, (float) h, false));
    g.fillAll();
    return image;
}

struct Placement
{
    const char* name;
    float scale;
    juce::Point<int> origin;
    juce::Rectangle<float> area;
};

const Placement placements[] = {
    { "scale 1, whole pixels", 1.0f, {}, { 20.0f, 30.0f, 71.5f, 71.5f } },
    { "scale 1, fractional pixels", 1.0f, {}, { 20.3f, 30.7f, 71.5f, 71.5f } },
    { "scale 2, a moved origin", 2.0f, { 7, -3 }, { 20.0f, 30.0f, 71.5f, 71.5f } },
    { "scale 1.35", 1.35f, { 3, 5 }, { 17.0f, 23.0f, 71.5f, 71.5f } },
};

/** The picture rotated by `angle` into `area`, as the art draws a knob. */
juce::AffineTransform knobTransform (const juce::Image& picture, juce::Rectangle<float> area, float angle)
{
    const auto width = (float) picture.getWidth(), height = (float) picture.getHeight();
    return juce::AffineTransform::translation (-width / 2.0f, -height / 2.0f)
        .scaled (area.getWidth() / width)
        .rotated (angle)
        .translated (area.getCentreX(), area.getCentreY());
}

/** A paint of the picture into `image`: through `pictures` when given, else directly; clipped to
    `clip` (g's coordinates) when it is not empty. Returns `image`. */
juce::Image paintOver (juce::Image image, const Placement& p, const juce::Image& picture, float angle,
                       rk::RotatedPictures* pictures, bool* kept = nullptr, juce::Rectangle<int> clip = {})
{
    juce::LowLevelGraphicsSoftwareRenderer context (image, p.origin, juce::RectangleList<int> (image.getBounds()));
    juce::Graphics g (context);
    g.addTransform (juce::AffineTransform::scale (p.scale));
    if (!clip.isEmpty())
        g.reduceClipRegion (clip);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto transform = knobTransform (picture, p.area, angle);
    const bool fromPictures = pictures != nullptr && pictures->draw (g, picture, transform);
    if (!fromPictures)
        g.drawImageTransformed (picture, transform, false);
    if (kept != nullptr)
        *kept = fromPictures;
    return image;
}

/** A paint of the picture into a fresh background, as paintOver makes it. */
juce::Image paint (const Placement& p, const juce::Image& picture, float angle, rk::RotatedPictures* pictures,
                   bool* kept = nullptr, juce::Rectangle<int> clip = {})
{
    return paintOver (background (260, 300), p, picture, angle, pictures, kept, clip);
}

/** `painted` where `clip` (the paint's coordinates before its placement) lets it show, the fresh
    background elsewhere; `painted` itself for an empty clip. */
juce::Image throughClip (const juce::Image& painted, const Placement& p, juce::Rectangle<int> clip)
{
    if (clip.isEmpty())
        return painted;
    auto image = background (painted.getWidth(), painted.getHeight());
    const auto shown = (clip.toFloat() * p.scale + p.origin.toFloat()).getSmallestIntegerContainer();
    juce::Graphics g (image);
    g.reduceClipRegion (shown);
    g.drawImageAt (painted, 0, 0);
    return image;
}

/** How two paints differ: pixels not alike, and the largest step of any channel. */
struct Difference
{
    int pixels = 0, largest = 0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (p == q)
                continue;
            ++d.pixels;
            for (const auto channel :
                 { std::abs ((int) p.getAlpha() - (int) q.getAlpha()), std::abs ((int) p.getRed() - (int) q.getRed()),
                   std::abs ((int) p.getGreen() - (int) q.getGreen()),
                   std::abs ((int) p.getBlue() - (int) q.getBlue()) })
                d.largest = juce::jmax (d.largest, channel);
        }
    return d;
}
} // namespace

TEST (RotatedPictures, ACopiedRotationGivesThePixelsOfTheRotatedDraw)
{
    const auto picture = knobPicture();
    // Unclipped, and cut by the knob's own box, as its component cuts the corners of a turned knob
    // off, or by part of it, as a repaint of part of the window does.
    for (const auto clip :
         { juce::Rectangle<int>(), juce::Rectangle<int> (24, 34, 64, 64), juce::Rectangle<int> (0, 0, 50, 300) })
        for (const auto& p : placements)
            for (const float angle : { 0.0f, 0.7f, -2.4f })
            {
                rk::RotatedPictures pictures;
                // A copy shows what the whole draw gives through the clip; a draw is the renderer's
                // own through the clip, which starts its sampling steps at the clip's edge and so
                // lands a level or three away from the whole draw now and then.
                const auto whole = throughClip (paint (p, picture, angle, nullptr), p, clip);
                const auto drawn = paint (p, picture, angle, nullptr, nullptr, clip);
                // The first paint of a rotation draws it; the second keeps and copies it, the third
                // copies.
                for (const bool expectKept : { false, true, true })
                {
                    bool kept = false;
                    const auto painted = paint (p, picture, angle, &pictures, &kept, clip);
                    EXPECT_EQ (kept, expectKept) << p.name << ", angle " << angle << ", clip " << clip.toString();
                    const auto difference = compare (painted, kept ? whole : drawn);
                    EXPECT_LE (difference.largest, 1) << p.name << ", angle " << angle << ", clip " << clip.toString();
                    EXPECT_LE (difference.pixels, painted.getWidth() * painted.getHeight() / 1000)
                        << p.name << ", angle " << angle << ", clip " << clip.toString();
                }
            }
}

TEST (RotatedPictures, ATurningKnobIsDrawnAsBeforeAndAStillOneCopiedWithoutAllocating)
{
    const auto picture = knobPicture();
    const auto& p = placements[2];
    rk::RotatedPictures pictures;
    // A new angle at every paint: never kept.
    for (int i = 0; i < 6; ++i)
    {
        bool kept = true;
        paint (p, picture, 0.1f * (float) i, &pictures, &kept);
        EXPECT_FALSE (kept) << i;
    }
    paint (p, picture, 1.0f, &pictures);
    paint (p, picture, 1.0f, &pictures);

    auto image = background (260, 300);
    juce::LowLevelGraphicsSoftwareRenderer context (image, p.origin, juce::RectangleList<int> (image.getBounds()));
    juce::Graphics g (context);
    g.addTransform (juce::AffineTransform::scale (p.scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto transform = knobTransform (picture, p.area, 1.0f);
    // The copy allocates no more than the renderer's own drawing of any picture does.
    AllocationCounter::Scope copying;
    EXPECT_TRUE (pictures.draw (g, picture, transform));
    const auto copyAllocations = copying.count();
    AllocationCounter::Scope drawing;
    g.drawImageTransformed (picture, transform, false);
    EXPECT_LE (copyAllocations, drawing.count());

    EXPECT_GT (pictures.release(), 0);
    EXPECT_FALSE (pictures.draw (g, picture, transform));
}

TEST (RotatedPictures, NothingIsKeptForATranslucentAShapeClippedOrAMirroredDraw)
{
    const auto picture = knobPicture();
    auto image = background (200, 200);
    rk::RotatedPictures pictures;
    const auto transform = knobTransform (picture, { 10.0f, 10.0f, 60.0f, 60.0f }, 0.5f);
    {
        juce::Graphics g (image);
        g.setOpacity (0.5f);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (pictures.draw (g, picture, transform));
    }
    {
        // A clip that cuts pixels in part: the copy would not blend them as the draw does.
        juce::Graphics g (image);
        juce::Path disc;
        disc.addEllipse (12.3f, 12.7f, 50.0f, 50.0f);
        g.reduceClipRegion (disc);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (pictures.draw (g, picture, transform));
    }
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f, 100.0f, 0.0f));
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (pictures.draw (g, picture, transform));
    }
}

namespace
{
/** RGB pixels kept 4 bytes a pixel, as an X11 window's back buffer keeps them; every fourth byte
    starts as `padding`, which nothing drawn in RGB may change. */
class PaddedRgbPixels : public juce::ImagePixelData
{
public:
    PaddedRgbPixels (int w, int h, juce::uint8 padding) : juce::ImagePixelData (juce::Image::RGB, w, h)
    {
        bytes.allocate ((size_t) lineStride * (size_t) h, false);
        std::fill (bytes.get(), bytes.get() + (size_t) lineStride * (size_t) h, padding);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * 4 + (size_t) y * (size_t) lineStride;
        bitmap.data = bytes + offset;
        bitmap.size = (size_t) (height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto* copy = new PaddedRgbPixels (width, height, 0);
        std::copy (bytes.get(), bytes.get() + (size_t) lineStride * (size_t) height, copy->bytes.get());
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    juce::HeapBlock<juce::uint8> bytes;
    const int lineStride = 4 * width;
};

/** The opaque background as an image of `format`: ARGB, RGB of 3 bytes a pixel, or RGB of 4 bytes
    (padded). */
enum class Format
{
    argb,
    rgb,
    paddedRgb
};

constexpr juce::uint8 padding = 0x5a;

juce::Image backgroundIn (Format format, int w, int h)
{
    const auto colours = background (w, h);
    if (format == Format::argb)
        return colours;
    juce::Image image (format == Format::rgb ? juce::Image (juce::Image::RGB, w, h, false)
                                             : juce::Image (new PaddedRgbPixels (w, h, padding)));
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bits.setPixelColour (x, y, colours.getPixelAt (x, y));
    return image;
}

/** A paint through `pictures` into a fresh background of `format`, as `paint` does. */
juce::Image paintInto (Format format, const Placement& p, const juce::Image& picture, float angle,
                       rk::RotatedPictures& pictures, juce::Rectangle<int> clip)
{
    return paintOver (backgroundIn (format, 260, 300), p, picture, angle, &pictures, nullptr, clip);
}
} // namespace

// The copy is written straight into 4-byte pixels and left to the renderer's own blit in any other
// format (here RGB of 3 bytes): both must give the same colours, and the padding byte of RGB
// pixels must stay as it was.
TEST (RotatedPictures, ACopyGivesTheSameColoursInEveryFormatOfPixels)
{
    const auto picture = knobPicture();
    // Also a knob hanging over the image's top-left corner.
    std::vector<Placement> everywhere (std::begin (placements), std::end (placements));
    everywhere.push_back ({ "over the corner", 2.0f, { -70, -90 }, { 20.0f, 30.0f, 71.5f, 71.5f } });
    // Unclipped, cut by the knob's own box and by part of it.
    for (const auto clipped :
         { juce::Rectangle<int>(), juce::Rectangle<int> (24, 34, 64, 64), juce::Rectangle<int> (0, 0, 50, 300) })
        for (const auto& p : everywhere)
            for (const float angle : { 0.0f, 0.7f, -2.4f })
            {
                rk::RotatedPictures argbPictures, rgbPictures, paddedPictures;
                for (int paintIndex = 0; paintIndex < 3; ++paintIndex)
                {
                    const auto argb = paintInto (Format::argb, p, picture, angle, argbPictures, clipped);
                    const auto rgb = paintInto (Format::rgb, p, picture, angle, rgbPictures, clipped);
                    const auto padded = paintInto (Format::paddedRgb, p, picture, angle, paddedPictures, clipped);

                    int differing = 0, paddingChanged = 0;
                    const juce::Image::BitmapData paddedBits (padded, juce::Image::BitmapData::readOnly);
                    for (int y = 0; y < argb.getHeight(); ++y)
                        for (int x = 0; x < argb.getWidth(); ++x)
                        {
                            const auto expected = rgb.getPixelAt (x, y);
                            differing += argb.getPixelAt (x, y) != expected;
                            differing += padded.getPixelAt (x, y) != expected;
                            paddingChanged += paddedBits.getPixelPointer (x, y)[3] != padding;
                        }
                    EXPECT_EQ (differing, 0)
                        << p.name << ", angle " << angle << ", paint " << paintIndex << ", clip " << clipped.toString();
                    EXPECT_EQ (paddingChanged, 0) << p.name << ", angle " << angle << ", paint " << paintIndex;
                }
            }
}
