#include "face/FaceFrame.h"
#include "tests/face/AllLanes.h"
#include "tests/face/ImageComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The frame's own compositing of a turned or slanted picture against the renderer drawing the
// same picture through the same transform: a picture with ink up to its edges and a clear band
// through its middle, turned by angles of every quarter, slanted, shrunk and enlarged, partly off
// the frame, at full and half opacity.
namespace
{
constexpr int side = 160;

/** A premultiplied picture with soft colours, opaque and half-clear parts, ink up to its edges and
    a wholly clear band across the middle rows. */
juce::Image testPicture (int w, int h)
{
    juce::Image picture (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
    {
        if (std::abs (y - h / 2) < h / 8)
            continue;
        for (int x = 0; x < w; ++x)
        {
            const auto alpha = (juce::uint8) (x < w / 2 ? 255 : 96 + (x * 7 + y * 3) % 160);
            picture.setPixelAt (
                x, y,
                juce::Colour ((juce::uint8) (x * 255 / w), (juce::uint8) (y * 255 / h), (juce::uint8) 140, alpha));
        }
    }
    return picture;
}

/** A premultiplied picture of random colours and alphas from `seed`, wholly clear along every
    `clearEvery`-th column (or, with `clearRows`, row) from the first. */
juce::Image noisePicture (int w, int h, int seed, int clearEvery, bool clearRows = false)
{
    juce::Random random (seed);
    juce::Image noise (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            noise.setPixelAt (
                x, y,
                juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                              (juce::uint8) random.nextInt (256),
                              (juce::uint8) ((clearRows ? y : x) % clearEvery == 0 ? 0 : random.nextInt (256))));
    return noise;
}

/** The frame's pixels after `draw` at the widest lanes, and an expectation that every narrower
    width paints them to the bit; `what` names the case. */
juce::Image paintedTheSameAtEveryWidth (const std::string& what, const std::function<void (FaceFrame&)>& draw)
{
    const auto widest = FaceFrame::useLanes (PixelLanes::sixteen);
    const auto paint = [&] (PixelLanes lanes)
    {
        FaceFrame::useLanes (lanes);
        FaceFrame frame;
        EXPECT_TRUE (frame.prepare ({ 0, 0, side, side }, 1.0f));
        draw (frame);
        FaceFrame::useLanes (PixelLanes::sixteen);
        return frame.image().createCopy();
    };
    const auto wide = paint (widest);
    for (const auto lanes : face::test::allLanes)
        if (lanes < widest)
        {
            const auto difference = face::test::compareImages (paint (lanes), wide, 0);
            EXPECT_TRUE (difference.within()) << what << face::test::lanesNamed (lanes) << ": " << difference;
        }
    return wide;
}

struct TurnCase
{
    const char* what;
    juce::AffineTransform transform;
    float opacity;
};

juce::AffineTransform turnedAbout (float angle, float scale, float x, float y)
{
    return juce::AffineTransform::translation (-20.0f, -30.0f).rotated (angle).scaled (scale).translated (x, y);
}

const TurnCase turnCases[] = {
    { "turned a little", turnedAbout (0.07f, 1.0f, 80.3f, 80.6f), 1.0f },
    { "turned a third of a quarter, shrunk", turnedAbout (0.5f, 0.62f, 70.0f, 75.2f), 1.0f },
    { "turned past a quarter, enlarged", turnedAbout (1.7f, 1.8f, 90.0f, 60.0f), 1.0f },
    { "turned back, half opacity", turnedAbout (-2.6f, 1.35f, 85.5f, 82.25f), 0.5f },
    { "turned a quarter", turnedAbout (juce::MathConstants<float>::halfPi, 1.0f, 80.0f, 80.0f), 1.0f },
    { "slanted and stretched", juce::AffineTransform (1.2f, 0.15f, 50.4f, 0.0f, 1.45f, 40.7f), 1.0f },
    { "partly off the frame", turnedAbout (0.9f, 2.2f, 5.0f, 150.0f), 0.8f },
    // Shrunk, the part-covered pixels round the outline reach more than a picture pixel out.
    { "turned and shrunk to under half", turnedAbout (2.1f, 0.45f, 60.0f, 90.0f), 1.0f },
    { "slanted and shrunk to a third", juce::AffineTransform (0.3f, 0.05f, 40.2f, 0.0f, 0.35f, 20.6f), 1.0f },
};
} // namespace

TEST (FaceFrame, TurnedAndSlantedPicturesComeOutAsTheRendererDrawsThem)
{
    const auto picture = testPicture (40, 60);
    for (const auto& turn : turnCases)
    {
        FaceFrame frame;
        ASSERT_TRUE (frame.prepare ({ 0, 0, side, side }, 1.0f));
        frame.fill (juce::Colour (30, 60, 90));
        frame.composite (picture, turn.transform, turn.opacity);

        juce::Image reference (juce::Image::RGB, side, side, false);
        {
            juce::Graphics g (reference);
            g.fillAll (juce::Colour (30, 60, 90));
            g.setOpacity (turn.opacity);
            g.drawImageTransformed (picture, turn.transform);
        }

        const auto near = face::test::compareImages (frame.image(), reference, 3);
        const auto everywhere = face::test::compareImages (frame.image(), reference, 12);
        // Only the outline's pixels may differ by more than a few steps: the renderer works its
        // coverage out from the outline's area, the frame from how far each pixel's middle lies
        // inside it.
        EXPECT_LE (near.pixelsOver, 2 * (40 + 60) * 3) << turn.what << ": " << near;
        EXPECT_TRUE (everywhere.within()) << turn.what << ": " << everywhere;
    }
}

// Discs and rings are filled through the renderer's own edge tables: they come out as juce::Graphics
// draws them, but for a step of rounding.
TEST (FaceFrame, DiscsAndRingsComeOutAsTheRendererDrawsThem)
{
    const auto background = juce::Colour (30, 60, 90);
    const auto colour = juce::Colour (255, 230, 160).withAlpha (0.9f);
    for (const float radius : { 0.3f, 1.0f, 2.5f, 9.0f })
        for (const float offset : { 0.0f, 0.25f, 0.8f })
            for (const bool ring : { false, true })
            {
                const auto area = juce::Rectangle<float> (2.0f * radius, 2.0f * radius)
                                      .withCentre ({ 20.0f + offset, 20.0f + offset * 0.7f });
                FaceFrame frame;
                ASSERT_TRUE (frame.prepare ({ 0, 0, 40, 40 }, 1.0f));
                frame.fill (background);
                juce::Image reference (juce::Image::RGB, 40, 40, false);
                juce::Graphics g (reference);
                g.fillAll (background);
                g.setColour (colour);
                if (ring)
                {
                    frame.drawCircle (area, 0.8f, colour);
                    g.drawEllipse (area, 0.8f);
                }
                else
                {
                    frame.fillEllipse (area, colour);
                    g.fillEllipse (area);
                }
                const auto difference = face::test::compareImages (frame.image(), reference, 1);
                EXPECT_TRUE (difference.within())
                    << (ring ? "ring" : "disc") << " of radius " << radius << " at " << offset << ": " << difference;
            }
}

// A picture placed at whole pixels is blended with the renderer's own arithmetic: clear, opaque and
// part-clear runs of every length and place along a row come out exactly as juce::Graphics draws
// them at full opacity, and within a step at part opacity (the renderer's image fill scales by a
// factor one step higher than its other fills).
TEST (FaceFrame, PicturesAtWholePixelsComeOutAsTheRendererDrawsThem)
{
    juce::Random random (23);
    juce::Image picture (juce::Image::ARGB, 37, 23, true);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            // Runs of clear, opaque and part-clear pixels of varying length.
            const int kind = ((x / (1 + y % 7)) + y) % 3;
            const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                              (juce::uint8) random.nextInt (256), alpha));
        }
    for (const float opacity : { 1.0f, 0.6f, 0.1f })
    {
        FaceFrame frame;
        ASSERT_TRUE (frame.prepare ({ 0, 0, 48, 32 }, 1.0f));
        frame.fill (juce::Colour (200, 120, 40));
        frame.compositeAtScreenPixels (picture, { 5, 3 }, opacity);

        juce::Image reference (juce::Image::RGB, 48, 32, false);
        {
            juce::Graphics g (reference);
            g.fillAll (juce::Colour (200, 120, 40));
            g.setOpacity (opacity);
            g.drawImageAt (picture, 5, 3);
        }
        const auto difference = face::test::compareImages (frame.image(), reference, opacity < 1.0f ? 1 : 0);
        EXPECT_TRUE (difference.within()) << "opacity " << opacity << ": " << difference;
    }
}

