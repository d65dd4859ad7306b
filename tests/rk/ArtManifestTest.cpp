/*
 * Feeds JSON text to rk::ArtManifest and checks what comes back: rectangles, frame counts, knob
 * sweep, glyph order, design size and plain path lookups. Most tests build the manifest through
 * manifestOf, where list order is document order, so a string further right is a later layer.
 * Expected results sit mostly in tables of name and value, with a fallback chosen to differ from
 * the stored values, so a value read can be told from a fallback. Two tests also count
 * allocations; they build their names before counting starts.
 */
#include "rk/ArtManifest.h"

#include "ArtTestSet.h"
#include "tests/engine/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// The strings belong to the initializer list and are gone when the caller's full expression ends.
// The tests use the manifest after that, so it must not depend on the text it was given.
rk::ArtManifest manifestOf (std::initializer_list<std::string> documents)
{
    rk::ArtManifest manifest;

    for (const auto& document : documents)
        manifest.addDocument (document.data(), static_cast<int> (document.size()));

    return manifest;
}

// Each entry is one edge case: too few or too many numbers, numbers as text, words, values below
// one, a fraction, a null. The Rectangles and FrameCounts tables refer to them by name, so a
// change here needs its match there.
const std::string artJson = R"({ "design": { "width": 560, "height": 560 },
  "layout": { "knob": [10, 20, 30, 40], "short": [1, 2, 3], "long": [1, 2, 3, 4, 5],
              "text": ["10", 20, 30, 40], "words": ["a", "b", "c", "d"] },
  "frames": { "zero": 0, "one": 1, "negative": -4, "fraction": 2.9, "lamp": null } })";
} // namespace

TEST (ArtManifest, LaterDocumentOverridesPathByPath)
{
    const auto common = manifestOf ({ rk::test::commonJson(), artJson });
    EXPECT_EQ (common.frames ("lamp", 7), 3) << "a null in the later document lets the earlier value through";
    EXPECT_EQ (common.glyphOrder ("x"), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Ten digits, four signs, the space and 26 letters make 41.
    EXPECT_EQ (common.glyphOrder ("x").length(), 41);

    // The third document sets only "lamp". "toggle" must still come from the first document and
    // the design size from the second, so an object in a later document does not replace the
    // earlier one as a whole.
    const auto overriding = manifestOf ({ rk::test::commonJson(), artJson, R"({ "frames": { "lamp": 5 } })" });
    EXPECT_EQ (overriding.frames ("lamp", 7), 5);
    EXPECT_EQ (overriding.frames ("toggle", 7), 2);
    EXPECT_EQ (overriding.designSize ({ 1, 1 }), juce::Point<int> (560, 560));
}

TEST (ArtManifest, Rectangles)
{
    const auto manifest = manifestOf ({ artJson });
    const juce::Rectangle<float> fallback (9, 8, 7, 6);

    struct Case
    {
        const char* name;
        bool present;
        juce::Rectangle<float> expected;
    };

    // Three numbers give the fallback and a fifth is ignored. Elements are converted rather than
    // checked: "10" reads as 10 and a letter as 0, so "words" counts as present with an all-zero
    // rectangle.
    for (const auto& c :
         { Case{ "knob", true, { 10, 20, 30, 40 } }, Case{ "short", false, fallback },
           Case{ "long", true, { 1, 2, 3, 4 } }, Case{ "text", true, { 10, 20, 30, 40 } },
           Case{ "words", true, { 0, 0, 0, 0 } }, Case{ "missing", false, fallback }, Case{ "", false, fallback } })
    {
        EXPECT_EQ (manifest.hasRect (c.name), c.present) << c.name;
        EXPECT_EQ (manifest.rect (c.name, fallback), c.expected) << c.name;
    }
}

TEST (ArtManifest, RectanglesAcrossDocumentsFollowTheLatestValue)
{
    // The second document makes "layout" an array and the third has none; neither may hide the
    // first document's rectangles. In the last one the text for "spoilt" does hide the earlier
    // rectangle, while the null for "nulled" lets it through.
    const auto manifest = manifestOf (
        { R"({ "layout": { "kept": [1, 2, 3, 4], "moved": [1, 1, 1, 1], "spoilt": [5, 5, 5, 5],
                           "nulled": [6, 6, 6, 6], "nest": { "inner": [7, 8, 9, 10] } } })",
          R"({ "layout": [0, 0, 0, 0] })", R"({ "design": { "width": 560 } })",
          R"({ "layout": { "moved": [2, 2, 2, 2], "spoilt": "none", "nulled": null, "late": [3, 3, 3, 3] } })" });
    const juce::Rectangle<float> fallback (9, 8, 7, 6);

    struct Case
    {
        const char* name;
        bool present;
        juce::Rectangle<float> expected;
    };

    for (const auto& c : { Case{ "kept", true, { 1, 2, 3, 4 } }, Case{ "moved", true, { 2, 2, 2, 2 } },
                           Case{ "spoilt", false, fallback }, Case{ "nulled", true, { 6, 6, 6, 6 } },
                           Case{ "late", true, { 3, 3, 3, 3 } }, Case{ "nest", false, fallback },
                           Case{ "nest.inner", true, { 7, 8, 9, 10 } }, Case{ "nest.", false, fallback },
                           Case{ ".kept", false, fallback } })
    {
        EXPECT_EQ (manifest.hasRect (c.name), c.present) << c.name;
        EXPECT_EQ (manifest.rect (c.name, fallback), c.expected) << c.name;
        // Ties hasRect to the general lookup: a name is present exactly when its path finds an
        // array of four or more elements. A value that is no array has size 0.
        EXPECT_EQ (manifest.hasRect (c.name), manifest.lookup (juce::String ("layout.") + c.name).size() >= 4)
            << c.name;
    }

    // Measured on a copy, so whatever spares the allocation has to survive copying.
    const auto copy = manifest;
    const juce::String name ("moved");
    // Everything from here to count() is measured, the expectations included. The juce::String is
    // built above because making it here would count.
    AllocationCounter::Scope scope;
    EXPECT_EQ (copy.rect (name, fallback), juce::Rectangle<float> (2, 2, 2, 2));
    EXPECT_TRUE (copy.hasRect (name));
    EXPECT_EQ (scope.count(), 0) << "a layout name is looked up without allocating";
}

