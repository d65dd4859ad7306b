#pragma once

#include <juce_graphics/juce_graphics.h>

/** Hand-lettered words for the face: each letter is a few brush strokes on an em square.

    The face's words are drawn from these strokes rather than from an installed font, so the art
    comes out the same on every machine. Only the letters of the page words and the maker's
    initial exist.
*/
namespace Lettering
{
/** The centre line of the word's strokes, with a cap height of `capHeight` design pixels, centred
    on `centre` (the middle of the cap height), slanted a little forward. */
juce::Path wordStrokes (const juce::String& word, float capHeight, juce::Point<float> centre);

/** The stroke weight that suits a cap height. */
float strokeWeight (float capHeight);
} // namespace Lettering