// Blended over pixels that differ from one to the next, in runs of every length from 1 to 40 (the
// blend takes several pixels at a time and the rest one by one).
TEST (FaceFrame, RunsOfEveryLengthBlendOverVariedPixelsAsTheRendererDoes)
{
    juce::Random random (5);
    juce::Image under (juce::Image::RGB, 48, 40, false);
    for (int y = 0; y < under.getHeight(); ++y)
        for (int x = 0; x < under.getWidth(); ++x)
            under.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                            (juce::uint8) random.nextInt (256)));
    for (int width = 1; width <= 40; ++width)
    {
        juce::Image picture (juce::Image::ARGB, width, 3, true);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < width; ++x)
            {
                const int kind = random.nextInt (4);
                const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
                picture.setPixelAt (x, y,
                                    juce::Colour ((juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256), alpha));
            }
        for (const float opacity : { 1.0f, 0.45f })
        {
            FaceFrame frame;
            ASSERT_TRUE (frame.prepare ({ 0, 0, 48, 40 }, 1.0f));
            frame.compositeAtScreenPixels (under, { 0, 0 }, 1.0f);
            frame.compositeAtScreenPixels (picture, { 3, width % 30 }, opacity);

            juce::Image reference (juce::Image::RGB, 48, 40, false);
            {
                juce::Graphics g (reference);
                g.drawImageAt (under, 0, 0);
                g.setOpacity (opacity);
                g.drawImageAt (picture, 3, width % 30);
            }
            const auto difference = face::test::compareImages (frame.image(), reference, opacity < 1.0f ? 1 : 0);
            EXPECT_TRUE (difference.within()) << "width " << width << ", opacity " << opacity << ": " << difference;
        }
    }
}