TEST (ArtManifest, FrameCounts)
{
    const auto manifest = manifestOf ({ artJson });

    struct Case
    {
        const char* name;
        int fallback;
        int expected;
    };

    // A stored number is cut to a whole one and then raised to at least 1, so 2.9 gives 2, and 0
    // and -4 give 1. The fallback is returned untouched, even 0 or -3, and a null counts as
    // absent.
    for (const auto& c :
         { Case{ "zero", 9, 1 }, Case{ "one", 9, 1 }, Case{ "negative", 9, 1 }, Case{ "fraction", 9, 2 },
           Case{ "absent", 9, 9 }, Case{ "absent", 0, 0 }, Case{ "lamp", -3, -3 } })
        EXPECT_EQ (manifest.frames (c.name, c.fallback), c.expected) << c.name;
}

TEST (ArtManifest, KnobSweeps)
{
    const std::pair<float, float> fallback{ 0.25f, 0.5f };

    struct Case
    {
        std::string document;
        std::pair<float, float> expected;
    };

    // Degrees become radians: 150 * pi / 180 is 2.6179938. A missing or null end rejects the pair
    // as a whole, and an end below its start is raised to it, so 90 and 45 give 90 degrees twice.
    for (const auto& c : {
             Case{ rk::test::commonJson(), { -2.6179938f, 2.6179938f } },
             Case{ R"({ "knob": { "startDegrees": -150 } })", fallback },
             Case{ R"({ "knob": { "startDegrees": 90, "endDegrees": 45 } })", { 1.5707964f, 1.5707964f } },
             Case{ R"({ "knob": { "startDegrees": 0, "endDegrees": null } })", fallback },
         })
    {
        const auto sweep = manifestOf ({ c.document }).knobSweep (fallback);
        EXPECT_FLOAT_EQ (sweep.first, c.expected.first) << c.document;
        EXPECT_FLOAT_EQ (sweep.second, c.expected.second) << c.document;
    }
}

