/*
 * Checks the resource table from three independent sides: the files on disk, a list of layer names
 * written out here, and the sizes and rectangles the art must have. Identifiers go through
 * getNamedResource to give a pointer and a size, and fileOf leads from the same identifier back to
 * a file in the source tree for a byte comparison. expectedLayers feeds the order and image-size
 * tests, while artManifest parses the embedded layout document and layoutRect reads rectangles
 * from it. The tests share no mutable state, so they can run in any order, but the source tree
 * must be readable at run time.
 */
#include "face/FaceResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
using FaceResources::getNamedResource;

// The build has to define CHARREL_SOURCE_DIR as a path string. It is read when the tests run, so
// the binary depends on that folder still being there.
juce::File sourceDir() { return juce::File (CHARREL_SOURCE_DIR); }

/** The file an identifier was made from: "knob2x_png" -> art/knob@2x.png. */
juce::File fileOf (const juce::String& id)
{
    // The last underscore stands for the dot of the file name, so the split is made there:
    // "common_json" gives base "common" and extension "json".
    const auto ext = id.fromLastOccurrenceOf ("_", false, false);
    auto base = id.upToLastOccurrenceOf ("_", false, false);
    const bool common = base == "charset" || base == "common" || base.startsWith ("logo");
    // Images alone carry a scale, and it takes exactly two characters, so "knob2x" splits into
    // "knob" and "2x". A scale of two digits would put the @ in the wrong place.
    if (ext == "png")
        base = base.dropLastCharacters (2) + "@" + base.getLastCharacters (2);
    return sourceDir().getChildFile (common ? "common/art" : "art").getChildFile (base + "." + ext);
}

// Copies a resource into a block of its own. An unknown identifier gives an empty block instead of
// a failure, so callers notice it later, when the parsed JSON is not an object.
juce::MemoryBlock bytesOf (const char* id)
{
    int size = -1;
    const char* data = getNamedResource (id, size);
    return data == nullptr ? juce::MemoryBlock() : juce::MemoryBlock (data, static_cast<size_t> (size));
}

/** The layers of the set as the face's art is specified: ranges inclusive, no leading zeros. */
std::vector<std::string> expectedLayers()
{
    // Each page adds 35 names (7 + 6 + 2 + 2 + 6 + 12), so three pages give 105. The ranges after
    // the loop add 64 and the single layers 6, which makes 175 layers, or 525 images at three
    // scales. The logo is left out because its images stand with the shared files at the end of
    // the table.
    std::vector<std::string> names;
    // The second argument is the last index, not a count: range ("eyeRare", 1) adds eyeRare0 and
    // eyeRare1.
    auto range = [&names] (const std::string& stem, int last)
    {
        for (int i = 0; i <= last; ++i)
            names.push_back (stem + std::to_string (i));
    };
    const char* const pages[] = { "Rare", "Medium", "Well" };
    for (const char* p : pages)
    {
        for (const char* stem : { "behind", "cable", "cone", "indicator", "transformer", "valveDim", "valveHot" })
            names.push_back (std::string (stem) + p);
        for (const char* v : { "coalsA", "coalsB", "coalsC", "glistenA", "glistenB", "glistenC" })
            names.push_back (std::string (v) + p);
        range (std::string ("eye") + p, 1);
        range (std::string ("pupil") + p, 1);
        range (std::string ("flap") + p, 5);
        range (std::string ("mouth") + p, 11);
    }
    range ("dripBehindMedium", 10);
    range ("dripBehindRare", 6);
    range ("dripMedium", 10);
    range ("dripRare", 6);
    range ("flameWell", 2);
    range ("mouthWarm", 11);
    range ("smokeMedium", 3);
    range ("smokeWell", 4);
    range ("spark", 3);
    for (const char* single : { "blend", "knob", "pageMedium", "pageWell", "panel", "warmRare" })
        names.push_back (single);
    return names;
}

juce::var artManifest()
{
    // The length is passed on to the parser's string because nothing here promises a terminating
    // zero after the bytes.
    const auto bytes = bytesOf ("art_json");
    return juce::JSON::parse (
        juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize())));
}

