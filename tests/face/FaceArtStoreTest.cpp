/*
 * Builds the art store straight from the compiled-in resources and asks it by name for pictures
 * and manifest values. The first test goes through the bundle and the store's image lookup, the
 * second through the manifest alone. Neither opens an editor or paints, so a failure here points
 * at the resource set or at how it is read.
 */
#include "face/FaceResources.h"
#include "rk/ArtBundle.h"
#include "rk/ArtStore.h"

#include <gtest/gtest.h>

// The art store built from the face's own resource set: what the editor will see.
TEST (FaceArtStore, FindsTheKnobThePanelAndTheFaceLayers)
{
    rk::ArtStore store (FaceResources::artSource());
    const rk::ArtBundle bundle (store);
    EXPECT_NE (bundle.knob, nullptr);
    EXPECT_NE (bundle.panel, nullptr);
    for (auto* absent :
         { bundle.toggle, bundle.button, bundle.lamp, bundle.bezel, bundle.glyphs, bundle.lettering, bundle.selector })
        EXPECT_EQ (absent, nullptr);

    // Several names are the last of a numbered run: mouthRare11 is the twelfth frame, dripRare6
    // the seventh drip and dripBehindMedium10 the eleventh, so a run cut short fails here.
    for (const char* name : { "panel",      "pageMedium",      "pageWell",           "knob",         "blend",
                              "logo",       "warmRare",        "coalsARare",         "glistenCWell", "behindMedium",
                              "cableWell",  "transformerRare", "valveHotMedium",     "valveDimWell", "coneRare",
                              "flapWell5",  "eyeMedium1",      "pupilRare0",         "mouthRare11",  "mouthWarm0",
                              "mouthWell7", "dripRare6",       "dripBehindMedium10", "smokeWell4",   "flameWell2",
                              "spark3",     "indicatorWell" })
    {
        auto* image = store.findImage (name);
        ASSERT_NE (image, nullptr) << name;
        EXPECT_EQ (image->chooseScale (1.0f), 1) << name;
        EXPECT_EQ (image->chooseScale (2.0f), 2) << name;
        EXPECT_EQ (image->chooseScale (3.0f), 3) << name;
    }
    // One past the last mouth frame, a drip for the page that has none, and a part this art set
    // leaves out.
    EXPECT_EQ (store.findImage ("mouthRare12"), nullptr);
    EXPECT_EQ (store.findImage ("dripWell0"), nullptr);
    EXPECT_EQ (store.findImage ("glyphs"), nullptr);

    // The pages are 560 design pixels square; the Drive insert keeps its 71.45 design pixels as 71.
    EXPECT_EQ (store.findImage ("panel")->logicalSize(), juce::Point<int> (560, 560));
    EXPECT_EQ (store.findImage ("knob")->logicalSize(), juce::Point<int> (71, 71));
}

TEST (FaceArtStore, ManifestLayersArtOverTheSharedDefaults)
{
    const rk::ArtStore store (FaceResources::artSource());
    const auto& manifest = store.manifest();
    // The arguments passed beside the names are empty or zero and differ from the expected values,
    // so a match cannot come from the caller.
    EXPECT_EQ (manifest.rect ("knob", {}), juce::Rectangle<float> (234.0f, 89.31f, 71.45f, 71.45f));
    EXPECT_TRUE (manifest.hasRect ("crackleSpotWell39"));
    EXPECT_FALSE (manifest.hasRect ("crackleSpotWell40"));
    EXPECT_FALSE (manifest.hasRect ("light"));
    EXPECT_EQ (manifest.frames ("lamp", 0), 3);
    EXPECT_EQ (manifest.glyphOrder ({}), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ (manifest.designSize ({}), juce::Point<int> (560, 560));
    const auto sweep = manifest.knobSweep ({ 0.0f, 0.0f });
    // About 2.618 radians is 150 degrees, so the sweep covers 300 degrees, evenly about zero.
    EXPECT_FLOAT_EQ (sweep.first, -2.6179938f);
    EXPECT_FLOAT_EQ (sweep.second, 2.6179938f);
}
