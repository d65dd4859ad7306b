/*
 * Checks how a resource name is split at its last underscore into a base, a scale and a lower-case
 * extension, and which names are refused because no base remains.
 */
#include "rk/ArtSource.h"

#include <gtest/gtest.h>

TEST (ResourceNames, SplitIntoBaseScaleAndExtension)
{
    struct Case
    {
        const char* name;
        const char* base;
        int scale;
        const char* extension;
    };

    // A 1x, 2x or 3x suffix is removed together with an underscore before it. A 4x or a capital X
    // stays in the base with scale 1, as does "2x" when nothing stands before it.
    for (const auto& c :
         { Case{ "knob2x_png", "knob", 2, "png" }, Case{ "knob_2x_png", "knob", 2, "png" },
           Case{ "knob_png", "knob", 1, "png" }, Case{ "Knob3x_PNG", "Knob", 3, "png" },
           Case{ "knob4x_png", "knob4x", 1, "png" }, Case{ "knob2X_png", "knob2X", 1, "png" },
           Case{ "2x_png", "2x", 1, "png" }, Case{ "a2x_png", "a", 2, "png" }, Case{ "art_json", "art", 1, "json" },
           Case{ "flame_Well_1x_png", "flame_Well", 1, "png" }, Case{ "a_b_", "a_b", 1, "" } })
    {
        juce::String base, extension;
        int scale = 0;
        ASSERT_TRUE (rk::parseResourceName (c.name, base, scale, extension)) << c.name;
        EXPECT_EQ (base, c.base) << c.name;
        EXPECT_EQ (scale, c.scale) << c.name;
        EXPECT_EQ (extension, c.extension) << c.name;
    }
}

TEST (ResourceNames, RejectsNamesWithoutBase)
{
    // "_2x_png" fails where "2x_png" passes: taking off the suffix and its underscore leaves an
    // empty base.
    for (const auto* name : { "_2x_png", "_png", "png", "", "_" })
    {
        juce::String base, extension;
        int scale = 0;
        EXPECT_FALSE (rk::parseResourceName (name, base, scale, extension)) << name;
    }
}