// A picture with alpha that is only scaled and moved is resampled and blended by the frame in one
// pass: against the renderer drawing the same picture through the same transform, enlarged a little
// as the smoke's puffs are, enlarged and shrunk further, flipped, partly off the frame, at full and
// part opacity, and wide enough that rows take both the wide loop and the pixels left over from it.
TEST (FaceFrame, ScaledAndMovedPicturesComeOutAsTheRendererDrawsThem)
{
    const auto noise = noisePicture (57, 31, 7, 9);
    const juce::Image pictures[] = { testPicture (40, 60), noise };

    struct ScaleCase
    {
        const char* what;
        float sx, sy, x, y, opacity;
    };
    const ScaleCase cases[] = {
        { "at its size, moved by a fraction", 1.0f, 1.0f, 20.37f, 30.61f, 1.0f },
        { "grown as a puff grows", 1.17f, 1.17f, 33.8f, 12.15f, 0.7f },
        { "grown by a third, faint", 1.35f, 1.35f, 10.02f, 40.5f, 0.12f },
        { "stretched", 2.6f, 1.9f, 3.3f, 7.7f, 1.0f },
        { "shrunk", 0.55f, 0.62f, 60.4f, 70.9f, 0.9f },
        { "flipped", -1.2f, 1.1f, 120.6f, 20.2f, 1.0f },
        { "upside down", 1.1f, -1.3f, 30.5f, 130.45f, 0.5f },
        { "partly off the frame", 1.3f, 1.25f, -20.6f, 130.3f, 1.0f },
    };
    for (const auto& picture : pictures)
        for (const auto& c : cases)
        {
            const auto transform = juce::AffineTransform::scale (c.sx, c.sy).translated (c.x, c.y);
            FaceFrame frame;
            ASSERT_TRUE (frame.prepare ({ 0, 0, side, side }, 1.0f));
            frame.fill (juce::Colour (30, 60, 90));
            frame.composite (picture, transform, c.opacity);

            juce::Image reference (juce::Image::RGB, side, side, false);
            {
                juce::Graphics g (reference);
                g.fillAll (juce::Colour (30, 60, 90));
                g.setOpacity (c.opacity);
                g.drawImageTransformed (picture, transform);
            }

            // The frame mixes the texels in the other order than the renderer, each pass rounded, and works
            // the outline's cover out its own way: every pixel, edges included, comes within two steps.
            const auto difference = face::test::compareImages (frame.image(), reference, 2);
            EXPECT_TRUE (difference.within()) << c.what << ": " << difference;
        }
}

