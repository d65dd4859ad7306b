/*
 * Draws text by copying character cells from an image strip, and falls back to an ordinary font
 * when the strip cannot serve. The strip attempt makes its checks before it draws anything, so a
 * false result means the fallback starts on untouched graphics.
 */
#include "rk/GlyphText.h"

#include "rk/Fonts.h"

namespace rk
{
namespace
{
// The order of a strip when no manifest gives one.
const char* const defaultGlyphOrder = "0123456789.-+ ";

bool drawFromStrip (juce::Graphics& g, const ArtBundle& art, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float displayScale)
{
    if (art.glyphs == nullptr || art.glyphs->maxScale == 0 || text.isEmpty())
        return false;

    const auto order = art.manifest.glyphOrder (defaultGlyphOrder);
    const auto& strip = art.glyphs->imageForScale (displayScale);

    if (!strip.isValid() || order.isEmpty())
        return false;

    // Integer division: a strip 145 pixels wide with the 14 default characters gives cells of 10,
    // and the last 5 columns go unused.
    const auto cellWidth = strip.getWidth() / order.length();
    const auto cellHeight = strip.getHeight();

    if (cellWidth < 1 || cellHeight < 1)
        return false;

    // A cell of 10 by 20 pixels in an area 30 high is drawn 15 wide.
    const auto drawnWidth = area.getHeight() / static_cast<float> (cellHeight) * static_cast<float> (cellWidth);
    const auto textWidth = static_cast<float> (text.length()) * drawnWidth;
    auto x = area.getX();

    // Text wider than the area makes this offset negative, so centred text overhangs both sides
    // equally.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x += (area.getWidth() - textWidth) * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x += area.getWidth() - textWidth;

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (auto p = text.getCharPointer(); !p.isEmpty(); x += drawnWidth)
    {
        const auto character = p.getAndAdvance();
        auto index = order.indexOfChar (character);

        // The exact character is tried first, so a strip with lower-case cells of its own uses
        // them.
        if (index < 0)
            index = order.indexOfChar (juce::CharacterFunctions::toUpperCase (character));

        // The loop header still advances x, which is what leaves the blank cell.
        if (index < 0)
            continue;

        const auto cell = strip.getClippedImage ({ cellWidth * index, 0, cellWidth, cellHeight });
        g.drawImage (cell, { x, area.getY(), drawnWidth, area.getHeight() }, juce::RectanglePlacement::stretchToFit,
                     false);
    }

    return true;
}
} // namespace

void drawGlyphText (juce::Graphics& g, const ArtBundle& art, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float displayScale, juce::Colour fallbackColour)
{
    if (drawFromStrip (g, art, text, area, justification, displayScale))
        return;

    g.setColour (fallbackColour);
    g.setFont (plainFont (area.getHeight()));
    g.drawText (text, area, justification, false);
}
} // namespace rk
