/*
 * Computes the position and size of the face's parts as rectangles, points and paths, and gathers
 * the places into one named list. Fixed tables hold the drips, smoke and flames; small functions
 * turn an index, and where needed a page, into a place. Dependent places come from a parent:
 * eyeWhite and pupil from eye, flapPivot from flap, dripBehind from drip. The mouth curves are
 * functions of an opening amount. Only constant tables outlive a call, and the random spots reseed
 * each time, so the functions can be called in any order.
 */
#include "FaceGeometry.h"

#include <cmath>

namespace FaceGeometry
{
namespace
{
using Rect = juce::Rectangle<float>;
using Point = juce::Point<float>;

// Drips hang from the underside of the body: x of the drip's centre, its width and its length.
struct DripPlace
{
    float x, width, length;
};

// dripCount returns the length of these tables, so a row added here also adds layout entries and
// two layers, the drip and the background behind it.
const DripPlace rareDrips[] = { { 92, 9, 19 },  { 148, 7, 14 }, { 203, 10, 22 }, { 262, 8, 16 },
                                { 318, 9, 20 }, { 377, 7, 13 }, { 430, 10, 18 } };
const DripPlace mediumDrips[] = { { 76, 8, 15 },  { 111, 10, 21 }, { 150, 7, 12 }, { 188, 9, 18 },
                                  { 229, 8, 14 }, { 268, 10, 23 }, { 306, 7, 13 }, { 344, 9, 19 },
                                  { 383, 8, 15 }, { 421, 10, 20 }, { 458, 7, 12 } };
// The body ends at y 394 (76 + 318), so a drip starts 5 pixels above that edge and overlaps it. A
// drip of length 19 shows 14 pixels below the body.
constexpr float dripTop = 389.0f;

// Smoke wisps rise from the top of the body, clear of the valve and the transformer.
const Rect mediumSmoke[] = { { 50, 4, 46, 74 }, { 128, 0, 42, 78 }, { 206, 6, 48, 72 }, { 282, 10, 42, 68 } };
// The smoke rectangles of both pages end at y 78, for example 2 + 76 here, two pixels below the
// body's top edge at 76. The last one here ends at x 348, just short of the valve at 352.
const Rect wellSmoke[] = {
    { 40, 2, 48, 76 }, { 108, 0, 44, 78 }, { 176, 4, 50, 74 }, { 248, 0, 44, 78 }, { 304, 8, 44, 70 }
};

// Flames lick up from the coals in front of the body on Well: the base point and the size.
struct FlamePlace
{
    float baseX, baseY, width, height;
};
const FlamePlace flames[] = { { 132, 414, 38, 66 }, { 294, 416, 44, 78 }, { 410, 413, 34, 60 } };

// A deterministic scatter of points inside a region, the same on every run.
Point scatter (juce::Random& random, Rect region)
{
    // x takes the first random number and y the second. Swapping these lines would move the
    // scattered points even though the seeds stay the same.
    const float x = region.getX() + random.nextFloat() * region.getWidth();
    const float y = region.getY() + random.nextFloat() * region.getHeight();
    return { x, y };
}

// Rounds to hundredths, so 474.0064 becomes 474.01. Derived places are rounded here, at the
// source, so that each caller gets the same value.
float twoPlaces (float v) { return std::round (v * 100.0f) / 100.0f; }
} // namespace

const char* pageWord (int page)
{
    static const char* const words[] = { "Rare", "Medium", "Well" };
    // An index outside 0 to 2 is clamped rather than read past the table: -1 gives "Rare" and 7
    // gives "Well".
    return words[juce::jlimit (0, 2, page)];
}

Rect wordHit (int page)
{
    static const Rect hits[] = { { 44.66f, 473.37f, 116.11f, 51.36f },
                                 { 186.0f, 473.37f, 152.0f, 51.36f },
                                 { 362.0f, 473.37f, 116.11f, 51.36f } };
    return hits[juce::jlimit (0, 2, page)];
}

juce::Path cableCentreLine()
{
    juce::Path p;
    p.startNewSubPath (cableRoot.x, cableRoot.y - 4.0f);
    // Both control points lie to the right of the two ends, so the cable bows out to about x 487
    // halfway down. With half the cable's thickness added it still fits the cable rectangle, whose
    // right edge is 502.
    p.cubicTo (492.0f, 118.0f, 493.0f, 190.0f, cableFar.x, cableFar.y - 8.0f);
    return p;
}

Rect coneRect() { return { coneCentre.x - coneRadius, coneCentre.y - coneRadius, 2 * coneRadius, 2 * coneRadius }; }

Rect flap (int index)
{
    // Six louvres across the cone, each hinged at its left end and kept inside the cone's disc so
    // that the cone, drawn over the page, hides the page's own louvres before the moving ones go on.
    const float dy = (static_cast<float> (index) - 2.5f) * 12.2f;
    // Half the width of the disc at this height, less a 5 pixel margin that keeps the louvre's
    // corners inside too. For index 0, dy is -30.5 and the half chord is 31.71 - 5 = 26.71, giving
    // the rectangle 474.01, 267.17, 53.43 by 6.6. An index beyond 0 to 5 can make the square
    // root's argument negative.
    const float halfChord = std::sqrt (coneRadius * coneRadius - dy * dy) - 5.0f;
    constexpr float height = 6.6f;
    return { twoPlaces (coneCentre.x - halfChord), twoPlaces (coneCentre.y + dy - height / 2),
             twoPlaces (2 * halfChord), height };
}

Point flapPivot (int index)
{
    const Rect r = flap (index);
    // The hinge sits 3 pixels in from the louvre's left end, at mid height: index 0 gives 477.01,
    // 270.47.
    return { twoPlaces (r.getX() + 3.0f), twoPlaces (r.getCentreY()) };
}

Rect eye (int index)
{
    return index == 0 ? Rect{ 84.4f, 161.66f, 47.34f, 29.92f } : Rect{ 200.6f, 161.66f, 47.34f, 29.92f };
}

Rect eyeWhite (int index)
{
    const Rect e = eye (index);
    return { twoPlaces (e.getX() + 5.0f), twoPlaces (e.getY() + 3.5f), twoPlaces (e.getWidth() - 10.0f),
             twoPlaces (e.getHeight() - 7.0f) };
}

Rect pupil (int index)
{
    const Rect e = eye (index);
    constexpr float size = 15.0f;
    // The pupils are moved 2 pixels towards each other and 1.5 down from the eye centres. For the
    // left eye, x is 108.07 - 7.5 + 2 = 102.57.
    return { twoPlaces (e.getCentreX() - size / 2 + (index == 0 ? 2.0f : -2.0f)),
             twoPlaces (e.getCentreY() - size / 2 + 1.5f), size, size };
}

namespace
{
// Mouth shape: lips across u in -1..1 (left to right corner), x = centre + u * halfWidth.
constexpr float mouthCentreX = 169.7f;
constexpr float mouthHalfWidth = 68.0f;
constexpr float mouthRestY = 232.0f;

// At the corners, where u is -1 or 1, both lip formulas give 219 whatever the opening, so the lips
// stay joined. In the middle this one rises from 232 when closed to 220 when wide open.
float upperLipY (float u, float opening) { return mouthRestY - 13.0f * u * u - opening * 12.0f * (1.0f - u * u); }

float lowerLipY (float u, float opening)
{
    // The power makes the jaw fuller than a parabola: at u = 0.5 the factor is 0.81 instead of
    // 0.75. The clamp keeps a rounding error from passing a negative base to pow, which would give
    // NaN. In the middle the lip drops from 235 to 293.
    const float bulge = std::pow (juce::jmax (0.0f, 1.0f - u * u), 0.75f);
    return mouthRestY - 13.0f * u * u + 3.0f * (1.0f - u * u) + opening * 58.0f * bulge;
}

juce::Path lipLine (bool upper, float opening)
{
    juce::Path p;
    constexpr int steps = 40;
    for (int i = 0; i <= steps; ++i)
    {
        const float u = -1.0f + 2.0f * static_cast<float> (i) / steps;
        const float x = mouthCentreX + u * mouthHalfWidth;
        const float y = upper ? upperLipY (u, opening) : lowerLipY (u, opening);
        if (i == 0)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }
    return p;
}
} // namespace

juce::Path mouthUpperLip (float opening) { return lipLine (true, opening); }
juce::Path mouthLowerLip (float opening) { return lipLine (false, opening); }

juce::Path mouthOpening (float opening)
{
    juce::Path p;
    // The lip lines are 3 pixels apart in the middle even at zero, so without this exit a closed
    // mouth would still get a thin filled shape.
    if (opening <= 0.0f)
        return p;
    constexpr int steps = 40;
    for (int i = 0; i <= steps; ++i)
    {
        const float u = -1.0f + 2.0f * static_cast<float> (i) / steps;
        const float x = mouthCentreX + u * mouthHalfWidth;
        if (i == 0)
            p.startNewSubPath (x, upperLipY (u, opening));
        else
            p.lineTo (x, upperLipY (u, opening));
    }
    // The lower lip is walked from right to left, so the outline carries on from the upper lip's
    // right corner and does not cross itself.
    for (int i = steps; i >= 0; --i)
    {
        const float u = -1.0f + 2.0f * static_cast<float> (i) / steps;
        p.lineTo (mouthCentreX + u * mouthHalfWidth, lowerLipY (u, opening));
    }
    p.closeSubPath();
    return p;
}

Rect glisten (int variant)
{
    static const Rect rects[] = { { 44, 82, 176, 46 }, { 262, 176, 138, 56 }, { 48, 316, 392, 62 } };
    return rects[juce::jlimit (0, 2, variant)];
}

int dripCount (int page)
{
    return page == 0   ? static_cast<int> (std::size (rareDrips))
           : page == 1 ? static_cast<int> (std::size (mediumDrips))
                       : 0;
}

Rect drip (int page, int index)
{
    // The index is not checked, so callers must stay below dripCount. Any page other than 0 reads
    // the Medium table, although Well has no drips.
    const DripPlace& d = page == 0 ? rareDrips[index] : mediumDrips[index];
    return { d.x - d.width / 2, dripTop, d.width, d.length };
}

// Grows the drip by 3 pixels at each side and 2 at top and bottom: the first Rare drip, 87.5, 389,
// 9 by 19, becomes 84.5, 387, 15 by 23.
Rect dripBehind (int page, int index) { return drip (page, index).expanded (3.0f, 2.0f); }

int smokeCount (int page)
{
    return page == 1   ? static_cast<int> (std::size (mediumSmoke))
           : page == 2 ? static_cast<int> (std::size (wellSmoke))
                       : 0;
}

Rect smoke (int page, int index) { return page == 1 ? mediumSmoke[index] : wellSmoke[index]; }

Rect flame (int index)
{
    const FlamePlace& f = flames[index];
    // The rectangle reaches 4 pixels below the base point. Flame 0 covers y 352 to 418 while its
    // base is at 414.
    return { f.baseX - f.width / 2, f.baseY - f.height + 4.0f, f.width, f.height };
}

Point flameBase (int index) { return { flames[index].baseX, flames[index].baseY }; }

Rect spark (int index)
{
    static const float sizes[][2] = { { 9.0f, 9.0f }, { 5.0f, 15.0f }, { 12.0f, 12.0f }, { 4.0f, 10.0f } };
    return { sparkFrom.getX() + 4.0f * static_cast<float> (index), sparkFrom.getY(), sizes[index][0], sizes[index][1] };
}

Point crackleSpot (int page, int index)
{
    // Fat crackles on the crust: along the top of the body, on the lower body and over the grill.
    juce::Random random (1207 + 31 * page);
    Point p;
    // Replays the seeded sequence up to the wanted index, so a spot is the same whether it is
    // asked for alone or in a loop. The zones take turns, so 40 spots put 10 in each; the last
    // zone is a strip down the body's left side.
    for (int i = 0; i <= index; ++i)
    {
        const int zone = i % 4;
        const Rect region = zone == 0   ? Rect{ 50, 82, 290, 18 }
                            : zone == 1 ? Rect{ 50, 322, 390, 56 }
                            : zone == 2 ? Rect{ 40, 384, 480, 14 }
                                        : Rect{ 40, 120, 40, 190 };
        p = scatter (random, region);
    }
    return { twoPlaces (p.x), twoPlaces (p.y) };
}

Point emberSpot (int page, int index)
{
    // Embers leave the coals: spread along the bed, a little below its top edge.
    juce::Random random (4409 + 17 * page);
    Point p;
    for (int i = 0; i <= index; ++i)
    {
        // Each ember has its own slot, 488 / 36 = 13.56 pixels wide, and the random number only
        // moves it within that slot. This spreads the embers along the whole bed: ember 0 lies
        // between x 36 and 49.56.
        const float x = coals.getX() + 10.0f
                        + (static_cast<float> (i) + random.nextFloat()) * (coals.getWidth() - 20.0f) / emberSpotCount;
        p = { x, coals.getY() + 8.0f + random.nextFloat() * 22.0f };
    }
    return { twoPlaces (p.x), twoPlaces (p.y) };
}

std::vector<Entry> layoutEntries()
{
    std::vector<Entry> out;
    auto rect = [&out] (const juce::String& name, Rect r) { out.push_back ({ name.toStdString(), r, false, false }); };
    auto point = [&out] (const juce::String& name, Point p) {
        out.push_back ({ name.toStdString(), { p.x, p.y, 0.0f, 0.0f }, true, false });
    };

    // These two bypass the helpers below because they set the integral flag, which the helpers
    // leave false.
    out.push_back ({ "content", { 0, 0, designSize, designSize }, false, true });
    out.push_back ({ "logo", logo, false, true });
    rect ("knob", knob);
    rect ("blend", blend);
    rect ("rareHit", wordHit (0));
    rect ("mediumHit", wordHit (1));
    rect ("wellHit", wordHit (2));
    rect ("indicator", indicator);
    rect ("warmRare", warm);
    rect ("sparkFrom", sparkFrom);
    for (int i = 0; i < sparkCount; ++i)
        rect ("spark" + juce::String (i), spark (i));
    for (int i = 0; i < flameCount; ++i)
    {
        rect ("flameWell" + juce::String (i), flame (i));
        point ("flameBaseWell" + juce::String (i), flameBase (i));
    }

    for (int page = 0; page < pageCount; ++page)
    {
        // Per-page names are the kind, then the page word, then the index, as in "flapRare0".
        // faceLayers builds its names the same way, so a change here must be made there too.
        const juce::String p = pageWord (page);
        const char* const variants[] = { "A", "B", "C" };
        for (int v = 0; v < 3; ++v)
            rect (juce::String ("coals") + variants[v] + p, coals);
        for (int v = 0; v < 3; ++v)
            rect (juce::String ("glisten") + variants[v] + p, glisten (v));
        rect ("indicator" + p, indicator);
        rect ("valveHot" + p, valve);
        rect ("valveDim" + p, valve);
        rect ("transformer" + p, transformer);
        rect ("cable" + p, cable);
        rect ("behind" + p, behind);
        rect ("cone" + p, coneRect());
        rect ("mouth" + p, mouth);
        point ("cableRoot" + p, cableRoot);
        point ("cableFar" + p, cableFar);
        point ("coneCentre" + p, coneCentre);
        for (int i = 0; i < flapCount; ++i)
        {
            rect ("flap" + p + juce::String (i), flap (i));
            point ("flapPivot" + p + juce::String (i), flapPivot (i));
        }
        for (int i = 0; i < 2; ++i)
        {
            rect ("eyeWhite" + p + juce::String (i), eyeWhite (i));
            rect ("eye" + p + juce::String (i), eye (i));
            rect ("pupil" + p + juce::String (i), pupil (i));
        }
        for (int i = 0; i < dripCount (page); ++i)
        {
            rect ("drip" + p + juce::String (i), drip (page, i));
            rect ("dripBehind" + p + juce::String (i), dripBehind (page, i));
        }
        for (int i = 0; i < smokeCount (page); ++i)
            rect ("smoke" + p + juce::String (i), smoke (page, i));
        for (int i = 0; i < crackleSpotCount; ++i)
            point ("crackleSpot" + p + juce::String (i), crackleSpot (page, i));
        for (int i = 0; i < emberSpotCount; ++i)
            point ("emberSpot" + p + juce::String (i), emberSpot (page, i));
    }
    return out;
}
} // namespace FaceGeometry
