#pragma once

#include "rk/ArtBundle.h"

#include <juce_graphics/juce_graphics.h>

namespace rk
{
/**
    Draws text cell by cell from the bundle's "glyphs" strip (one character per equal cell, in the
    manifest's glyph order), each cell at the area's height with the cell's aspect ratio and without
    clipping; only the horizontal part of the justification counts there. A character missing from the
    order in both its own and its upper-case form leaves a blank cell of full width.

    Without a usable strip (none, not decodable, empty order, cells narrower than a pixel) or for an
    empty text, sets g's colour to fallbackColour and its font to plainFont of the area's height, and
    draws the text with juce::Graphics::drawText. Message thread, while painting.
*/
void drawGlyphText (juce::Graphics& g, const ArtBundle& art, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float displayScale, juce::Colour fallbackColour);
} // namespace rk
