/*
 * Checks rk::ArtImage through the pixels it draws and the images it holds. Small pictures are
 * painted in memory, encoded as PNG and added as scale 1 by ImageFixture; the drawing tests then
 * render them into transparent targets and compare colours. Scale n sits at `entries[n - 1]`, and
 * its decoded picture stays there between calls, so the order of calls within a test matters.
 */
#include "rk/ArtImage.h"

#include "ArtTestSet.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour frameColours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

// A 100-pixel strip of three 33-pixel frames in red, green and blue, and a white last column that
// belongs to no frame.
juce::Image threeFrameStrip()
{
    juce::Image strip (juce::Image::ARGB, 100, 10, true);

    for (int frame = 0; frame < 3; ++frame)
        strip.clear ({ frame * 33, 0, 33, 10 }, frameColours[frame]);

    strip.clear ({ 99, 0, 1, 10 }, juce::Colours::white);
    return strip;
}

// An upward arrow: the top half red, the bottom half blue.
juce::Image arrow (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // With an odd height the blue half gets the extra row.
    image.clear ({ 0, 0, width, height / 2 }, juce::Colours::red);
    image.clear ({ 0, height / 2, width, height - height / 2 }, juce::Colours::blue);
    return image;
}

struct ImageFixture
{
    explicit ImageFixture (const juce::Image& picture) : png (rk::test::makePng (picture))
    {
        image.addScale (1, png.getData(), static_cast<int> (png.getSize()));
    }

    // Declared before `image` and so destroyed after it: the encoded bytes outlive the image that
    // was given a pointer to them.
    juce::MemoryBlock png;
    rk::ArtImage image;
};

bool isNear (juce::Colour actual, juce::Colour expected)
{
    // Allows two levels of rounding per channel. The subtraction is done in int, so 0 against 2
    // gives -2 rather than wrapping to 254.
    const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs (a - b) <= 2; };
    return close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
           && close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha());
}
} // namespace

TEST (ArtImage, DrawFrameCutsEqualFramesAndClampsTheIndex)
{
    ImageFixture strip (threeFrameStrip());

    struct Case
    {
        int index;
        int shown;
    };

    // Indices below the range show the first frame and those above it the last. The frame width is
    // 100 / 3 = 33 in whole pixels, which leaves column 99 over.
    for (const auto& c : { Case{ -1, 0 }, Case{ 0, 0 }, Case{ 1, 1 }, Case{ 2, 2 }, Case{ 3, 2 }, Case{ 99, 2 } })
    {
        // Stretched to three times the frame's width: the unused white column must not show.
        juce::Image target (juce::Image::ARGB, 99, 10, true);
        juce::Graphics g (target);
        ASSERT_TRUE (strip.image.drawFrame (g, { 0, 0, 99, 10 }, 1.0f, c.index, 3));

        // Goes right up to the frame's edges, where smoothing while stretching could mix in a
        // neighbour: for frame 2, x = 98 lies next to the source's white column.
        for (int x = 0; x < 99; ++x)
            ASSERT_TRUE (isNear (target.getPixelAt (x, 5), frameColours[c.shown]))
                << "index " << c.index << " x " << x << " " << target.getPixelAt (x, 5).toDisplayString (true);
    }
}

