#include "face/ScreenMask.h"
#include "face/DissolveMask.h"
#include "face/FaceFrame.h"
#include "tests/face/AllLanes.h"
#include "tests/face/FaceScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
using face::test::allLanes;
using face::test::lanesNamed;

/** Every byte of the picture random, the alpha of 4-byte pixels opaque. */
void fillWithNoise (const juce::Image& picture, juce::Random& random)
{
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        auto* line = pixels.getLinePointer (y);
        for (int x = 0; x < picture.getWidth(); ++x)
            for (int channel = 0; channel < pixels.pixelStride; ++channel)
                line[x * pixels.pixelStride + channel] = channel == 3 ? 255 : (juce::uint8) random.nextInt (256);
    }
}

/** A picture of `width` x `height` pixels of 4 bytes (a frame's) or of 3 (juce::Image::RGB). */
struct Picture
{
    FaceFrame frame;
    juce::Image image;

    Picture (int width, int height, int bytesPerPixel)
    {
        if (bytesPerPixel == 4 && frame.prepare ({ 0, 0, width, height }, 1.0f))
            image = frame.image();
        else
            image = juce::Image (juce::Image::RGB, width, height, false);
    }
};

struct MixCase
{
    int width, height, bytesPerPixel;
};

/** Each colour channel of `out` is round((under x (255 - m) + over x m) / 255) for m the mask enlarged
    to the pictures by ScreenMask::scale, pixel for pixel; the alpha of 4-byte pixels stays opaque. */
