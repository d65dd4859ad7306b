/*
 * Drives a HeatLight by hand and checks two things apart: how its shown value follows the
 * processor's heat, and what it paints for a given shown value. The easing tests store a heat,
 * call timerCallback themselves and read back the value and the number of repaints. The painting
 * tests skip the easing, write shown directly and read the pixels of an image that the lamp
 * painted into. The fixture's lamp is 48 x 48, and the points, radii and pixel counts below all
 * rest on that size.
 */
#include "face/HeatLight.h"
#include "engine/CharrelProcessor.h"
#include "rk/ArtBundle.h"
#include "rk/ArtStore.h"

#include "rk/ArtTestSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** The lamp with the value it shows opened to the tests. */
struct LampProbe : HeatLight
{
    using HeatLight::HeatLight;
    using HeatLight::shown;
};

/** Stands in for the lamp's cached image: counts the repaints that reach it. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Returning true lets the repaint travel on past the component as usual, so the counter
    // observes the requests without swallowing them.
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}
    int repaints = 0;
};

struct HeatLightTest : ::testing::Test
{
    HeatLightTest()
    {
        lamp.setSize (48, 48);
        lamp.setCachedComponentImage (counter);
    }
    // Clearing the cached image deletes the counter while the lamp is still whole. The counter
    // pointer dangles from here on.
    ~HeatLightTest() override { lamp.setCachedComponentImage (nullptr); }

    // Declared before the lamp, which is built on it, so that it is constructed first and
    // destroyed last.
    CharrelProcessor processor;
    LampProbe lamp{ processor };
    RepaintCounter* counter = new RepaintCounter; // owned by the lamp
};

// Calls paint directly, so neither the cached image nor the visible flag plays a part. The image
// starts fully transparent, and a pixel the lamp leaves alone therefore reads alpha 0.
juce::Image paintLamp (HeatLight& lamp)
{
    juce::Image image (juce::Image::ARGB, lamp.getWidth(), lamp.getHeight(), true);
    juce::Graphics g (image);
    lamp.paint (g);
    return image;
}

/** A "light" strip of `frames` frames of 4 x 4 pixels, frame k in the colour of `colours[k]`. */
juce::MemoryBlock stripOf (const std::vector<juce::Colour>& colours)
{
    juce::Image strip (juce::Image::ARGB, 4 * (int) colours.size(), 4, true);
    for (size_t k = 0; k < colours.size(); ++k)
        strip.clear ({ 4 * (int) k, 0, 4, 4 }, colours[k]);
    return rk::test::makePng (strip);
}

// Red rises and blue falls by 20 a frame, so neighbouring frames are far apart: frame 3 is (70, 0,
// 140) and frame 4 is (90, 0, 120). Beyond k = 10 the blue would wrap round. The colours are
// opaque, which lets the strip test compare them exactly.
juce::Colour frameColour (int k) { return juce::Colour ((juce::uint8) (20 * k + 10), 0, (juce::uint8) (200 - 20 * k)); }
} // namespace

TEST_F (HeatLightTest, EasesAThirdOfTheWayAndStopsWithinAThousandth)
{
    lamp.setVisible (true);
    counter->repaints = 0; // the one that showing the lamp asks for
    processor.heat.store (0.5f);

    // shown_n = 0.5 (1 - 0.65^n) until |0.5 - shown| <= 0.001, after 15 steps.
    const float first[] = { 0.175f, 0.28875f, 0.3626875f };
    for (int n = 1; n <= 20; ++n)
    {
        lamp.timerCallback();
        // After 14 steps the gap is 0.5 x 0.65^14 = 0.0012, still above the threshold; after 15 it
        // is 0.0008. Steps 16 to 20 must then change neither the value nor the repaint count.
        const int changes = juce::jmin (n, 15);
        EXPECT_NEAR (lamp.shown, 0.5 * (1.0 - std::pow (0.65, changes)), 1.0e-6) << "step " << n;
        if (n <= 3)
        {
            EXPECT_NEAR (lamp.shown, first[n - 1], 1.0e-6);
        }
        EXPECT_EQ (counter->repaints, changes) << "step " << n;
    }
    EXPECT_LT (std::abs (0.5f - lamp.shown), 0.001f);
    EXPECT_NE (lamp.shown, 0.5f) << "not snapped to the heat";
}