// A picture seen through the alpha of a mask at whole pixels and inside a box, as the pupils are
// seen through their eyes: the renderer clips its drawing to the box and then to the mask's alpha.
TEST (FaceFrame, PicturesSeenThroughAMaskComeOutAsTheRendererClipsThem)
{
    juce::Random random (11);
    juce::Image mask (juce::Image::ARGB, 70, 64, true);
    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
        {
            // A soft-edged blob, clear round it, with a grain of part-clear pixels inside.
            const float d = std::hypot ((float) x - 34.5f, ((float) y - 30.0f) * 1.2f) / 30.0f;
            const int alpha = d >= 1.0f ? 0 : d < 0.8f ? 255 - random.nextInt (40) : (int) ((1.0f - d) * 1275.0f);
            mask.setPixelAt (x, y,
                             juce::Colour ((juce::uint8) 200, (juce::uint8) 190, (juce::uint8) 180,
                                           (juce::uint8) juce::jlimit (0, 255, alpha)));
        }
    const auto picture = testPicture (40, 60);
    const juce::Point<int> maskCorner (30, 25);

    struct MaskCase
    {
        const char* what;
        juce::Rectangle<float> area;
        juce::Rectangle<int> box;
    };
    const MaskCase cases[] = {
        { "inside the mask, moved by a fraction", { 45.3f, 31.7f, 30.0f, 31.0f }, { 28, 20, 80, 80 } },
        { "grown, over the mask's edge", { 20.6f, 10.2f, 60.0f, 74.5f }, { 28, 20, 80, 80 } },
        { "shrunk", { 52.45f, 50.9f, 13.0f, 17.0f }, { 28, 20, 80, 80 } },
        { "cut by a box smaller than the mask", { 35.1f, 30.3f, 48.0f, 50.0f }, { 45, 40, 30, 28 } },
        { "partly off the frame", { -10.5f, 120.25f, 60.0f, 80.0f }, { 0, 100, 100, 60 } },
    };
    for (const auto& c : cases)
    {
        FaceFrame frame;
        ASSERT_TRUE (frame.prepare ({ 0, 0, side, side }, 1.0f));
        frame.fill (juce::Colour (30, 60, 90));
        EXPECT_TRUE (frame.drawImageMasked (picture, c.area, c.box, mask, maskCorner)) << c.what;

        juce::Image reference (juce::Image::RGB, side, side, false);
        {
            juce::Graphics g (reference);
            g.fillAll (juce::Colour (30, 60, 90));
            g.reduceClipRegion (c.box);
            g.reduceClipRegion (mask, juce::AffineTransform::translation ((float) maskCorner.x, (float) maskCorner.y));
            g.drawImage (picture, c.area, juce::RectanglePlacement::stretchToFit);
        }
        // The frame samples the picture as the renderer does but for a step of rounding here and there.
        const auto difference = face::test::compareImages (frame.image(), reference, 2);
        EXPECT_TRUE (difference.within()) << c.what << ": " << difference;
    }

    // A mask without alpha, or a box that does not lie on whole screen pixels, is left to the
    // renderer: nothing is drawn.
    FaceFrame frame;
    ASSERT_TRUE (frame.prepare ({ 0, 0, side, side }, 1.5f));
    frame.fill (juce::Colour (30, 60, 90));
    const juce::Image opaqueMask (juce::Image::RGB, 70, 64, true);
    EXPECT_FALSE (frame.drawImageMasked (picture, { 20.0f, 20.0f, 40.0f, 60.0f }, { 10, 10, 81, 81 }, mask, {}));
    EXPECT_FALSE (frame.drawImageMasked (picture, { 20.0f, 20.0f, 40.0f, 60.0f }, { 10, 10, 80, 80 }, opaqueMask, {}));
    const juce::Image::BitmapData untouched (frame.image(), juce::Image::BitmapData::readOnly);
    EXPECT_EQ (juce::Colour (30, 60, 90), untouched.getPixelColour (40, 40));
}

