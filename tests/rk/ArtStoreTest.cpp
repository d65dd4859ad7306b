/*
 * Builds art stores from in-memory PNG and JSON resources and checks how images are indexed,
 * chosen by scale, decoded, drawn and purged. A store groups resources by base name into images
 * with one entry per scale, and an entry is decoded when it is first needed. The test pictures
 * differ in colour and size per scale, so a drawn pixel or a width tells which entry was used. The
 * bundle tests then check the lookup of well-known images on top of a store and the scale used for
 * drawing.
 */
#include "rk/ArtStore.h"
#include "rk/ArtBundle.h"

#include "ArtTestSet.h"

#include <gtest/gtest.h>

namespace
{
using rk::test::makePng;

// Each scale of "dot" is a different colour and size, so a decode tells which scale was used.
const juce::Colour colourOfScale[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

// The picture is stretched over the whole transparent target, so the centre pixel has the colour
// of the scale that was decoded. It stays transparent if nothing was drawn.
juce::Colour centreColourAfterDrawing (rk::ArtImage& image, float displayScale)
{
    juce::Image target (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (target);
    image.draw (g, { 0, 0, 8, 8 }, displayScale, juce::RectanglePlacement::stretchToFit);
    return target.getPixelAt (4, 4);
}

// Holds the resources a store reads from, so it has to outlive the store built from it. Scales
// must be 1 to 3, because they index the colour table.
struct ScaledImageSet
{
    explicit ScaledImageSet (std::initializer_list<int> scales)
    {
        for (auto scale : scales)
        {
            // Scale 2 gives an 8 by 4 picture named "dot2x_png", which has the same logical size
            // of 4 by 2 as the other scales.
            blocks.push_back (makePng (4 * scale, 2 * scale, colourOfScale[scale - 1]));
            set.add ("dot" + std::to_string (scale) + "x_png", blocks.back());
        }
    }

    std::vector<juce::MemoryBlock> blocks;
    rk::test::ArtTestSet set;
};
} // namespace

TEST (ArtStore, ChoosesTheResolutionForTheDisplayScale)
{
    ScaledImageSet all ({ 1, 2, 3 });
    rk::ArtStore store (all.set.source());
    auto* image = store.findImage ("dot");
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->maxScale, 3);

    // The display scale is rounded up to the next whole scale with a tolerance of 0.001, so 1.001
    // still uses 1 while 1.0011 needs 2. Results stay within 1 to 3, even for zero, negative or
    // very large input.
    for (const auto& [displayScale, wanted] : std::vector<std::pair<float, int>>{ { 0.0f, 1 },
                                                                                  { 1.0f, 1 },
                                                                                  { 1.001f, 1 },
                                                                                  { 1.0011f, 2 },
                                                                                  { 1.25f, 2 },
                                                                                  { 2.0f, 2 },
                                                                                  { 2.001f, 2 },
                                                                                  { 2.0011f, 3 },
                                                                                  { 2.5f, 3 },
                                                                                  { 10.0f, 3 },
                                                                                  { -5.0f, 1 } })
    {
        EXPECT_EQ (image->chooseScale (displayScale), wanted) << displayScale;
        EXPECT_EQ (image->imageForScale (displayScale).getWidth(), 4 * wanted) << displayScale;
    }
}

TEST (ArtStore, FallsBackToOtherResolutions)
{
    struct Case
    {
        std::initializer_list<int> scales;
        float displayScale;
        int used;
    };

    // A missing scale is replaced by the next larger one, so {1, 3} at 2 uses 3. If none is
    // larger, the largest available is used: {1, 2} at 3 uses 2.
    for (const auto& c : { Case{ { 1, 3 }, 2.0f, 3 }, Case{ { 1 }, 3.0f, 1 }, Case{ { 3 }, 1.0f, 3 },
                           Case{ { 1, 2 }, 3.0f, 2 }, Case{ { 2 }, 1.0f, 2 } })
    {
        ScaledImageSet resources (c.scales);
        rk::ArtStore store (resources.set.source());
        auto* image = store.findImage ("dot");
        ASSERT_NE (image, nullptr);
        EXPECT_EQ (image->chooseScale (c.displayScale), c.used);
        EXPECT_EQ (centreColourAfterDrawing (*image, c.displayScale), colourOfScale[c.used - 1]);
        // The logical size is the pixel size divided by the entry's scale: a lone 12 by 6 picture
        // at scale 3 still reports 4 by 2.
        EXPECT_EQ (image->logicalSize(), juce::Point<int> (4, 2));
    }
}

TEST (ArtStore, DecodesOnlyWhenDrawnAtTheNeededScale)
{
    ScaledImageSet all ({ 1, 2, 3 });
    rk::ArtStore store (all.set.source());
    auto* image = store.findImage ("dot");
    ASSERT_NE (image, nullptr);

    // Finding an image and reading its entries must not trigger a decode.
    for (const auto& entry : image->entries)
        EXPECT_FALSE (entry.image.isValid());

    // Entries are indexed by scale minus one, so drawing at 2 fills entries[1] and leaves its
    // neighbours empty.
    EXPECT_EQ (centreColourAfterDrawing (*image, 2.0f), colourOfScale[1]);
    EXPECT_FALSE (image->entries[0].image.isValid());
    EXPECT_TRUE (image->entries[1].image.isValid());
    EXPECT_FALSE (image->entries[2].image.isValid());

    // The kept picture is reused, not decoded again.
    const auto* pixels = image->entries[1].image.getPixelData();
    centreColourAfterDrawing (*image, 2.0f);
    EXPECT_EQ (image->entries[1].image.getPixelData(), pixels);

    // Purging returns the bytes released: 8 by 4 pixels at 4 bytes each, 128 in all. A second
    // purge finds nothing to release.
    EXPECT_EQ (store.purgeImages(), 8 * 4 * 4);
    EXPECT_FALSE (image->entries[1].image.isValid());
    EXPECT_EQ (store.purgeImages(), 0);

    // Two entries are decoded at once to show that the image adds them up: 32 bytes for scale 1
    // and 288 for scale 3, together 320.
    image->imageAt (1);
    image->imageAt (3);
    EXPECT_EQ (image->purge(), 4 * 2 * 4 + 12 * 6 * 4);
}

TEST (ArtStore, DamagedPngGivesANullImage)
{
    auto png = makePng (16, 16, juce::Colours::red);
    // A PNG signature takes 8 bytes and its header chunk 25, so the overwriting from byte 40
    // leaves both intact. The other resource below fails earlier, as it has no signature at all.
    auto damaged = png;
    // Keep the signature and header, break the image data.
    for (size_t i = 40; i < damaged.getSize(); ++i)
        damaged[i] = static_cast<char> (0x5a);

    const std::string notPng = "definitely not a picture";
    rk::test::ArtTestSet set;
    set.add ("broken_png", damaged);
    set.add ("text_png", notPng);
    rk::ArtStore store (set.source());

    for (const auto* name : { "broken", "text" })
    {
        auto* image = store.findImage (name);
        // The store does not decode while indexing, so a damaged resource is still found by name
        // and fails only when its picture is needed.
        ASSERT_NE (image, nullptr) << name;
        juce::Image target (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (target);
        // The same failure has to reach each way of drawing as a false result, which lets a caller
        // draw something else instead.
        EXPECT_FALSE (image->imageForScale (1.0f).isValid()) << name;
        EXPECT_FALSE (image->draw (g, { 0, 0, 8, 8 }, 1.0f, juce::RectanglePlacement::stretchToFit)) << name;
        EXPECT_FALSE (image->drawFrame (g, { 0, 0, 8, 8 }, 1.0f, 0, 1)) << name;
        EXPECT_FALSE (image->drawRotated (g, { 0, 0, 8, 8 }, 1.0f, 0.5f)) << name;
        // With no picture to measure, the logical size is zero by zero, and there are no bytes to
        // purge.
        EXPECT_EQ (image->logicalSize(), juce::Point<int>()) << name;
        EXPECT_EQ (image->purge(), 0) << name;
    }
}

TEST (ArtStore, IndexesResourcesByScheme)
{
    const auto red = makePng (2, 2, juce::Colours::red);
    const auto blue = makePng (3, 3, juce::Colours::blue);
    rk::test::ArtTestSet set;
    // The extension is matched without regard to case but the base is not: "art_JSON" is read,
    // while "Art_json" would have set toggle to 6.
    set.add ("art_JSON", std::string (R"({ "frames": { "lamp": 5, "upper": 1 } })"));
    set.add ("Art_json", std::string (R"({ "frames": { "lamp": 6, "toggle": 6 } })"));
    set.add ("art2x_json", std::string (R"({ "frames": { "scaled": 4 } })"));
    // Added after the art documents on purpose: its lamp count of 3 must still lose to the 5
    // above, so the rank of a document depends on its base name and not on list order.
    set.add ("common_json", std::string (rk::test::commonJson()));
    set.add ("charset_json", std::string (R"({ "frames": { "toggle": 9 } })"));
    set.add ("knob_png", red);
    // A name without a suffix also means scale 1, so this takes the same slot as "knob_png".
    set.add ("knob1x_png", blue);
    // The test lookup returns null for empty data, and such a resource gets no image.
    set.add ("empty_png", std::string());
    set.add ("notes_txt", red);
    set.add ("nounderscore", red);
    rk::ArtStore store (set.source());

    // The three are "art_JSON", "art2x_json" and "common_json"; a scale suffix does not exclude a
    // document.
    EXPECT_EQ (store.manifest().documents.size(), 3);
    EXPECT_EQ (store.manifest().frames ("lamp", 0), 5) << "art documents come after common ones";
    EXPECT_EQ (store.manifest().frames ("toggle", 0), 2) << "neither \"Art\" nor \"charset\" is read";
    EXPECT_EQ (store.manifest().frames ("scaled", 0), 4);

    auto* knob = store.findImage ("knob");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->imageForScale (1.0f).getWidth(), 3) << "the later bytes win for the same base and scale";
    EXPECT_EQ (store.findImage ("empty"), nullptr);
    EXPECT_EQ (store.findImage ("notes"), nullptr);
    EXPECT_EQ (store.findImage ("Knob"), nullptr);
    EXPECT_EQ (store.findImage ("nounderscore"), nullptr);
}

TEST (ArtStore, UnusableSourcesGiveEmptyStores)
{
    rk::test::ArtTestSet set;
    set.add ("knob_png", makePng (2, 2, juce::Colours::red));
    // Both copies keep the valid name list of the set, so each case is unusable for one reason
    // alone.
    auto noLookup = set.source();
    noLookup.getResource = nullptr;
    auto noCount = set.source();
    noCount.count = 0;

    for (const auto& source : { rk::ArtSource{}, noLookup, noCount })
    {
        rk::ArtStore store (source);
        EXPECT_EQ (store.findImage ("knob"), nullptr);
        EXPECT_EQ (store.manifest().documents.size(), 0);
    }
}

TEST (ArtBundle, PicksTheWellKnownImages)
{
    const auto png = makePng (2, 2, juce::Colours::red);
    rk::test::ArtTestSet set;
    set.add ("knob_png", png);
    set.add ("panel2x_png", png);
    set.add ("logo_png", png);
    rk::ArtStore store (set.source());
    rk::ArtBundle bundle (store);

    EXPECT_EQ (bundle.knob, store.findImage ("knob"));
    // Only a 2x panel exists; the bundle finds it by base name, without the suffix.
    EXPECT_EQ (bundle.panel, store.findImage ("panel"));
    EXPECT_NE (bundle.knob, nullptr);
    EXPECT_NE (bundle.panel, nullptr);

    // A well-known image that the store lacks is a null pointer, so code that draws with a bundle
    // has to check before use.
    for (auto* missing :
         { bundle.toggle, bundle.button, bundle.lamp, bundle.bezel, bundle.glyphs, bundle.lettering, bundle.selector })
        EXPECT_EQ (missing, nullptr);

    EXPECT_EQ (bundle.findImage ("glyphs"), nullptr);
    // Names outside the well-known set are passed on to the store.
    EXPECT_EQ (bundle.findImage ("logo"), store.findImage ("logo"));
    EXPECT_EQ (bundle.store, &store);
    EXPECT_EQ (bundle.scale, 1.0f);

    // A default bundle has no store, and a search in it gives null without needing one.
    const rk::ArtBundle empty;
    EXPECT_EQ (empty.findImage ("knob"), nullptr);
    EXPECT_EQ (empty.store, nullptr);
    EXPECT_EQ (empty.manifest.documents.size(), 0);
}

TEST (ArtBundle, DisplayScaleIsContextScaleTimesEditorScale)
{
    juce::Image target (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (target);
    rk::ArtBundle bundle;
    bundle.scale = 1.5f;
    // A fresh image context has scale 1, so the result is the bundle's own 1.5. After the
    // transform it is 2 * 1.5 = 3.
    EXPECT_FLOAT_EQ (bundle.displayScale (g), 1.5f);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (bundle.displayScale (g), 3.0f);
}