TEST_F (HeatLightTest, ASmallDifferenceOrAHiddenLampChangesNothing)
{
    lamp.setVisible (true);
    counter->repaints = 0;
    processor.heat.store (0.0005f);
    lamp.timerCallback();
    EXPECT_EQ (lamp.shown, 0.0f);
    EXPECT_EQ (counter->repaints, 0);

    lamp.setVisible (false);
    // The count restarts after the change of visibility, so only the ticks of the hidden lamp can
    // raise it. The shown value is still 0 from the first half, and a heat of 1 would move it at
    // the first step if the lamp were easing.
    counter->repaints = 0;
    processor.heat.store (1.0f);
    for (int n = 0; n < 10; ++n)
        lamp.timerCallback();
    EXPECT_EQ (lamp.shown, 0.0f);
    EXPECT_EQ (counter->repaints, 0);
}

TEST_F (HeatLightTest, ANonFiniteHeatReadsAsColdAndDoesNotStick)
{
    lamp.setVisible (true);
    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() })
    {
        // Forty steps are far more than the easing needs, so every bad value meets a lamp that has
        // cooled to within a thousandth of 0, whatever the round before left.
        processor.heat.store (0.0f);
        for (int n = 0; n < 40; ++n)
            lamp.timerCallback();
        processor.heat.store (bad);
        lamp.timerCallback();
        EXPECT_TRUE (std::isfinite (lamp.shown)) << bad;

        // An infinity or NaN taken into the shown value would spoil every later step, since easing
        // builds on the previous value. Reaching 0.5 again proves that none was kept.
        processor.heat.store (0.5f);
        for (int n = 0; n < 40; ++n)
            lamp.timerCallback();
        EXPECT_NEAR (lamp.shown, 0.5f, 0.001f) << "after " << bad;
    }
}

// The frame drawn is round((frames - 1) * shown) of the manifest's frame count, at least 2.
TEST_F (HeatLightTest, ChoosesTheFrameOfTheStrip)
{
    struct Case
    {
        int stripFrames;
        const char* framesEntry;
        float shown;
        int frame;
    };
    // With 8 frames, 0.5 gives 7 x 0.5 = 3.5, rounded up to 4, and 0.43 gives 3.01, so 3. Without
    // a manifest entry the result must be the same as for 8. An entry of 1 counts as 2, so 0.6
    // rounds to frame 1.
    const Case cases[] = {
        { 8, "8", 0.5f, 4 },  { 8, "8", 1.0f, 7 }, { 8, "8", 0.0f, 0 }, { 8, nullptr, 0.5f, 4 },
        { 8, "8", 0.43f, 3 }, { 2, "1", 1.0f, 1 }, { 2, "1", 0.0f, 0 }, { 2, "1", 0.6f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stripFrames) + " frames, manifest " + (c.framesEntry ? c.framesEntry : "none")
                      + ", shown " + juce::String (c.shown));
        std::vector<juce::Colour> colours;
        for (int k = 0; k < c.stripFrames; ++k)
            colours.push_back (frameColour (k));

        rk::test::ArtTestSet set;
        set.add ("common_json", rk::test::commonJson());
        if (c.framesEntry != nullptr)
            set.add ("art_json", std::string (R"({ "frames": { "light": )") + c.framesEntry + " } }");
        set.add ("light_1x_png", stripOf (colours));
        rk::ArtStore store (set.source());
        const rk::ArtBundle bundle (store);

        // The bundle lives for one round of the loop but the lamp for the whole test, so the
        // pointer is taken back before the bundle goes.
        lamp.bundle = &bundle;
        lamp.shown = c.shown;
        const auto image = paintLamp (lamp);
        lamp.bundle = nullptr;

        // The whole inner area shows that one frame's colour.
        for (const auto& point : { juce::Point<int> (12, 12), juce::Point<int> (24, 24), juce::Point<int> (35, 35) })
            EXPECT_EQ (image.getPixelAt (point.x, point.y), frameColour (c.frame)) << point.toString();
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "drawn inside the 1-pixel margin";
    }
}