TEST (ArtManifest, PathsThatFindNothing)
{
    const auto manifest = manifestOf ({ artJson, R"({ "a": { "b": 2 }, "n": 3 })" });

    // An empty step in a path matches nothing, wherever it stands. A path cannot continue below a
    // number ("n.x") or index into an array ("layout.knob.0").
    for (const auto* path : { "layout.", ".layout.knob", "layout..knob", "n.x", "a.", "layout.knob.0" })
        EXPECT_TRUE (manifest.lookup (path).isVoid()) << path;

    EXPECT_EQ (static_cast<int> (manifest.lookup ("a.b")), 2);
    EXPECT_TRUE (manifest.lookup ("layout").isObject());
    EXPECT_EQ (manifest.designSize ({ 3, 4 }), juce::Point<int> (560, 560));
    // With the height missing the fallback is taken whole: 3 x 4, not 5 x 4.
    EXPECT_EQ (manifestOf ({ R"({ "design": { "width": 5 } })" }).designSize ({ 3, 4 }), juce::Point<int> (3, 4));
}

TEST (ArtManifest, OnlyObjectDocumentsAreKept)
{
    for (const std::string text : { "[1, 2, 3]", "42", "\"text\"", "null", "{ not json", "" })
    {
        rk::ArtManifest manifest;
        manifest.addDocument (text.data(), static_cast<int> (text.size()));
        EXPECT_EQ (manifest.documents.size(), 0) << text;
    }

    rk::ArtManifest manifest;
    // Either a zero size or a null pointer is enough for the call to add nothing, whatever the
    // other argument says.
    manifest.addDocument ("{}", 0);
    manifest.addDocument (nullptr, 10);
    EXPECT_EQ (manifest.documents.size(), 0);

    // Exactly size bytes are read: the text after them is not part of the document.
    const std::string prefix = R"({ "b": 2 }{ not json)";
    // The first 10 bytes end with the closing brace of the valid object; the eleventh already
    // belongs to the broken text.
    manifest.addDocument (prefix.data(), 10);
    ASSERT_EQ (manifest.documents.size(), 1);
    EXPECT_EQ (static_cast<int> (manifest.lookup ("b")), 2);
}

TEST (ArtManifest, CopiesShareTheParsedDocuments)
{
    const auto original = manifestOf ({ artJson });
    const auto copy = original;
    ASSERT_EQ (copy.documents.size(), 1);
    // Equal object pointers, not just equal contents, tell sharing from a deep copy.
    EXPECT_EQ (copy.documents[0].getDynamicObject(), original.documents[0].getDynamicObject());
}

TEST (ArtManifest, FrameCountsAcrossDocumentsFollowTheLatestValueWithoutAllocating)
{
    const auto manifest = manifestOf (
        { R"({ "frames": { "kept": 3, "moved": 4, "spoilt": 5, "nulled": 6, "nest": { "inner": 7 } } })",
          R"({ "frames": [8, 8] })", R"({ "design": { "width": 560 } })",
          R"({ "frames": { "moved": 9, "spoilt": "none", "nulled": null, "late": 10, "whole": { "a": 1 } } })" });

    // What the path lookup finds, name by name, also for names the index leaves to it.
    for (const auto* name :
         { "kept", "moved", "spoilt", "nulled", "late", "whole", "nest", "nest.inner", "nest.", ".kept", "", "absent" })
    {
        // The expected count is derived from the path lookup by the rule of frames(): nothing
        // found gives the fallback, anything else becomes an int of at least 1. The text "none"
        // converts to 0 and so gives 1. A stored value can never give -2, which marks the fallback
        // clearly.
        const auto value = manifest.lookup (juce::String ("frames.") + name);
        EXPECT_EQ (manifest.frames (name, -2), value.isVoid() ? -2 : juce::jmax (1, (int) value)) << name;
    }
    EXPECT_EQ (manifest.frames ("moved", 1), 9);
    EXPECT_EQ (manifest.frames ("nulled", 1), 6);
    EXPECT_EQ (manifest.frames ("nest.inner", 1), 7);

    const auto copy = manifest;
    // Both names are made before the scope opens; a name that is not found must be as free of
    // allocations as one that is.
    const juce::String name ("moved"), absent ("absent");
    AllocationCounter::Scope scope;
    EXPECT_EQ (copy.frames (name, 1), 9);
    EXPECT_EQ (copy.frames (absent, 1), 1);
    EXPECT_EQ (scope.count(), 0) << "a frame count is looked up without allocating";
}
