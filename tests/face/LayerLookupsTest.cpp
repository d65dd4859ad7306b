#include "engine/AllocationCounter.h"
#include "face/LayerNames.h"
#include "tests/face/FaceArtVariants.h"
#include "tests/face/FaceEditorProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using face::test::FaceEditorProbe;

/** The names the painter looks its layers and layout points up by, on every page. */
std::vector<const juce::String*> paintedNames()
{
    static const char* const stems[] = { "warmRare",  "cone",          "coneCentre", "flap",      "flapPivot",
                                         "flameWell", "flameBaseWell", "eye",        "pupil",     "eyeWhite",
                                         "behind",    "cable",         "cableRoot",  "cableFar",  "transformer",
                                         "valveDim",  "valveHot",      "mouth",      "mouthWarm", "indicator",
                                         "drip",      "dripBehind",    "smoke",      "panel",     "page" };
    std::vector<const juce::String*> names;
    for (const char* stem : stems)
        for (int page = noPage; page < 3; ++page)
            for (int index = -1; index < 4; ++index)
                names.push_back (&layerName (stem, page, index));
    return names;
}

/** The image the art holds under `name` with a resolution, looked up afresh. */
rk::ArtImage* imageIn (const rk::ArtBundle& art, const juce::String& name)
{
    auto* image = art.findImage (name);
    return image != nullptr && image->maxScale > 0 ? image : nullptr;
}

/** Every painted name looked up through the editor (first and again, by the kept name and by a copy
    of its text) gives what the editor's art gives it looked up afresh. */
void expectLookupsAsInTheArt (FaceEditorProbe& editor)
{
    for (int pass = 0; pass < 2; ++pass)
        for (const auto* name : paintedNames())
        {
            const juce::String copy (name->toRawUTF8());
            for (const auto* asked : { name, &copy })
            {
                SCOPED_TRACE (*asked + (asked == name ? " (kept)" : " (copy)") + ", pass " + juce::String (pass));
                EXPECT_EQ (editor.findLayer (*asked), imageIn (editor.art, *name));
                EXPECT_EQ (editor.designRect (*asked), editor.art.manifest.rect (*name, {}));
                EXPECT_EQ (editor.hasDesignRect (*asked), editor.art.manifest.hasRect (*name));
            }
        }
}
} // namespace

TEST (LayerLookups, KnowTheNamesLayerNameKeepsFromAnyOtherString)
{
    const auto& cone = layerName ("cone", 2);
    EXPECT_TRUE (isKeptLayerName (cone));
    EXPECT_EQ (&layerName ("cone", 2), &cone);
    // The same text asked for from another stem's address comes to the same kept name.
    static const char otherStem[] = "cone";
    EXPECT_EQ (&layerName (otherStem, 2), &cone);

    const juce::String copy (cone);
    EXPECT_FALSE (isKeptLayerName (copy));
    EXPECT_FALSE (isKeptLayerName (juce::String ("coneWell")));
}

TEST (LayerLookups, EachEditorFindsItsOwnArtsLayersAndRectangles)
{
    // Two editors at once, one of them on art without the Well cone and its rectangle.
    const auto withoutCone =
        face::test::faceArtVariant ([] (const juce::String& base) { return base == "coneWell"; },
                                    [] (juce::DynamicObject& layout) { layout.removeProperty ("coneWell"); });
    CharrelProcessor processor, otherProcessor;
    FaceEditorProbe editor (processor);
    FaceEditorProbe without (otherProcessor, withoutCone->source());

    const auto& cone = layerName ("cone", 2);
    ASSERT_NE (editor.findLayer (cone), nullptr);
    ASSERT_TRUE (editor.hasDesignRect (cone));
    EXPECT_EQ (without.findLayer (cone), nullptr);
    EXPECT_FALSE (without.hasDesignRect (cone));
    EXPECT_EQ (without.designRect (cone), juce::Rectangle<float>());

    expectLookupsAsInTheArt (editor);
    expectLookupsAsInTheArt (without);
}

TEST (LayerLookups, MakeNoAllocationOnceANameWasLookedUp)
{
    CharrelProcessor processor;
    FaceEditorProbe editor (processor);
    const auto names = paintedNames();
    for (const auto* name : names)
    {
        editor.findLayer (*name);
        editor.designRect (*name);
    }
    AllocationCounter::Scope scope;
    for (int pass = 0; pass < 3; ++pass)
        for (const auto* name : names)
        {
            editor.findLayer (*name);
            editor.designRect (*name);
            editor.hasDesignRect (*name);
        }
    EXPECT_EQ (scope.count(), 0);
}