TEST (ArtImage, DrawingRejectsWhatCannotBeDrawn)
{
    ImageFixture strip (threeFrameStrip());
    juce::Image target (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (target);

    // These four can be refused from their arguments alone. They have to come before a successful
    // draw, which would fill `entries[0].image` and defeat the check that nothing was decoded.
    EXPECT_FALSE (strip.image.drawFrame (g, { 0, 0, 0, 10 }, 1.0f, 0, 3));
    EXPECT_FALSE (strip.image.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 0));
    EXPECT_FALSE (strip.image.draw (g, { 0, 0, 10, -1 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (strip.image.drawRotated (g, {}, 1.0f, 0.0f));
    EXPECT_FALSE (strip.image.entries[0].image.isValid()) << "rejected before anything is decoded";

    // The two sides of the limit: 100 columns hold 100 frames of one pixel, but 100 / 101 is less
    // than one.
    EXPECT_FALSE (strip.image.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 101)) << "frames under one pixel wide";
    EXPECT_TRUE (strip.image.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 100));

    // Without a scale, the queries answer with zero or an invalid image, and drawing returns
    // false.
    rk::ArtImage empty;
    EXPECT_EQ (empty.maxScale, 0);
    EXPECT_EQ (empty.chooseScale (1.0f), 0);
    EXPECT_FALSE (empty.imageForScale (1.0f).isValid());
    EXPECT_FALSE (empty.draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_EQ (empty.logicalSize(), juce::Point<int>());
}

TEST (ArtImage, DrawRotatedTurnsAboutTheAreaCentre)
{
    ImageFixture upArrow (arrow (20, 20));
    const auto pi = juce::MathConstants<float>::pi;

    struct Case
    {
        float angle;
        juce::Point<int> redAt, blueAt;
    };

    // The 20x20 arrow fills the 40x40 target, so its centre is at (20, 20). Unturned, red is
    // probed 15 pixels above that, at (20, 5); positive angles turn clockwise, so pi / 2 takes
    // that point to (35, 20) and blue to (5, 20).
    for (const auto& c : { Case{ 0.0f, { 20, 5 }, { 20, 35 } }, Case{ pi / 2, { 35, 20 }, { 5, 20 } },
                           Case{ pi, { 20, 35 }, { 20, 5 } }, Case{ -pi / 2, { 5, 20 }, { 35, 20 } } })
    {
        juce::Image target (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (target);
        ASSERT_TRUE (upArrow.image.drawRotated (g, { 0, 0, 40, 40 }, 1.0f, c.angle));
        EXPECT_TRUE (isNear (target.getPixelAt (c.redAt.x, c.redAt.y), juce::Colours::red)) << c.angle;
        EXPECT_TRUE (isNear (target.getPixelAt (c.blueAt.x, c.blueAt.y), juce::Colours::blue)) << c.angle;
    }

    // Scaled to the area's width, keeping its aspect: a 20x10 picture in a 40x40 area is 40x20.
    ImageFixture wide (arrow (20, 10));
    juce::Image target (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (target);
    ASSERT_TRUE (wide.image.drawRotated (g, { 0, 0, 40, 40 }, 1.0f, 0.0f));
    // Centred, the 40x20 picture covers rows 10 to 29, red down to row 19 and blue from row 20.
    // Rows 5 and 34 lie outside it and must stay transparent.
    EXPECT_EQ (target.getPixelAt (20, 5).getAlpha(), 0);
    EXPECT_TRUE (isNear (target.getPixelAt (20, 14), juce::Colours::red));
    EXPECT_TRUE (isNear (target.getPixelAt (20, 25), juce::Colours::blue));
    EXPECT_EQ (target.getPixelAt (20, 34).getAlpha(), 0);
}

TEST (ArtImage, APictureDrawnAgainWhereItWasIsCopiedWithThePixelsOfTheDraw)
{
    // A badge on a window that an animation repaints: the same area at a screen scale of 1.5.
    ImageFixture badge (arrow (30, 24));
    // At 1.5 the left edge falls at 4.95 and the top at 6.9, off the pixel grid, so the comparison
    // includes partly covered edge pixels.
    const juce::Rectangle<float> area (3.3f, 4.6f, 31.7f, 27.2f);
    const auto paint = [&] (bool throughArtImage)
    {
        // A new target for every call, so that translucent edges do not build up over an earlier
        // draw.
        juce::Image target (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        if (throughArtImage)
            EXPECT_TRUE (badge.image.draw (g, area, 1.0f, juce::RectanglePlacement::stretchToFit));
        else
            g.drawImage (badge.image.imageForScale (1.0f), area, juce::RectanglePlacement::stretchToFit);
        return target;
    };

    // The reference is a plain JUCE draw of the same decoded picture; the three draws that follow
    // must match it whether they are drawn or copied.
    const auto drawn = paint (false);
    for (int i = 0; i < 3; ++i)
    {
        const auto painted = paint (true);
        // The largest difference in one channel over the whole target; one level is left for
        // rounding.
        int largest = 0;
        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
            {
                const auto a = painted.getPixelAt (x, y), b = drawn.getPixelAt (x, y);
                for (const auto& [u, v] :
                     { std::pair (a.getRed(), b.getRed()), std::pair (a.getGreen(), b.getGreen()),
                       std::pair (a.getBlue(), b.getBlue()), std::pair (a.getAlpha(), b.getAlpha()) })
                    largest = std::max (largest, std::abs (u - v));
            }
        EXPECT_LE (largest, 1) << "draw " << i;
    }
    // The draws after the first two are copies: with the decoded picture's own pixels wiped, the
    // badge still shows.
    juce::Image decoded = badge.image.imageForScale (1.0f);
    // A juce::Image is a handle to shared pixels, so clearing this one also wipes the picture held
    // by `badge.image`.
    decoded.clear (decoded.getBounds());
    // Pixel (30, 20) is (20, 13.3) before scaling, well inside the badge. The plain draw coming
    // out empty there proves that the wipe took effect, so what `draw` shows cannot come from the
    // decoded picture.
    EXPECT_GT (paint (true).getPixelAt (30, 20).getAlpha(), 200);
    EXPECT_EQ (paint (false).getPixelAt (30, 20).getAlpha(), 0);
}

TEST (ArtImage, AddScaleDecodeAndAdopt)
{
    const auto png = rk::test::makePng (6, 4, juce::Colours::red);
    rk::ArtImage image;
    // Scales 0 and 4 are outside the accepted 1 to 3, and a null pointer or a size of zero is
    // ignored too, so `maxScale` stays 0.
    image.addScale (0, png.getData(), static_cast<int> (png.getSize()));
    image.addScale (4, png.getData(), static_cast<int> (png.getSize()));
    image.addScale (2, nullptr, 10);
    image.addScale (2, png.getData(), 0);
    EXPECT_EQ (image.maxScale, 0);

    image.addScale (2, png.getData(), static_cast<int> (png.getSize()));
    EXPECT_EQ (image.maxScale, 2);
    // The logical size is the picture's size divided by its scale: 6x4 at scale 2 is 3x2.
    EXPECT_EQ (image.logicalSize(), juce::Point<int> (3, 2));

    const auto fresh = image.decodeScale (2);
    EXPECT_TRUE (fresh.isValid());
    EXPECT_NE (fresh.getPixelData(), image.entries[1].image.getPixelData()) << "a fresh decode is not kept";
    // Scale 1 is within the range but was given no data, while 7 is outside it; both yield an
    // invalid image.
    EXPECT_FALSE (image.decodeScale (1).isValid());
    EXPECT_FALSE (image.decodeScale (7).isValid());

    const juce::Image adopted (juce::Image::ARGB, 2, 2, true);
    // Adopting fills an empty entry but does not replace a decoded one. Scale 3 takes the image
    // although no PNG was added for it.
    image.adoptImage (2, adopted);
    EXPECT_NE (image.entries[1].image.getPixelData(), adopted.getPixelData()) << "a decoded scale is kept";
    image.adoptImage (3, adopted);
    EXPECT_EQ (image.entries[2].image.getPixelData(), adopted.getPixelData());
    image.adoptImage (1, juce::Image());
    EXPECT_FALSE (image.entries[0].image.isValid());
    // Has no expectation of its own: scale 0 has no entry, so the call must simply leave the
    // others alone, which the byte count below confirms.
    image.adoptImage (0, adopted);

    EXPECT_EQ (image.imageAt (2).getWidth(), 6);
    // Returns the bytes released at four per ARGB pixel: 96 for the decoded 6x4 picture and 16 for
    // the adopted 2x2 one, 112 in all. The second call finds nothing left to release.
    EXPECT_EQ (image.purge(), 6 * 4 * 4 + 2 * 2 * 4);
    EXPECT_EQ (image.purge(), 0);
}