void expectMixed (const juce::Image& out, const juce::Image& under, const juce::Image& over,
                  const juce::Image& enlarged, const char* what)
{
    const juce::Image::BitmapData o (out, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (under, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (over, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData m (enlarged, juce::Image::BitmapData::readOnly);
    int wrong = 0;
    for (int y = 0; y < out.getHeight(); ++y)
        for (int x = 0; x < out.getWidth(); ++x)
        {
            const int weight = *m.getPixelPointer (x, y);
            const auto* po = o.getPixelPointer (x, y);
            const auto* pa = a.getPixelPointer (x, y);
            const auto* pb = b.getPixelPointer (x, y);
            for (int channel = 0; channel < 3; ++channel)
            {
                const int expected =
                    (int) std::floor ((pa[channel] * (255 - weight) + pb[channel] * weight) / 255.0 + 0.5);
                if (po[channel] != expected && wrong++ < 5)
                    ADD_FAILURE() << what << ": channel " << channel << " at (" << x << ", " << y << ") is "
                                  << (int) po[channel] << ", not " << expected << " (mask " << weight << ")";
            }
            if (o.pixelStride == 4 && po[3] != 255 && wrong++ < 5)
                ADD_FAILURE() << what << ": alpha " << (int) po[3] << " at (" << x << ", " << y << ")";
        }
    EXPECT_EQ (wrong, 0) << what;
}

/** Calls `check` with the dissolve's masks, the first tick's among them, then with a mask of
    random pixels, where most mask cells are soft; each with the mask's name and the mask enlarged
    to `width` x `height`. */
template <typename Check>
void forEachMask (const juce::Image& noise, juce::Random& random, const MixCase& c, Check&& check)
{
    juce::Image mask (juce::Image::SingleChannel, 140, 140, true);
    for (const float progress : { 0.0f, 0.3f, (1.0f / 60.0f) / 0.03f, 0.9f, 1.0f, -1.0f })
    {
        if (progress >= 0.0f)
            writeDissolveMask (noise, mask, progress);
        else
            fillWithNoise (mask, random);

        ScreenMask enlarged;
        enlarged.scale (mask, c.width, c.height);
        const auto what = juce::String (c.width) + " x " + juce::String (c.height) + ", "
                          + juce::String (c.bytesPerPixel) + " bytes a pixel, progress " + juce::String (progress);
        check (mask, enlarged.image(), what);
    }
}

/** Calls `check` with each of the `count` `cases` at every width of the mix's loops the processor
    takes, and two pictures of noise of the case's size, `under` and `over`; leaves the widest
    paths in use. */
template <typename Check>
void forEachWidthAndCase (const MixCase* cases, size_t count, juce::Random& random, Check&& check)
{
    for (const auto lanes : allLanes)
        for (size_t i = 0; i < count; ++i)
        {
            const auto& c = cases[i];
            if (ScreenMask::useLanes (lanes) != lanes)
                continue;
            Picture under (c.width, c.height, c.bytesPerPixel), over (c.width, c.height, c.bytesPerPixel);
            fillWithNoise (under.image, random);
            fillWithNoise (over.image, random);
            check (c, lanes, under.image, over.image);
        }
    ScreenMask::useLanes (PixelLanes::sixteen);
}
} // namespace

TEST (ScreenMask, MixIsEachPixelOfTheTwoPicturesBlendedByTheEnlargedMask)
{
    face::test::FaceUnderTest subject;
    const auto& noise = subject.editor->face.dissolveNoise;
    juce::Random random (17);

    // The face's sizes at scales 1 and 2, the mask's own size, smaller than it, odd and not square;
    // frames' pixels and the renderer's.
    const MixCase cases[] = { { 756, 756, 4 },   { 1512, 1512, 4 }, { 140, 140, 4 }, { 97, 97, 4 },
                              { 1021, 1021, 4 }, { 301, 211, 4 },   { 756, 756, 3 }, { 301, 211, 3 } };
    // The soft edge's sixteen- and eight-pixel paths where the processor has them, and the four-pixel one.
    forEachWidthAndCase (
        cases, std::size (cases), random,
        [&] (const MixCase& c, PixelLanes lanes, const juce::Image& under, const juce::Image& over)
        {
            Picture out (c.width, c.height, c.bytesPerPixel);
            ScreenMask mixer;
            forEachMask (noise, random, c,
                         [&] (const juce::Image& mask, const juce::Image& enlarged, const juce::String& what)
                         {
                             mixer.mix (mask, under, over, out.image);
                             ASSERT_EQ (out.image.getBounds(), under.getBounds());
                             expectMixed (out.image, under, over, enlarged, (what + lanesNamed (lanes)).toRawUTF8());
                         });
        });
}

TEST (ScreenMask, MixMakesItsPictureWhenTheOneGivenDoesNotFit)
{
    face::test::FaceUnderTest subject;
    juce::Random random (5);
    Picture under (200, 150, 4), over (200, 150, 4);
    fillWithNoise (under.image, random);
    fillWithNoise (over.image, random);
    juce::Image mask (juce::Image::SingleChannel, 140, 140, true);
    writeDissolveMask (subject.editor->face.dissolveNoise, mask, 0.5f);

    for (auto out : { juce::Image(), juce::Image (juce::Image::RGB, 10, 10, true) })
    {
        ScreenMask mixer, enlarged;
        mixer.mix (mask, under.image, over.image, out);
        ASSERT_EQ (out.getBounds(), under.image.getBounds());
        EXPECT_EQ (out.getFormat(), juce::Image::RGB);
        enlarged.scale (mask, 200, 150);
        expectMixed (out, under.image, over.image, enlarged.image(), "a picture made by the mix");
    }
}

namespace
{
/** mixUnder into a copy of `over`, or mixOver into a copy of `under`, checked against the mix over
    every case and mask (`cases`, the defaults when empty). */
void checkMixInPlace (bool intoOver, int seed, std::vector<MixCase> cases = {})
{
    face::test::FaceUnderTest subject;
    const auto& noise = subject.editor->face.dissolveNoise;
    juce::Random random (seed);

    if (cases.empty())
        cases = { { 756, 756, 4 }, { 1512, 1512, 4 }, { 97, 97, 4 }, { 301, 211, 4 }, { 301, 211, 3 } };
    forEachWidthAndCase (
        cases.data(), cases.size(), random,
        [&] (const MixCase& c, PixelLanes lanes, const juce::Image& under, const juce::Image& over)
        {
            Picture shown (c.width, c.height, c.bytesPerPixel);
            ScreenMask mixer;
            forEachMask (noise, random, c,
                         [&] (const juce::Image& mask, const juce::Image& enlarged, const juce::String& what)
                         {
                             // The picture mixed into is a copy of the one it starts as, written over.
                             {
                                 const juce::Image::BitmapData from (intoOver ? over : under,
                                                                     juce::Image::BitmapData::readOnly);
                                 const juce::Image::BitmapData to (shown.image, juce::Image::BitmapData::writeOnly);
                                 for (int y = 0; y < c.height; ++y)
                                     std::memcpy (to.getLinePointer (y), from.getLinePointer (y),
                                                  (size_t) (c.width * from.pixelStride));
                             }
                             if (intoOver)
                                 mixer.mixUnder (mask, under, shown.image);
                             else
                                 mixer.mixOver (mask, over, shown.image);
                             expectMixed (shown.image, under, over, enlarged, (what + lanesNamed (lanes)).toRawUTF8());
                         });
        });
}
} // namespace

TEST (ScreenMask, MixUnderGivesTheMixOverThePictureShownAndLeavesItWhereTheMaskShowsItWhole)
{
    checkMixInPlace (true, 23);
}

TEST (ScreenMask, MixOverGivesTheMixOverThePictureLeftAndLeavesItWhereTheMaskHidesTheOther)
{
    checkMixInPlace (false, 29);
}

TEST (ScreenMask, RunsCopiedPastTheCacheGiveTheSamePixels)
{
    // Every picture written counts as large: the copies go past the cache, their rows starting at
    // every offset from a cache line (odd widths), and their whole lines streamed between a head
    // and a tail copied as before.
    const auto before = ScreenMask::streamCopiesAbove (0);
    const std::vector<MixCase> cases{ { 756, 756, 4 }, { 1021, 1021, 4 }, { 301, 211, 4 }, { 97, 97, 4 } };
    checkMixInPlace (true, 31, cases);
    checkMixInPlace (false, 37, cases);
    ScreenMask::streamCopiesAbove (before);
}