// Reads an entry as x, y, width, height. A missing name or an array of another length gives an
// empty rectangle, which looks the same as a point entry of zero size, so callers that care must
// tell the two apart themselves.
juce::Rectangle<float> layoutRect (const juce::var& manifest, const juce::String& name)
{
    const auto* values = manifest["layout"][juce::Identifier (name)].getArray();
    if (values == nullptr || values->size() != 4)
        return {};
    return { static_cast<float> ((*values)[0]), static_cast<float> ((*values)[1]), static_cast<float> ((*values)[2]),
             static_cast<float> ((*values)[3]) };
}
} // namespace

TEST (FaceResources, EveryIdentifierGivesTheBytesOfItsOwnFile)
{
    ASSERT_EQ (FaceResources::resourceCount, 531);
    for (int i = 0; i < FaceResources::resourceCount; ++i)
    {
        const char* id = FaceResources::resourceNames[i];
        juce::MemoryBlock expected;
        ASSERT_TRUE (fileOf (id).loadFileAsData (expected)) << id;
        int size = -1;
        const char* data = getNamedResource (id, size);
        ASSERT_NE (data, nullptr) << id;
        // This has to be fatal: memcmp below reads the expected length from both buffers and would
        // run past the shorter resource if the sizes differed.
        ASSERT_EQ (static_cast<size_t> (size), expected.getSize()) << id;
        EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0) << id;
    }
}

TEST (FaceResources, IdentifiersRunInTheOrderTheStoreReads)
{
    // The table is 1 manifest, 525 layer images at indices 1 to 525, and 5 shared files at 526 to
    // 530. A different count ends the test here, before the fixed indices below are read.
    ASSERT_EQ (FaceResources::resourceCount, 531);
    const auto* names = FaceResources::resourceNames;
    EXPECT_STREQ (names[0], "art_json");
    const char* const shared[] = { "charset_json", "common_json", "logo1x_png", "logo2x_png", "logo3x_png" };
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ (names[526 + i], shared[i]);

    // The layer images in byte order of their file names, the three scales of a layer together.
    std::vector<std::string> files;
    for (const auto& layer : expectedLayers())
        for (int k = 1; k <= 3; ++k)
            files.push_back (layer + "@" + std::to_string (k) + "x.png");
    std::sort (files.begin(), files.end());
    ASSERT_EQ (files.size(), 525u);
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::string id = files[i];
        id.erase (id.find ('@'), 1);
        std::replace (id.begin(), id.end(), '.', '_');
        EXPECT_EQ (names[1 + i], id);
    }
    // Shows the index rule: scale k of the layer at sorted position n stands at 1 + 3 * n + (k -
    // 1).
    EXPECT_STREQ (names[1 + 3 * 0], "behindMedium1x_png");
}

TEST (FaceResources, MouthFramesSortAsTheirFileNamesDo)
{
    std::vector<std::string> order;
    for (int i = 0; i < FaceResources::resourceCount; ++i)
        if (juce::String (FaceResources::resourceNames[i]).startsWith ("mouthRare")
            && juce::String (FaceResources::resourceNames[i]).endsWith ("1x_png"))
            order.push_back (FaceResources::resourceNames[i]);
    // The digit before the "x" is the scale, so "mouthRare111x_png" is frame 11 and
    // "mouthRare11x_png" is frame 1, both at scale 1. Frames 10 and 11 come before frame 1, so a
    // position in the table must not be taken for a frame number.
    const std::vector<std::string> expected = { "mouthRare01x_png", "mouthRare101x_png", "mouthRare111x_png",
                                                "mouthRare11x_png", "mouthRare21x_png",  "mouthRare31x_png",
                                                "mouthRare41x_png", "mouthRare51x_png",  "mouthRare61x_png",
                                                "mouthRare71x_png", "mouthRare81x_png",  "mouthRare91x_png" };
    EXPECT_EQ (order, expected);
}

