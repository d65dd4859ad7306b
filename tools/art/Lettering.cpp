/*
 * Turns a word into brush centre lines. addLetter appends one letter's strokes in em units and
 * returns how far to move on; wordStrokes sets the letters side by side, then centres, slants,
 * scales and places the whole word in one transform. The result is a line to be stroked, not a
 * filled outline, and strokeWeight gives a width in proportion to the cap height.
 */
#include "Lettering.h"

namespace Lettering
{
namespace
{
// Letters on an em square: x from 0 to the advance, y from 0 (cap line) to 1 (baseline); the
// x-height sits at 0.38.
constexpr float xTop = 0.38f;

float addLetter (juce::Path& p, juce::juce_wchar c)
{
    // Starts a new stroke and leaves its end open, so a lineTo or quadraticTo that follows carries
    // on from (x1, y1). The order of calls within a letter therefore matters.
    auto line = [&p] (float x0, float y0, float x1, float y1)
    {
        p.startNewSubPath (x0, y0);
        p.lineTo (x1, y1);
    };
    auto bowl = [&p] (float cx, float cy, float rx, float ry)
    {
        p.addCentredArc (cx, cy, rx, ry, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
        p.closeSubPath();
    };

    switch (c)
    {
        case 'R':
            line (0, 1, 0, 0);
            p.lineTo (0.34f, 0);
            p.quadraticTo (0.6f, 0, 0.6f, 0.25f);
            p.quadraticTo (0.6f, 0.5f, 0.3f, 0.5f);
            p.lineTo (0, 0.5f);
            line (0.28f, 0.5f, 0.64f, 1);
            return 0.7f;
        case 'M':
            line (0, 1, 0.04f, 0);
            p.lineTo (0.38f, 0.66f);
            p.lineTo (0.72f, 0);
            p.lineTo (0.76f, 1);
            return 0.82f;
        case 'W':
            line (0, 0, 0.2f, 1);
            p.lineTo (0.44f, 0.32f);
            p.lineTo (0.68f, 1);
            p.lineTo (0.88f, 0);
            return 0.92f;
        case 'T':
            line (0, 0, 0.7f, 0);
            line (0.35f, 0, 0.35f, 1);
            return 0.72f;
        case 'a':
            bowl (0.25f, 0.7f, 0.24f, 0.3f);
            line (0.5f, xTop, 0.5f, 1);
            return 0.56f;
        case 'r':
            line (0, xTop, 0, 1);
            p.startNewSubPath (0, 0.62f);
            p.quadraticTo (0.08f, xTop, 0.34f, xTop + 0.02f);
            return 0.4f;
        case 'e':
            p.startNewSubPath (0.02f, 0.69f);
            p.lineTo (0.5f, 0.69f);
            // Angles run clockwise from the top, so the arc starts at the right, where the bar
            // ends, and goes anticlockwise over the top and left. It stops at the lower left, near
            // (0.07, 0.88), which leaves the letter open. The final false joins it to the bar as
            // one stroke.
            p.addCentredArc (0.26f, 0.69f, 0.245f, 0.31f, 0.0f, juce::MathConstants<float>::halfPi, -2.25f, false);
            return 0.56f;
        case 'd':
            bowl (0.25f, 0.7f, 0.24f, 0.3f);
            line (0.5f, 0, 0.5f, 1);
            return 0.56f;
        case 'i':
            line (0, xTop, 0, 1);
            // The dot is centred on x 0, right above the stem, so it reaches slightly left of the
            // letter's origin.
            p.addEllipse (-0.055f, 0.1f, 0.11f, 0.11f);
            return 0.14f;
        case 'u':
            p.startNewSubPath (0, xTop);
            p.lineTo (0, 0.76f);
            p.quadraticTo (0, 1, 0.24f, 1);
            p.quadraticTo (0.48f, 1, 0.48f, 0.74f);
            line (0.48f, xTop, 0.48f, 1);
            return 0.56f;
        case 'm':
            line (0, xTop, 0, 1);
            p.startNewSubPath (0, 0.58f);
            p.quadraticTo (0, xTop, 0.18f, xTop);
            p.quadraticTo (0.36f, xTop, 0.36f, 0.58f);
            p.lineTo (0.36f, 1);
            p.startNewSubPath (0.36f, 0.58f);
            p.quadraticTo (0.36f, xTop, 0.54f, xTop);
            p.quadraticTo (0.72f, xTop, 0.72f, 0.58f);
            p.lineTo (0.72f, 1);
            return 0.8f;
        case 'l':
            p.startNewSubPath (0, 0);
            p.lineTo (0, 0.84f);
            p.quadraticTo (0, 1, 0.12f, 1);
            return 0.18f;
        default:
            // An unknown character, a space included, draws nothing but still takes up half an em.
            return 0.5f;
    }
}
} // namespace

// A cap height of 40 gives a stroke 6 wide.
float strokeWeight (float capHeight) { return capHeight * 0.15f; }

juce::Path wordStrokes (const juce::String& word, float capHeight, juce::Point<float> centre)
{
    constexpr float spacing = 0.2f;
    juce::Path all;
    float x = 0;
    for (auto c : word)
    {
        juce::Path letter;
        const float advance = addLetter (letter, c);
        all.addPath (letter, juce::AffineTransform::translation (x, 0));
        x += advance + spacing;
    }
    // Takes off the gap added after the last letter. For "Rare" the advances sum to 2.22 and the
    // four gaps to 0.8, so x is 3.02 and the width 2.82. An empty word gives an empty path.
    const float width = x - spacing;
    // A forward slant about the middle of the cap height, then the size and the place.
    all.applyTransform (juce::AffineTransform::translation (-width / 2, -0.5f)
                            .sheared (-0.12f, 0.0f)
                            .scaled (capHeight)
                            .translated (centre));
    return all;
}
} // namespace Lettering
