#include "rk/RotatedPictures.h"

#include "engine/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

/** A paint of the picture into a fresh background: through `pictures` when given, else directly;
    clipped to `clip` (g's coordinates) when it is not empty. */
juce::Image paint (const Placement& p, const juce::Image& picture, float angle, rk::RotatedPictures* pictures,
                   bool* kept = nullptr, juce::Rectangle<int> clip = {})
{
    auto image = background (260, 300);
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