TEST (FaceResources, DocumentsHaveTheirSizes)
{
    // Pins the hash to a known value, so a change of multiplier, start value or byte order shows
    // up here.
    EXPECT_EQ (FaceResources::nameHash ("art_json"), 0xb6373144u);
    const struct
    {
        const char* id;
        // Exact byte counts: any edit that changes a document's length has to be matched here.
        int size;
    } documents[] = { { "art_json", 37181 }, { "common_json", 684 }, { "charset_json", 1039 } };
    for (const auto& doc : documents)
    {
        int size = -1;
        const char* data = getNamedResource (doc.id, size);
        ASSERT_NE (data, nullptr) << doc.id;
        EXPECT_EQ (size, doc.size) << doc.id;
        EXPECT_EQ (data[0], '{') << doc.id;
        // Plain ASCII with CR LF line ends: no byte-order mark, no bare line feed.
        for (int i = 0; i < size; ++i)
        {
            // Without the cast, a byte from 128 up would be negative where char is signed and
            // would pass the comparison.
            ASSERT_LT (static_cast<unsigned char> (data[i]), 128) << doc.id << " byte " << i;
            if (data[i] == '\n')
            {
                ASSERT_TRUE (i > 0 && data[i - 1] == '\r') << doc.id << " byte " << i;
            }
        }
        EXPECT_EQ (data[size - 2], '\r');
        EXPECT_EQ (data[size - 1], '\n');
        const auto parsed = juce::JSON::parse (juce::String (data, static_cast<size_t> (size)));
        ASSERT_TRUE (parsed.isObject()) << doc.id;
        EXPECT_TRUE (parsed["_comment"].isArray()) << doc.id;
    }
}