// A picture whose rows stay level while its columns lean (as the flames lean) is resampled a row at
// a time and blended in the same pass: leaning either way, stretched and shrunk, partly off the frame,
// at full and part opacity, over a frame of varied pixels, it comes out the same to the bit four,
// eight and sixteen pixels at a time, and as the renderer draws it but for the outline's pixels.
TEST (FaceFrame, LeaningPicturesComeOutTheSameAtEveryWidthAndAsTheRendererDrawsThem)
{
    const auto noise = noisePicture (83, 47, 11, 7);
    const juce::Image pictures[] = { testPicture (40, 60), noise };
    const TurnCase cases[] = {
        { "leaning right, stretched up", juce::AffineTransform (0.9f, 0.086f, 30.6f, 0.0f, 1.096f, 20.04f), 1.0f },
        { "leaning left, faint", juce::AffineTransform (1.0f, -0.19f, 50.25f, 0.0f, 1.04f, 10.5f), 0.4f },
        { "leaning far, enlarged", juce::AffineTransform (1.45f, 0.7f, 5.3f, 0.0f, 1.6f, 3.2f), 1.0f },
        { "leaning a hair, shrunk", juce::AffineTransform (0.55f, 0.0004f, 70.7f, 0.0f, 0.6f, 80.1f), 0.9f },
        { "partly off the frame", juce::AffineTransform (1.2f, -0.3f, -25.4f, 0.0f, 1.3f, 120.8f), 1.0f },
        { "leaning, shrunk to under half", juce::AffineTransform (0.4f, 0.12f, 20.3f, 0.0f, 0.45f, 30.2f), 1.0f },
        { "leaning, shrunk to a fifth", juce::AffineTransform (0.22f, -0.05f, 90.1f, 0.0f, 0.25f, 60.6f), 0.7f },
    };
    for (const auto& picture : pictures)
        for (const auto& c : cases)
        {
            juce::Image under (juce::Image::RGB, side, side, false);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    under.setPixelAt (x, y,
                                      juce::Colour ((juce::uint8) (x * 3), (juce::uint8) (y * 5), (juce::uint8) 90));
            const auto wide = paintedTheSameAtEveryWidth (c.what,
                                                          [&] (FaceFrame& frame)
                                                          {
                                                              frame.copyBase (under, {}, false);
                                                              frame.composite (picture, c.transform, c.opacity);
                                                          });

            auto reference = under.createCopy();
            {
                juce::Graphics g (reference);
                g.setOpacity (c.opacity);
                g.drawImageTransformed (picture, c.transform);
            }
            const auto near = face::test::compareImages (wide, reference, 3);
            const auto everywhere = face::test::compareImages (wide, reference, 12);
            EXPECT_LE (near.pixelsOver, 2 * (picture.getWidth() + picture.getHeight()) * 3) << c.what << ": " << near;
            EXPECT_TRUE (everywhere.within()) << c.what << ": " << everywhere;
        }
}

// A turned picture is resampled sixteen pixels at a time where they read from two rows of texels
// and two at a time elsewhere: a little turned as the flaps and the cable are, stretched and shrunk,
// across the picture's edges and partly off the frame, and at the cases above, it comes out the
// same to the bit four, eight and sixteen pixels at a time.
TEST (FaceFrame, TurnedPicturesComeOutTheSameAtEveryWidth)
{
    const auto noise = noisePicture (97, 41, 5, 9, true);
    std::vector<TurnCase> cases (std::begin (turnCases), std::end (turnCases));
    const TurnCase littleTurns[] = {
        { "turned a hair", turnedAbout (0.004f, 1.0f, 70.3f, 70.6f), 1.0f },
        { "turned a little back, shrunk", turnedAbout (-0.05f, 0.56f, 60.0f, 70.2f), 1.0f },
        { "turned a little, enlarged", turnedAbout (0.03f, 1.9f, 75.5f, 80.25f), 0.6f },
        { "turned and stretched along",
          juce::AffineTransform::rotation (0.02f).scaled (1.3f, 0.7f).translated (9.7f, 30.4f), 1.0f },
        { "turned a little, off the left and top", turnedAbout (0.06f, 1.2f, 4.0f, 6.0f), 1.0f },
        { "turned a little, off the right and bottom", turnedAbout (-0.08f, 1.1f, 150.0f, 150.0f), 0.9f },
    };
    cases.insert (cases.end(), std::begin (littleTurns), std::end (littleTurns));

    for (const auto& picture : { testPicture (40, 60), noise })
        for (const auto& c : cases)
            paintedTheSameAtEveryWidth (c.what,
                                        [&] (FaceFrame& frame)
                                        {
                                            frame.fill (juce::Colour (30, 60, 90));
                                            frame.composite (picture, c.transform, c.opacity);
                                        });
}
