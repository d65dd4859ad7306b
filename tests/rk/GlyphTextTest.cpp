#include "rk/GlyphText.h"

#include "ArtTestSet.h"

#include <gtest/gtest.h>

namespace
{
const juce::String commonOrder = "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Cell i of a strip is filled with a colour that encodes i, so a drawn cell tells its index.
juce::Colour cellColour (int index) { return juce::Colour (static_cast<juce::uint8> (40 + index * 5), 200, 10); }

// The strip's cell index shown at a pixel, -1 for a blank (transparent) pixel, -2 for anything else.
int cellAt (const juce::Image& target, int x, int y)
{
    const auto pixel = target.getPixelAt (x, y);

    if (pixel.getAlpha() == 0)
        return -1;

    const auto index = (pixel.getRed() - 40 + 2) / 5;
    return pixel == cellColour (index) ? index : -2;
}

struct StripFixture
{
    // cells wide cells of cellWidth x cellHeight pixels, with the given manifest (none when empty).
    StripFixture (int cells, int cellWidth, int cellHeight, const std::string& manifestJson)
    {
        juce::Image strip (juce::Image::ARGB, juce::jmax (1, cells * cellWidth), cellHeight, true);

        for (int i = 0; i < cells; ++i)
            strip.clear ({ i * cellWidth, 0, cellWidth, cellHeight }, cellColour (i));

        png = rk::test::makePng (strip);
        set.add ("glyphs_png", png);

        if (!manifestJson.empty())
            set.add ("common_json", manifestJson);

        store = std::make_unique<rk::ArtStore> (set.source());
        bundle = rk::ArtBundle (*store);
    }

    juce::MemoryBlock png;
    rk::test::ArtTestSet set;
    std::unique_ptr<rk::ArtStore> store;
    rk::ArtBundle bundle;
};

// Draws text into a 200x20 image over the area and returns it.
juce::Image drawn (const rk::ArtBundle& art, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification = juce::Justification::left)
{
    juce::Image target (juce::Image::ARGB, 200, 20, true);
    juce::Graphics g (target);
    rk::drawGlyphText (g, art, text, area, justification, 1.0f, juce::Colours::magenta);
    return target;
}

// The cell shown in the middle of each 10-pixel column from x0, one per character.
std::vector<int> cellsFrom (const juce::Image& target, int x0, int count)
{
    std::vector<int> cells;

    for (int i = 0; i < count; ++i)
        cells.push_back (cellAt (target, x0 + 10 * i + 5, 10));

    return cells;
}

bool hasColour (const juce::Image& target, juce::Colour colour)
{
    for (int y = 0; y < target.getHeight(); ++y)
        for (int x = 0; x < target.getWidth(); ++x)
            if (target.getPixelAt (x, y).withAlpha (1.0f) == colour && target.getPixelAt (x, y).getAlpha() > 0)
                return true;

    return false;
}

const std::string commonManifest = rk::test::commonJson();
} // namespace

TEST (GlyphText, DrawsTheCellsOfTheManifestOrder)
{
    // 41 cells of 20x40 (820 pixels), drawn 20 high: each cell becomes 10 wide.
    StripFixture strip (41, 20, 40, commonManifest);

    struct Case
    {
        const char* text;
        std::vector<int> cells;
    };

    for (const auto& c : { Case{ "12.5%", { 1, 2, 10, 5, 13 } }, Case{ "db", { 18, 16 } }, Case{ "DB", { 18, 16 } },
                           Case{ "1#2", { 1, -1, 2 } }, Case{ "A Z", { 15, 14, 40 } } })
    {
        const auto count = static_cast<int> (c.cells.size());
        const auto target = drawn (strip.bundle, c.text, { 0, 0, 200, 20 });
        EXPECT_EQ (cellsFrom (target, 0, count), c.cells) << c.text;
        EXPECT_EQ (cellAt (target, 10 * count + 5, 10), -1) << c.text << ": nothing after the text";
    }
}

TEST (GlyphText, JustifiesWithoutClipping)
{
    StripFixture strip (41, 20, 40, commonManifest);

    // "100" centred in an area 100 wide starts 35 from its left edge.
    const auto centred = drawn (strip.bundle, "100", { 50, 0, 100, 20 }, juce::Justification::centred);
    EXPECT_EQ (cellAt (centred, 50 + 34, 10), -1);
    EXPECT_EQ (cellsFrom (centred, 50 + 35, 3), (std::vector<int>{ 1, 0, 0 }));
    EXPECT_EQ (cellAt (centred, 50 + 65, 10), -1);

    const auto right = drawn (strip.bundle, "12", { 0, 0, 100, 20 }, juce::Justification::centredRight);
    EXPECT_EQ (cellsFrom (right, 80, 2), (std::vector<int>{ 1, 2 }));

    // Wider than its area: runs past both edges, centred on the area.
    const auto wide = drawn (strip.bundle, "123456", { 70, 0, 20, 20 }, juce::Justification::centred);
    EXPECT_EQ (cellsFrom (wide, 50, 6), (std::vector<int>{ 1, 2, 3, 4, 5, 6 }));
}

TEST (GlyphText, WithoutAManifestOrderUsesTheDefaultOrder)
{
    StripFixture strip (14, 20, 40, {});
    const auto target = drawn (strip.bundle, "9% +", { 0, 0, 200, 20 });
    EXPECT_EQ (cellsFrom (target, 0, 4), (std::vector<int>{ 9, -1, 13, 12 }));
}

TEST (GlyphText, FallsBackToTheFont)
{
    StripFixture narrow (41, 0, 40, commonManifest); // a 1-pixel strip: cells narrower than a pixel
    const rk::ArtBundle noArt;

    for (const auto* art : std::initializer_list<const rk::ArtBundle*>{ &narrow.bundle, &noArt })
    {
        const auto target = drawn (*art, "88", { 0, 0, 200, 20 });
        EXPECT_TRUE (hasColour (target, juce::Colours::magenta));
        EXPECT_FALSE (hasColour (target, cellColour (8)));
    }

    // An empty text takes the font path: colour and font set, nothing drawn.
    StripFixture strip (41, 20, 40, commonManifest);
    juce::Image target (juce::Image::ARGB, 50, 20, true);
    juce::Graphics g (target);
    rk::drawGlyphText (g, strip.bundle, {}, { 0, 0, 50, 17 }, juce::Justification::centred, 1.0f,
                       juce::Colours::magenta);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 17.0f);
    EXPECT_FALSE (hasColour (target, juce::Colours::magenta));
    g.fillAll();
    EXPECT_EQ (target.getPixelAt (3, 3), juce::Colours::magenta) << "the fallback colour is left set";
}
