#include "face/FaceFrame.h"
#include "tests/face/AllLanes.h"
#include "tests/face/ImageComparison.h"

#include <gtest/gtest.h>

#include <vector>

// Layers at screen pixels blended in one pass against the same layers blended one call after the
// other: the same pixels to the bit and the same tiles counted as drawn, on the first paint (every
// picture blended whole) and on the next (pictures with alpha only over their ink), at every width
// of the pixel loops.
namespace
{
const juce::Rectangle<int> screen{ 10, 20, 96, 64 };

/** A premultiplied picture whose ink is an oval in its middle, with opaque, part-clear and clear
    runs in it, and clear all round it. */
juce::Image inkedPicture (int w, int h, int seed)
{
    juce::Random random (seed);
    juce::Image picture (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float dx = ((float) x + 0.5f) / (float) w - 0.5f, dy = ((float) y + 0.5f) / (float) h - 0.5f;
            if (dx * dx + dy * dy > 0.16f)
                continue;
            const int kind = (x / (1 + (y + seed) % 5) + y) % 4;
            const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                              (juce::uint8) random.nextInt (256), alpha));
        }
    return picture;
}

juce::Image plainPicture (juce::Image::PixelFormat format, int w, int h, int seed)
{
    juce::Random random (seed);
    juce::Image picture (format, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                              (juce::uint8) random.nextInt (256)));
    return picture;
}

struct Pictures
{
    juce::Image a = inkedPicture (61, 41, 1), b = inkedPicture (53, 37, 2), c = inkedPicture (70, 45, 3);
    juce::Image opaque = plainPicture (juce::Image::RGB, 29, 19, 4);
    /** What the layers are blended over, and what the tiles drawn into are copied back from. */
    juce::Image under = plainPicture (juce::Image::RGB, screen.getWidth(), screen.getHeight(), 5);
    juce::Image page = plainPicture (juce::Image::RGB, screen.getWidth(), screen.getHeight(), 6);
};

struct Layer
{
    const juce::Image Pictures::*picture;
    int x, y;
    float opacity;
};

struct LayersCase
{
    const char* what;
    std::vector<Layer> layers;
};

const LayersCase layersCases[] = {
    { "three sharing their place",
      { { &Pictures::a, 20, 30, 0.3f }, { &Pictures::b, 20, 30, 0.55f }, { &Pictures::c, 20, 30, 0.8f } } },
    { "three overlapping in part",
      { { &Pictures::a, 14, 22, 0.45f }, { &Pictures::b, 33, 31, 0.7f }, { &Pictures::c, 27, 25, 0.2f } } },
    { "at opacities 0 and 1",
      { { &Pictures::a, 20, 30, 0.0f }, { &Pictures::b, 24, 28, 1.0f }, { &Pictures::c, 20, 30, 1.0f } } },
    { "one too faint to show",
      { { &Pictures::a, 20, 30, 0.6f }, { &Pictures::b, 20, 30, 0.001f }, { &Pictures::c, 22, 31, 0.5f } } },
    { "ink apart", { { &Pictures::a, 8, 18, 0.9f }, { &Pictures::b, 60, 45, 0.65f } } },
    { "partly off the frame",
      { { &Pictures::a, -20, 5, 0.75f }, { &Pictures::c, 70, 60, 0.5f }, { &Pictures::b, 30, 50, 1.0f } } },
    { "one wholly off the frame",
      { { &Pictures::a, 20, 30, 0.5f }, { &Pictures::b, 300, 30, 0.5f }, { &Pictures::c, 20, 30, 0.5f } } },
    { "an opaque picture between",
      { { &Pictures::a, 20, 30, 0.7f }, { &Pictures::opaque, 35, 40, 0.6f }, { &Pictures::b, 25, 33, 1.0f } } },
    { "an opaque picture at full opacity over the others",
      { { &Pictures::a, 20, 30, 0.7f },
        { &Pictures::b, 22, 31, 0.4f },
        { &Pictures::opaque, 30, 38, 1.0f },
        { &Pictures::c, 18, 29, 0.35f } } },
    { "the same picture twice", { { &Pictures::a, 20, 30, 0.5f }, { &Pictures::a, 23, 29, 0.5f } } },
    { "one alone", { { &Pictures::c, 19, 27, 0.85f } } },
    { "more than are taken at once",
      { { &Pictures::a, 20, 30, 0.3f },
        { &Pictures::b, 21, 31, 0.4f },
        { &Pictures::c, 19, 28, 0.5f },
        { &Pictures::opaque, 40, 44, 0.9f },
        { &Pictures::b, 30, 36, 0.6f },
        { &Pictures::a, 24, 26, 1.0f } } },
};

/** The frame after two paints of `layers` over the page, one call for all (`together`) or a call
    each; after each paint the tiles counted as drawn get the page copied back, as the next paint
    does, so that the frames show where they were counted. */
std::vector<juce::Image> paintTwice (const Pictures& pictures, const std::vector<Layer>& layers, bool together)
{
    FaceFrame frame;
    EXPECT_TRUE (frame.prepare (screen, 1.0f));
    std::vector<juce::Image> shown;
    for (int paint = 0; paint < 2; ++paint)
    {
        frame.copyBase (pictures.under, screen.getPosition(), false);
        frame.beginPaint();
        std::vector<FaceFrame::ScreenLayer> screenLayers;
        for (const auto& layer : layers)
        {
            const auto corner = screen.getPosition() + juce::Point<int> (layer.x, layer.y);
            if (together)
                screenLayers.push_back ({ &(pictures.*layer.picture), corner, layer.opacity });
            else
                frame.compositeAtScreenPixels (pictures.*layer.picture, corner, layer.opacity);
        }
        if (together)
            frame.compositeAtScreenPixels (screenLayers.data(), screenLayers.size());
        shown.push_back (frame.image().createCopy());
        frame.beginPaint();
        frame.copyBase (pictures.page, screen.getPosition(), true);
        shown.push_back (frame.image().createCopy());
    }
    return shown;
}

const char* const shownNames[] = { "first paint", "first paint's tiles", "next paint", "next paint's tiles" };
} // namespace

TEST (FaceFrame, LayersBlendedInOnePassComeOutAsWhenBlendedOneAfterAnother)
{
    const Pictures pictures;
    const auto widest = FaceFrame::useLanes (PixelLanes::sixteen);
    for (const auto& layersCase : layersCases)
    {
        std::vector<juce::Image> widestShown;
        for (const auto lanes : face::test::allLanes)
        {
            if (lanes > widest)
                continue;
            FaceFrame::useLanes (lanes);
            const auto apart = paintTwice (pictures, layersCase.layers, false);
            const auto together = paintTwice (pictures, layersCase.layers, true);
            if (widestShown.empty())
                widestShown = together;
            for (size_t i = 0; i < together.size(); ++i)
            {
                const auto difference = face::test::compareImages (together[i], apart[i], 0);
                EXPECT_TRUE (difference.within())
                    << layersCase.what << ", " << shownNames[i] << face::test::lanesNamed (lanes) << ": " << difference;
                const auto fromWidest = face::test::compareImages (together[i], widestShown[i], 0);
                EXPECT_TRUE (fromWidest.within())
                    << layersCase.what << ", " << shownNames[i] << face::test::lanesNamed (lanes)
                    << " against the widest: " << fromWidest;
            }
            // The layers did show.
            EXPECT_GT (face::test::compareImages (together[0], pictures.under, 0).largest, 0) << layersCase.what;
        }
    }
    FaceFrame::useLanes (PixelLanes::sixteen);
}