// Without art: a black disc at 35 % filling (1, 1, 46, 46), and inside it, inset by 0.18 x 46 =
// 8.28, a disc 29.44 across in (1, 0.45 + 0.25 (1 - shown), 0.2) at alpha 0.15 + 0.85 shown.
TEST_F (HeatLightTest, DrawsTheVectorDiscsWithoutArt)
{
    for (const float shown : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (shown);
        lamp.shown = shown;
        const auto image = paintLamp (lamp);

        const float innerAlpha = 0.15f + 0.85f * shown;
        const juce::Colour inner = juce::Colour::fromFloatRGBA (1.0f, 0.45f + 0.25f * (1.0f - shown), 0.2f, innerAlpha);
        const auto outer = juce::Colours::black.withAlpha (0.35f);
        // The inner colour over the outer disc, composed by hand (straight alpha).
        const float a = innerAlpha + 0.35f * (1.0f - innerAlpha);
        // The outer disc is black and adds only alpha, so each channel is the inner one times
        // innerAlpha / a. At shown = 0 that is a = 0.15 + 0.35 x 0.85 = 0.4475 and a red of about
        // 0.335.
        const auto over =
            juce::Colour::fromFloatRGBA (inner.getFloatRed() * innerAlpha / a, inner.getFloatGreen() * innerAlpha / a,
                                         inner.getFloatBlue() * innerAlpha / a, a);

        const juce::Point<float> centre (24.0f, 24.0f);
        const float outerRadius = 23.0f, innerRadius = 14.72f;
        // Pixels checked in the inner disc, the ring and the outside. The counts prove that no
        // zone was skipped; pixels within 1 of either edge are left out because they are only
        // partly covered.
        int checked[3] = {};
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const float d = centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f });
                const auto pixel = image.getPixelAt (x, y);
                const auto near = [&] (juce::Colour expected)
                {
                    // Allows for 8-bit rounding, which grows when a colour is read back from a
                    // pixel of low alpha.
                    const int tolerance = 4;
                    return std::abs (pixel.getAlpha() - expected.getAlpha()) <= tolerance
                           && (expected.getAlpha() == 0
                               || (std::abs (pixel.getRed() - expected.getRed()) <= tolerance
                                   && std::abs (pixel.getGreen() - expected.getGreen()) <= tolerance
                                   && std::abs (pixel.getBlue() - expected.getBlue()) <= tolerance));
                };
                if (d < innerRadius - 1.0f)
                {
                    EXPECT_TRUE (near (over)) << x << "," << y << ": " << pixel.toDisplayString (true);
                    ++checked[0];
                }
                else if (d > innerRadius + 1.0f && d < outerRadius - 1.0f)
                {
                    EXPECT_TRUE (near (outer)) << x << "," << y << ": " << pixel.toDisplayString (true);
                    ++checked[1];
                }
                else if (d > outerRadius + 1.0f)
                {
                    EXPECT_EQ (pixel.getAlpha(), 0) << x << "," << y;
                    ++checked[2];
                }
            }
        // About pi (13.72^2), pi (22^2 - 15.72^2) and 48^2 - pi 24^2 pixels.
        EXPECT_NEAR (checked[0], 591, 12);
        EXPECT_NEAR (checked[1], 744, 16);
        EXPECT_NEAR (checked[2], 494, 12);

        // The discs' areas from the alpha they leave, edges included: pi 23^2 and pi 14.72^2. A pixel's
        // share of a disc is read between the alpha of a pixel wholly outside it and one wholly inside.
        const double ringAlpha = image.getPixelAt (42, 24).getFloatAlpha();
        const double centreAlpha = image.getPixelAt (24, 24).getFloatAlpha();
        double outerArea = 0.0, innerArea = 0.0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const float d = centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f });
                const double alpha = image.getPixelAt (x, y).getFloatAlpha();
                // Within 20 a pixel counts as whole, because the inner disc raises the alpha there
                // and would push the ratio above 1.
                outerArea += d < 20.0f ? 1.0 : alpha / ringAlpha;
                // The limit of 18 takes in the whole inner edge but stops short of the outer one,
                // where the falling alpha would give negative shares.
                if (d < 18.0f)
                    innerArea += (alpha - ringAlpha) / (centreAlpha - ringAlpha);
            }
        EXPECT_NEAR (outerArea, 1661.9, 4.0);
        EXPECT_NEAR (innerArea, 680.7, 4.0);
    }
}