TEST (FaceResources, NamesOutsideTheSetGiveNothing)
{
    for (const char* name :
         { "", "art.json", "ART_JSON", "Art_json", "knob@2x.png", "knob2x.png", "KNOB2X_PNG", "knob", "knob4x_png" })
    {
        // Starts at a value no failed lookup should leave behind, so the zero below proves that
        // the lookup wrote the size itself.
        int size = 99;
        EXPECT_EQ (getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 99;
    EXPECT_EQ (getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (FaceResources, HighBytesHashAsNegativeValues)
{
    // The hash multiplies by 31 and adds each char as a signed value, so "\xff" adds -1 and wraps
    // to 0xffffffff. Likewise "a\x80" gives 3007 - 128 = 2879, and two \x80 bytes give -4096 as
    // unsigned. Adding bytes as 0 to 255 would break all three.
    EXPECT_EQ (FaceResources::nameHash ("\xff"), 0xffffffffu);
    EXPECT_EQ (FaceResources::nameHash ("a\x80"), 97u * 31u - 128u);
    EXPECT_EQ (FaceResources::nameHash ("\x80\x80"), static_cast<unsigned int> (-128 * 31 - 128));
    int size = 99;
    EXPECT_EQ (getNamedResource ("art_json\xe9", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (FaceResources, HashesAreDistinct)
{
    std::set<unsigned int> hashes;
    for (int i = 0; i < FaceResources::resourceCount; ++i)
        hashes.insert (FaceResources::nameHash (FaceResources::resourceNames[i]));
    // Two names with equal hashes would fall together in the set and leave it smaller than the
    // table.
    EXPECT_EQ (hashes.size(), 531u);
}

TEST (FaceResources, EveryLayerExistsAtThreeScalesWithItsSize)
{
    const auto manifest = artManifest();
    auto layers = expectedLayers();
    // The logo has three scales and a layout entry like a layer, so it is checked here too, which
    // brings 175 to 176.
    layers.push_back ("logo");
    ASSERT_EQ (layers.size(), 176u);
    for (const auto& layer : layers)
    {
        const juce::String name (layer);
        // Pages fill the design square, mouth frames use the page's mouth rectangle, the logo its badge.
        juce::Rectangle<float> design;
        // The order of these cases matters. The panel and the pages have no layout entry, and
        // neither has mouthWarm, so its frames must be caught before the general mouth case, which
        // would trim "mouthWarm3" to "mouthWarm" and find nothing. Mouth frames lose their number
        // because they share one rectangle per page; other numbered layers such as "eyeRare0" keep
        // it, having one each.
        if (name == "panel" || name.startsWith ("page"))
            design = { 560.0f, 560.0f };
        else if (name.startsWith ("mouthWarm"))
            design = layoutRect (manifest, "mouthRare");
        else if (name.startsWith ("mouth"))
            design = layoutRect (manifest, name.trimCharactersAtEnd ("0123456789"));
        else
            design = layoutRect (manifest, name);
        ASSERT_FALSE (design.isEmpty()) << layer;
        for (int k = 1; k <= 3; ++k)
        {
            const auto id = name + juce::String (k) + "x_png";
            int size = 0;
            const char* data = getNamedResource (id.toRawUTF8(), size);
            ASSERT_NE (data, nullptr) << id;
            const auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
            ASSERT_TRUE (image.isValid()) << id;
            // Scaling comes before rounding. The knob is 71.45 wide, so its images are 71, 143
            // (from 142.9) and 214 (from 214.35); rounding first would give 142 and 213.
            EXPECT_EQ (image.getWidth(), juce::roundToInt (design.getWidth() * static_cast<float> (k))) << id;
            EXPECT_EQ (image.getHeight(), juce::roundToInt (design.getHeight() * static_cast<float> (k))) << id;
            if (name == "panel" || name.startsWith ("page"))
            {
                EXPECT_EQ (image.getWidth(), 560 * k) << id;
            }
            if (name == "knob")
            {
                const int knobSizes[] = { 71, 143, 214 };
                EXPECT_EQ (image.getWidth(), knobSizes[k - 1]) << id;
            }
        }
    }
}

TEST (FaceResources, LayoutHoldsEveryFamily)
{
    const auto manifest = artManifest();
    auto* top = manifest.getDynamicObject();
    ASSERT_NE (top, nullptr);
    ASSERT_EQ (top->getProperties().size(), 3);
    EXPECT_TRUE (top->hasProperty ("_comment"));
    EXPECT_EQ (static_cast<int> (manifest["design"]["width"]), 560);
    EXPECT_EQ (static_cast<int> (manifest["design"]["height"]), 560);
    auto* layout = manifest["layout"].getDynamicObject();
    ASSERT_NE (layout, nullptr);
    EXPECT_EQ (layout->getProperties().size(), 398);

    std::set<juce::String> seen;
    // A fatal assertion inside this lambda leaves the lambda alone, so one bad entry is reported
    // and the remaining names are still checked. The name is recorded first, which keeps the final
    // count right even then.
    auto expectRect = [&] (const juce::String& name, bool point)
    {
        seen.insert (name);
        const auto* values = manifest["layout"][juce::Identifier (name)].getArray();
        // Needed before the size checks, since layoutRect gives zeros for a missing entry and that
        // would pass as a valid point.
        ASSERT_NE (values, nullptr) << name;
        ASSERT_EQ (values->size(), 4) << name;
        const auto r = layoutRect (manifest, name);
        if (point)
        {
            EXPECT_EQ (r.getWidth(), 0.0f) << name;
            EXPECT_EQ (r.getHeight(), 0.0f) << name;
        }
        else
        {
            EXPECT_GT (r.getWidth(), 0.0f) << name;
            EXPECT_GT (r.getHeight(), 0.0f) << name;
        }
    };
    // Checks indices 0 to count - 1 and then that the next one is absent, so a family can't grow
    // unnoticed. With a count of 0 this simply requires that stem + "0" does not exist, as for
    // "dripWell0".
    auto family = [&] (const juce::String& stem, int count, bool point)
    {
        for (int i = 0; i < count; ++i)
            expectRect (stem + juce::String (i), point);
        EXPECT_FALSE (layout->hasProperty (stem + juce::String (count))) << stem;
    };

    for (const char* name : { "content", "logo", "knob", "blend", "rareHit", "mediumHit", "wellHit", "warmRare",
                              "sparkFrom", "indicator" })
        expectRect (name, false);
    const char* const pages[] = { "Rare", "Medium", "Well" };
    // Counts by page in the order Rare, Medium, Well. They are one more than the inclusive limits
    // in expectedLayers: 7 drips for Rare are dripRare0 to dripRare6.
    const int drips[] = { 7, 11, 0 }, smoke[] = { 0, 4, 5 };
    for (int p = 0; p < 3; ++p)
    {
        const juce::String word = pages[p];
        for (const char* stem : { "coalsA", "coalsB", "coalsC", "glistenA", "glistenB", "glistenC", "indicator",
                                  "valveHot", "valveDim", "transformer", "cable", "behind", "cone", "mouth" })
            expectRect (stem + word, false);
        for (const char* stem : { "cableRoot", "cableFar", "coneCentre" })
            expectRect (stem + word, true);
        family ("flap" + word, 6, false);
        family ("flapPivot" + word, 6, true);
        for (const char* stem : { "eyeWhite", "eye", "pupil" })
            family (stem + word, 2, false);
        family ("drip" + word, drips[p], false);
        family ("dripBehind" + word, drips[p], false);
        family ("smoke" + word, smoke[p], false);
        family ("crackleSpot" + word, 40, true);
        family ("emberSpot" + word, 36, true);
    }
    family ("flameWell", 3, false);
    family ("flameBaseWell", 3, true);
    family ("spark", 4, false);
    // 10 single names, 111 for each of three pages, 36 drip entries, 9 smoke and 10 flame and
    // spark entries make 398. As this equals the layout's own property count, the layout holds no
    // entry that was not checked above.
    EXPECT_EQ (seen.size(), 398u);
    EXPECT_FALSE (layout->hasProperty ("light"));
    EXPECT_FALSE (layout->hasProperty ("selector"));

    const struct
    {
        const char* name;
        juce::Rectangle<float> rect;
    } telling[] = {
        { "content", { 0, 0, 560, 560 } },
        { "logo", { 510, 510, 44, 44 } },
        { "knob", { 234.0f, 89.31f, 71.45f, 71.45f } },
        { "blend", { 329.12f, 254.55f, 35.73f, 35.73f } },
        { "rareHit", { 44.66f, 473.37f, 116.11f, 51.36f } },
        { "sparkFrom", { 474.26f, 179.52f, 16.08f, 31.26f } },
        { "eyeRare0", { 84.4f, 161.66f, 47.34f, 29.92f } },
        { "coneCentreRare", { 500.72f, 300.97f, 0, 0 } },
        { "mouthRare", { 91.99f, 190.24f, 155.41f, 116.56f } },
    };
    // Exact comparison works because layoutRect has already narrowed the parsed numbers to float,
    // the type of the values in the table.
    for (const auto& row : telling)
        EXPECT_EQ (layoutRect (manifest, row.name), row.rect) << row.name;
}

TEST (FaceResources, CommonDefaults)
{
    const auto bytes = bytesOf ("common_json");
    const auto common = juce::JSON::parse (
        juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize())));
    ASSERT_TRUE (common.isObject());
    // A missing key would convert to 0, so the nonzero values expected here also prove that the
    // keys exist.
    EXPECT_EQ (static_cast<int> (common["frames"]["toggle"]), 2);
    EXPECT_EQ (static_cast<int> (common["frames"]["button"]), 2);
    EXPECT_EQ (static_cast<int> (common["frames"]["lamp"]), 3);
    EXPECT_EQ (static_cast<int> (common["frames"]["selector"]), 3);
    EXPECT_EQ (common["glyphs"]["order"].toString(), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // 10 digits, 4 signs, the space and 26 letters.
    EXPECT_EQ (common["glyphs"]["order"].toString().length(), 41);
    EXPECT_EQ (static_cast<int> (common["knob"]["startDegrees"]), -150);
    EXPECT_EQ (static_cast<int> (common["knob"]["endDegrees"]), 150);
    EXPECT_EQ (common.getDynamicObject()->getProperties().size(), 4);
}
