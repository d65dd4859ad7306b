/*
 * Paints the face in design pixels with vector shapes and gradients, both as a whole page and as
 * the parts laid over it. drawScene() stacks the parts from back to front, and the same part
 * functions can be called alone, so a layer matches the page drawing it replaces. They agree
 * because they share the palette of the page, the places from FaceGeometry, and random generators
 * seeded with fixed numbers. Texture helpers paint beyond their area and rely on the caller's
 * clip. Functions that set a clip or transform restore it before they return, so the next part
 * starts from a clean graphics state.
 */
#include "ScenePainter.h"

#include "FaceGeometry.h"
#include "Lettering.h"

#include <cmath>

namespace ScenePainter
{
namespace geo = FaceGeometry;
using juce::Colour;
using juce::ColourGradient;
using juce::Path;
using Rect = juce::Rectangle<float>;
using Point = juce::Point<float>;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** The colours of one cooking strength. */
struct Palette
{
    // The table in palette() fills these fields by position, so a field that is added or moved
    // here has to be moved in each row there as well.
    Colour crustLight, crustMid, crustDark; ///< the body's crust, lit top to shaded bottom
    Colour sear;                            ///< the grill marks
    float searStrength;                     ///< how dark the grill marks are, 0..1
    float gloss;                            ///< how wet the surface looks, 0..1
    float charring;                         ///< how burnt, 0..1: cracks, soot and ash
    Colour sclera, scleraEdge, iris;
    Colour metal; ///< the tint of the hardware
    Colour sky;   ///< the air behind the character
};

const Palette& palette (int page)
{
    // The rows are Rare, Medium and Well. From one to the next the charring goes 0, 0.3, 1 and the
    // gloss 1, 0.5, 0.12, and many amounts below are multiplied by these two. A page outside 0 to
    // 2 gets the nearest row.
    static const Palette pages[] = {
        { Colour (0xffb4563c), Colour (0xff8a3526), Colour (0xff4c1812), Colour (0xff5e2217), 0.45f, 1.0f, 0.0f,
          Colour (0xfffbf3e8), Colour (0xffe7b9a9), Colour (0xff8a4a22), Colour (0xff9a9694), Colour (0xff2b201c) },
        { Colour (0xffb27a45), Colour (0xff87552c), Colour (0xff432714), Colour (0xff2c160b), 0.75f, 0.5f, 0.3f,
          Colour (0xfff6eddc), Colour (0xffd9c09c), Colour (0xff6a4020), Colour (0xff8a7a68), Colour (0xff2a221d) },
        { Colour (0xff6a4a34), Colour (0xff43301f), Colour (0xff1b130d), Colour (0xff0c0806), 0.95f, 0.12f, 1.0f,
          Colour (0xffeee4c8), Colour (0xffc9a27a), Colour (0xff4a2a14), Colour (0xff5e5650), Colour (0xff231b18) },
    };
    return pages[juce::jlimit (0, 2, page)];
}

Path bodyPath()
{
    // One outline serves as the fill, the clip and the rim of the body, and as the clip of the
    // warm blush, so their edges coincide.
    Path p;
    p.addRoundedRectangle (geo::body, geo::bodyCorner);
    return p;
}

void fillLinear (juce::Graphics& g, const Path& p, Colour c1, Point p1, Colour c2, Point p2)
{
    // The gradient runs along the line between the two points. Callers that want a purely vertical
    // shade give both points the same x, often 0, since only the direction and the distance count.
    g.setGradientFill (ColourGradient (c1, p1, c2, p2, false));
    g.fillPath (p);
}

/** A soft round glow: the colour at `alpha` in the middle, fading to nothing at the radius. */
void glow (juce::Graphics& g, Point centre, float rx, float ry, Colour c, float alpha)
{
    // The gradient is made as a circle of radius rx, because a radial gradient has a single
    // radius. The transform below then squashes it to the height ry.
    ColourGradient grad (c.withAlpha (alpha), centre, c.withAlpha (0.0f), centre.translated (rx, 0), true);
    grad.addColour (0.45, c.withAlpha (alpha * 0.55f));
    juce::Graphics::ScopedSaveState save (g);
    // The scale is taken about the centre, so the glow keeps its place. With rx 360 and ry 150 the
    // circle is pressed to about 0.42 of its height. rx must not be 0, as it is the divisor.
    g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, centre.x, centre.y));
    g.setGradientFill (grad);
    g.fillEllipse (centre.x - rx, centre.y - rx, 2 * rx, 2 * rx);
}

/** Soft blotches of colour inside the current clip: the slow mottling of a seared surface. */
void mottle (juce::Graphics& g, Rect area, int seed, int count, float minSize, float maxSize, Colour light, Colour dark,
             float alpha)
{
    // The seed fixes the pattern, so a page and a layer drawn with the same seed carry the same
    // blotches. Callers give different seeds to different surfaces so that the patterns do not
    // repeat.
    juce::Random random (seed);
    for (int i = 0; i < count; ++i)
    {
        // The centre lies inside the area, but the blotch reaches up to maxSize beyond it, which
        // is why a clip has to be set by the caller.
        const float size = minSize + random.nextFloat() * (maxSize - minSize);
        const float x = area.getX() + random.nextFloat() * area.getWidth();
        const float y = area.getY() + random.nextFloat() * area.getHeight();
        const Colour c = random.nextBool() ? light : dark;
        glow (g, { x, y }, size, size * (0.6f + 0.4f * random.nextFloat()), c,
              alpha * (0.5f + 0.5f * random.nextFloat()));
    }
}

/** Fine grain: tiny specks inside the current clip. */
void grain (juce::Graphics& g, Rect area, int seed, int count, Colour light, Colour dark, float alpha)
{
    juce::Random random (seed);
    for (int i = 0; i < count; ++i)
    {
        // Specks are between 0.5 and 1.8 across and keep 40 to 100 per cent of the given alpha, so
        // the grain looks uneven instead of like a regular screen.
        const float size = 0.5f + random.nextFloat() * 1.3f;
        const float x = area.getX() + random.nextFloat() * area.getWidth();
        const float y = area.getY() + random.nextFloat() * area.getHeight();
        g.setColour ((random.nextBool() ? light : dark).withAlpha (alpha * (0.4f + 0.6f * random.nextFloat())));
        g.fillEllipse (x - size / 2, y - size / 2, size, size * (0.6f + 0.5f * random.nextFloat()));
    }
}

/** An irregular lump: a closed, rounded polygon around a centre. */
Path lump (juce::Random& random, Point centre, float rx, float ry, int corners)
{
    Path p;
    for (int i = 0; i < corners; ++i)
    {
        // A corner is shifted by at most 0.35 of a step, so the corners stay in order around the
        // centre and the outline cannot cross itself. With 7 corners a step is about 51 degrees
        // and the shift at most 18.
        const float a = twoPi * (static_cast<float> (i) + 0.35f * random.nextFloat()) / static_cast<float> (corners);
        // The distance is 75 to 100 per cent of the radii, so a lump never reaches outside its
        // ellipse. Two numbers are drawn per corner, and the caller's generator moves on by that
        // much.
        const float r = 0.75f + 0.25f * random.nextFloat();
        const Point q{ centre.x + std::sin (a) * rx * r, centre.y - std::cos (a) * ry * r };
        if (i == 0)
            p.startNewSubPath (q);
        else
            p.lineTo (q);
    }
    p.closeSubPath();
    // The rounding follows the smaller radius, so a flat lump keeps its shape instead of being
    // rounded away.
    return p.createPathWithRoundedCorners (juce::jmin (rx, ry) * 0.45f);
}

// The air, the grill and the coals -----------------------------------------------------------------

void drawBackground (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    const Rect all{ 0, 0, geo::designSize, geo::designSize };
    g.setGradientFill (
        ColourGradient (pal.sky.brighter (0.15f), { 280, 40 }, Colour (0xff151210), { 280, 560 }, false));
    g.fillRect (all);
    // The fire below lights the air warm; the corners stay dark.
    glow (g, { 280, 430 }, 360, 150, Colour (0xffb0401a), page == 2 ? 0.3f : 0.2f);
    // This cooler light high up lifts the wall behind the character from the dark, against the
    // warm glow by the fire.
    glow (g, { 280, 140 }, 330, 210, pal.sky.brighter (0.5f), 0.18f);
    {
        // A sooty brick wall behind the grill, darker toward the fire as the page cooks.
        juce::Graphics::ScopedSaveState save (g);
        // The wall stops at y 404. The clip cuts the last row of bricks, which starts at 399, and
        // also holds back the blotches and grain below.
        g.reduceClipRegion (juce::Rectangle<int> (0, 0, 560, 404));
        juce::Random random (60 + page);
        constexpr float brickH = 21.0f, brickW = 52.0f, mortar = 2.4f;
        for (int row = 0; row * brickH < 404.0f; ++row)
        {
            const float y = static_cast<float> (row) * brickH;
            // Even rows start half a brick further left than odd ones, at -32 against -6, which
            // gives the usual bond. Both start left of the edge so that no gap shows there.
            for (float x = (row % 2 == 0 ? -brickW / 2 : 0.0f) - 6.0f; x < 560.0f; x += brickW)
            {
                const Rect brick{ x + mortar / 2, y + mortar / 2, brickW - mortar, brickH - mortar };
                const Colour tone = Colour (0xff4a2c22)
                                        .interpolatedWith (Colour (0xff2a2420), random.nextFloat())
                                        .withMultipliedBrightness (0.75f + 0.35f * random.nextFloat());
                // The bricks are only partly opaque, so the two glows painted before them still
                // tint the wall.
                g.setGradientFill (ColourGradient (tone.withAlpha (0.55f), brick.getTopLeft(),
                                                   tone.darker (0.6f).withAlpha (0.55f), brick.getBottomLeft(), false));
                g.fillRoundedRectangle (brick, 2.5f);
                g.setColour (Colour (0xff8a6a5a).withAlpha (0.08f));
                g.fillRect (brick.withHeight (1.0f));
            }
        }
        mottle (g, { 0, 0, 560, 404 }, 71 + page, 60, 20, 70, Colour (0xff5a5048), Colour (0xff050404), 0.22f);
        grain (g, { 0, 0, 560, 404 }, 72 + page, 900, Colour (0xff8a7a6a), Colour (0xff000000), 0.2f);
    }
    // Vignette.
    ColourGradient v (Colour (0x00000000), { 280, 250 }, Colour (0xaa000000), { 0, -60 }, true);
    // The dark ring reaches its full strength about 418 pixels from (280, 250), which is the
    // distance of the two lower corners. The upper corners are nearer and get about 90 per cent of
    // it.
    g.setGradientFill (v);
    g.fillRect (all);
}

struct Coal
{
    Path shape;
    Point centre;
    float radius;
    // The group decides which of the three glow variants lights this coal.
    int group;
};

const std::vector<Coal>& coalLumps()
{
    // The bed is built once and then shared: drawFireBox() paints the dim coals and drawCoalGlow()
    // the hot ones from the same shapes, so a glow always lies exactly on its coal. Nothing here
    // depends on the page.
    static const std::vector<Coal> lumps = []
    {
        std::vector<Coal> out;
        juce::Random random (9001);
        const Rect bed = geo::coals;
        // Three rows, the back row higher and smaller; each lump belongs to one of three glow groups.
        for (int row = 0; row < 3; ++row)
        {
            // The rows run from the back to the front, each 15 pixels lower and with larger lumps,
            // so the nearer coals overlap those behind when the list is drawn in order.
            const float y = bed.getY() + 16.0f + static_cast<float> (row) * 15.0f;
            const float size = 9.0f + static_cast<float> (row) * 2.5f;
            float x = bed.getX() + 6.0f + random.nextFloat() * 10.0f;
            while (x < bed.getRight() - 8.0f)
            {
                const float rx = size * (0.8f + 0.5f * random.nextFloat());
                const float ry = rx * (0.55f + 0.2f * random.nextFloat());
                const Point c{ x + rx, y + (random.nextFloat() - 0.5f) * 6.0f };
                // The group is taken from the count before the lump is added. Because 7 leaves 1
                // when divided by 3, the groups simply run 0, 1, 2, 0 and neighbours in a row
                // flicker apart.
                out.push_back (
                    { lump (random, c, rx, ry, 7 + random.nextInt (3)), c, rx, static_cast<int> (out.size() * 7 % 3) });
                // A lump is up to 2 radii wide but the next begins after 1.7 radii plus up to 4
                // pixels, so they mostly crowd together. The step is always positive, which ends
                // the loop.
                x += rx * 1.7f + random.nextFloat() * 4.0f;
            }
        }
        return out;
    }();
    return lumps;
}

void drawFireBox (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    const Rect box = geo::fireBox;
    Path trough;
    trough.addRoundedRectangle (box, 6.0f);
    fillLinear (g, trough, Colour (0xff262320), { 0, box.getY() }, Colour (0xff0d0c0b), { 0, box.getBottom() });
    // The coals lie in the trough, dim at rest: the glow layers light them.
    for (const auto& coal : coalLumps())
    {
        // The light falls from the upper left of each coal, in step with the light on the body.
        fillLinear (g, coal.shape, Colour (0xff3a3430),
                    coal.centre.translated (-coal.radius * 0.4f, -coal.radius * 0.6f), Colour (0xff121110),
                    coal.centre.translated (0, coal.radius));
        // The dull red outline gets stronger with the charring, from an alpha of 0.35 on Rare to
        // 0.6 on Well.
        g.setColour (Colour (0xff7a2a12).withAlpha (0.35f + 0.25f * pal.charring));
        g.strokePath (coal.shape, juce::PathStrokeType (0.6f));
    }
    juce::Graphics::ScopedSaveState save (g);
    // The clip lasts to the end of the function. It keeps the ash inside the trough and also trims
    // the lip to the trough's rounded corners.
    g.reduceClipRegion (trough);
    grain (g, box, 313, 420, Colour (0xff8a7a6a), Colour (0xff000000), 0.35f);
    // The trough's front lip.
    Path lip;
    lip.addRoundedRectangle (box.getX(), box.getBottom() - 9.0f, box.getWidth(), 9.0f, 3.0f);
    fillLinear (g, lip, Colour (0xff4a4440), { 0, box.getBottom() - 9.0f }, Colour (0xff1a1816),
                { 0, box.getBottom() });
}

void drawGrillRods (juce::Graphics& g)
{
    for (int i = 0; i < 2; ++i)
    {
        // The rods lie at y 384 and 401, in fixed coordinates. They are painted before the body,
        // which therefore rests on top of them.
        const float y = 384.0f + static_cast<float> (i) * 17.0f;
        Path rod;
        rod.addRoundedRectangle (8.0f, y, 544.0f, 5.0f, 2.5f);
        fillLinear (g, rod, Colour (0xff8a8480), { 0, y }, Colour (0xff2a2624), { 0, y + 5.0f });
    }
}

// The body -----------------------------------------------------------------------------------------

void drawBody (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    const Path body = bodyPath();
    const Rect b = geo::body;

    // Its shadow on the grill.
    glow (g, { b.getCentreX(), b.getBottom() + 2 }, b.getWidth() * 0.55f, 16, Colour (0xff000000), 0.6f);

    // The body is filled before the clip is set, so its edge is smoothed once by the fill; the
    // texture that follows stays inside.
    ColourGradient crust (pal.crustLight, { 0, b.getY() }, pal.crustDark, { 0, b.getBottom() }, false);
    crust.addColour (0.45, pal.crustMid);
    g.setGradientFill (crust);
    g.fillPath (body);

    juce::Graphics::ScopedSaveState save (g);
    // From here to the end of the function everything is cut to the body. The shadow above had to
    // come earlier, as it lies mostly outside.
    g.reduceClipRegion (body);

    // Broad light from the upper left, and the red of the coals from below.
    glow (g, { 170, 120 }, 300, 170, pal.crustLight.brighter (0.4f), 0.35f);
    glow (g, { 290, 420 }, 330, 70, Colour (0xffd0501c), 0.25f);
    // Each texture on the body has a seed base of its own plus the page. One can be changed
    // without reshuffling the others, and the three pages do not look like recoloured copies.
    mottle (g, b, 100 + page, 140, 8, 34, pal.crustLight.brighter (0.2f), pal.crustDark, 0.16f);

    // Grill marks: seared bands across the body, one way on Rare, cross-hatched once it has been
    // turned on the grill (Medium, Well), the second set fainter.
    const int directions = page == 0 ? 1 : 2;
    for (int d = 0; d < directions; ++d)
    {
        // The second direction gets 60 per cent of the strength and narrower strokes, so the later
        // set of marks does not hide the first.
        const float strength = pal.searStrength * (d == 0 ? 1.0f : 0.6f);
        for (int i = 0; i < 8; ++i)
        {
            Path band;
            if (d == 0)
            {
                // The bands are 92 apart and start outside the body on the left. They run from y
                // 420 to y 50 and are left for the clip to trim.
                const float x0 = -40.0f + static_cast<float> (i) * 92.0f;
                band.startNewSubPath (x0, 420.0f);
                band.lineTo (x0 + 150.0f, 50.0f);
            }
            else
            {
                const float x0 = -60.0f + static_cast<float> (i) * 92.0f;
                band.startNewSubPath (x0, 50.0f);
                band.lineTo (x0 + 170.0f, 420.0f);
            }
            for (int w = 0; w < 3; ++w)
            {
                // Three strokes on one line, 12, 9 and 6 wide, grow darker toward the middle.
                // Their alphas are 0.22, 0.52 and 0.82 of the strength, which gives the mark a
                // soft scorched edge without a blur.
                g.setColour (pal.sear.withAlpha (strength * (0.22f + 0.3f * static_cast<float> (w))));
                g.strokePath (band, juce::PathStrokeType ((d == 0 ? 12.0f : 9.0f) - 3.0f * static_cast<float> (w)));
            }
            // A lighter, caramelised edge beside each mark.
            g.setColour (pal.crustLight.brighter (0.3f).withAlpha (0.12f * (1.0f - pal.charring * 0.6f)));
            g.strokePath (band, juce::PathStrokeType (2.0f), juce::AffineTransform::translation (-8.0f, -2.0f));
        }
    }

    // The fat along the top edge: creamy on Rare, golden on Medium, crisp and black on Well.
    {
        const Colour fat = page == 0 ? Colour (0xffe8c0b0) : page == 1 ? Colour (0xffd8a060) : Colour (0xff2a1a10);
        Path cap;
        cap.startNewSubPath (b.getX(), b.getY());
        cap.lineTo (b.getRight(), b.getY());
        cap.lineTo (b.getRight(), b.getY() + 16);
        // The lower edge of the fat is a row of small arcs, 14 wide, laid from right to left. The
        // last one may run past the left edge, where the clip cuts it off.
        juce::Random random (150 + page);
        for (float x = b.getRight(); x > b.getX(); x -= 14.0f)
            cap.quadraticTo (x - 7.0f, b.getY() + 13.0f + 5.0f * random.nextFloat(), x - 14.0f,
                             b.getY() + 15.0f + 3.0f * random.nextFloat());
        cap.closeSubPath();
        g.setGradientFill (ColourGradient (fat.brighter (0.2f).withAlpha (0.85f), { 0, b.getY() },
                                           fat.darker (0.3f).withAlpha (0.55f), { 0, b.getY() + 18 }, false));
        g.fillPath (cap);
        g.setColour (pal.crustDark.withAlpha (0.35f));
        g.strokePath (cap, juce::PathStrokeType (1.2f));
    }
    // Marbling: thin pale veins through the meat of the body.
    if (pal.charring < 1.0f)
    {
        // Well skips the veins altogether, as its charring of 1 would fade them to nothing. Rare
        // draws them at an alpha of 0.07 and Medium at about 0.05.
        juce::Random random (170 + page);
        for (int i = 0; i < 14; ++i)
        {
            Point p{ b.getX() + random.nextFloat() * b.getWidth(),
                     b.getY() + 24 + random.nextFloat() * (b.getHeight() - 40) };
            Path vein;
            vein.startNewSubPath (p);
            float a = random.nextFloat() * twoPi;
            for (int k = 0; k < 4; ++k)
            {
                // The direction changes by at most 0.6 radians per step, so a vein wanders but
                // does not fold back sharply.
                a += (random.nextFloat() - 0.5f) * 1.2f;
                const Point next = p + Point{ std::cos (a), std::sin (a) } * (10.0f + random.nextFloat() * 14.0f);
                vein.quadraticTo (p + Point{ std::cos (a + 0.6f), std::sin (a + 0.6f) } * 6.0f, next);
                p = next;
            }
            const Colour veinColour = page == 0 ? Colour (0xfff0c8c0) : Colour (0xffe0b890);
            const float width = 3.0f + 3.0f * random.nextFloat();
            g.setColour (veinColour.withAlpha (0.07f * (1.0f - pal.charring)));
            // The vein is stroked twice, first wide and then at 40 per cent of that width. The
            // overlap makes a denser core with a softer border.
            g.strokePath (vein,
                          juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (veinColour.withAlpha (0.07f * (1.0f - pal.charring)));
            g.strokePath (
                vein, juce::PathStrokeType (width * 0.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    grain (g, b, 200 + page, 1300, pal.crustLight.brighter (0.6f), Colour (0xff100805), 0.28f);

    if (pal.charring > 0.0f)
    {
        // Soot patches, cracks in the crust with a faint glow in them, and ash.
        mottle (g, b, 300 + page, 60, 10, 40, Colour (0xff0a0806), Colour (0xff000000), 0.3f * pal.charring);
        juce::Random random (400 + page);
        // The count is cut to a whole number: 26 times 0.3 gives 7 cracks on Medium, and Well gets
        // all 26.
        const int cracks = static_cast<int> (26 * pal.charring);
        for (int i = 0; i < cracks; ++i)
        {
            Point p{ b.getX() + random.nextFloat() * b.getWidth(), b.getY() + random.nextFloat() * b.getHeight() };
            Path crack;
            crack.startNewSubPath (p);
            float a = random.nextFloat() * twoPi;
            for (int s = 0; s < 5; ++s)
            {
                a += (random.nextFloat() - 0.5f) * 1.4f;
                p += Point{ std::cos (a), std::sin (a) } * (4.0f + random.nextFloat() * 7.0f);
                crack.lineTo (p);
            }
            g.setColour (Colour (0xff050302).withAlpha (0.8f));
            g.strokePath (crack,
                          juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            // A thin orange line inside the wider black one looks like fire seen through the
            // crack. It gets brighter with the charring.
            g.setColour (Colour (0xffc04a18).withAlpha (0.35f * pal.charring));
            g.strokePath (crack, juce::PathStrokeType (0.5f));
        }
        grain (g, b, 500 + page, static_cast<int> (380 * pal.charring), Colour (0xffb8b0a8), Colour (0xff8a8078), 0.5f);
    }

    if (pal.gloss > 0.0f)
    {
        // Wet highlights that stay: small bright streaks on the upper crust.
        juce::Random random (600 + page);
        for (int i = 0; i < 26; ++i)
        {
            const float x = b.getX() + 20 + random.nextFloat() * (b.getWidth() - 40);
            const float y = b.getY() + 8 + random.nextFloat() * 90;
            const float w = 3 + random.nextFloat() * 9;
            // The strength follows the gloss, so the same number of streaks is clear on Rare and
            // hardly visible on Well.
            g.setColour (Colour (0xfffff0e0).withAlpha (0.18f * pal.gloss));
            g.fillEllipse (x, y, w, w * 0.35f);
        }
    }

    // The rim: a dark edge and a light along the top.
    g.setColour (Colour (0xff000000).withAlpha (0.45f));
    // A stroke is centred on the outline and the clip removes its outer half, so of 10 and 4
    // pixels 5 and 2 remain inside. Where both overlap, right at the edge, the rim is darkest.
    g.strokePath (body, juce::PathStrokeType (10.0f));
    g.setColour (Colour (0xff000000).withAlpha (0.35f));
    g.strokePath (body, juce::PathStrokeType (4.0f));
    Path top;
    // The light stops 28 pixels short of both sides so that it does not run into the rounded
    // corners.
    top.startNewSubPath (b.getX() + 28, b.getY() + 3.0f);
    top.lineTo (b.getRight() - 28, b.getY() + 3.0f);
    g.setColour (pal.crustLight.brighter (0.8f).withAlpha (0.3f + 0.25f * pal.gloss));
    g.strokePath (top, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** Brows, cheeks and the sockets of the eyes: the face drawn into the crust. */
void drawFaceMarks (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    for (int i = 0; i < 2; ++i)
    {
        const Rect e = geo::eye (i);
        // The socket: a dark rim just outside the eye.
        g.setColour (Colour (0xff1a0805).withAlpha (0.85f));
        // The socket is larger than the eye drawn over it later, so what stays visible is a ring
        // of about 3 pixels.
        g.fillEllipse (e.expanded (2.6f, 2.4f));
        // The brow, a ridge of crust raised above the eye.
        Path brow;
        // The brows tell how cooked it feels: raised and cheerful on Rare, level on Medium, knitted
        // down toward the middle on Well.
        const float inner = page == 0 ? 0.0f : page == 1 ? 0.0f : 5.0f;
        const float outer = page == 0 ? 1.0f : page == 1 ? 0.0f : -3.0f;
        const float arch = page == 0 ? 15.0f : page == 1 ? 11.0f : 6.0f;
        // The two minus signs cancel, so the offset is simply added. For the left eye on Well the
        // outer end is at 5 above the eye's top and the inner end 3 below it; for the right eye
        // the two offsets swap, which mirrors the brow.
        const float leftY = e.getY() - 2 + (i == 0 ? -outer : -inner) * -1.0f;
        const float rightY = e.getY() - 2 + (i == 0 ? -inner : -outer) * -1.0f;
        brow.startNewSubPath (e.getX() - 3, leftY);
        brow.quadraticTo (e.getCentreX(), e.getY() - arch, e.getRight() + 3, rightY);
        g.setColour (pal.crustDark.withAlpha (0.8f));
        g.strokePath (brow, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (pal.crustLight.brighter (0.35f).withAlpha (0.7f));
        // The lighter stroke is thinner and 1.6 higher than the dark one, so the brow looks like a
        // ridge lit from above.
        g.strokePath (brow, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0, -1.6f));
        // A shadow under the eye and a cheek.
        glow (g, { e.getCentreX(), e.getBottom() + 6 }, 26, 7, Colour (0xff000000), 0.25f);
        glow (g, { e.getCentreX() + (i == 0 ? -4.0f : 4.0f), e.getBottom() + 30 }, 24, 15,
              page == 0 ? Colour (0xffe05a4a) : pal.crustLight, page == 0 ? 0.3f : 0.18f);
    }
}

void drawKnobSocket (juce::Graphics& g, Rect r, int ticks)
{
    // The socket is drawn before the insert, which covers its middle. The ring and the ticks
    // around it do not turn with the knob.
    const Point c = r.getCentre();
    const float radius = r.getWidth() / 2;
    // Tick marks over the sweep, seven o'clock to five o'clock.
    for (int i = 0; i < ticks; ++i)
    {
        // The angles divide by ticks - 1, so at least two ticks are needed. With 11 they stand 30
        // degrees apart, with 5 they stand 75 apart, and the first and last lie on the ends of the
        // sweep.
        const float a =
            juce::degreesToRadians (-150.0f + 300.0f * static_cast<float> (i) / static_cast<float> (ticks - 1));
        // Angle 0 points up and grows clockwise, because y runs downward on this canvas. The same
        // form of sine and cosine is used for the knob ridges and the ring's screws.
        const Point dir{ std::sin (a), -std::cos (a) };
        Path tick;
        tick.startNewSubPath (c + dir * (radius + 4.5f));
        // The ticks at both ends are longer, 10 against 7.5, to mark where the knob stops.
        tick.lineTo (c + dir * (radius + (i == 0 || i == ticks - 1 ? 10.0f : 7.5f)));
        g.setColour (Colour (0xff000000).withAlpha (0.5f));
        g.strokePath (tick, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0.6f, 0.8f));
        g.setColour (Colour (0xfff0dcb4));
        g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    // The well the knob sits in: a dark recess with a bright lower lip.
    glow (g, c.translated (0, 3), radius + 8, radius + 8, Colour (0xff000000), 0.55f);
    g.setGradientFill (ColourGradient (Colour (0xff0c0807), c.translated (0, -radius), Colour (0xff5a4a40),
                                       c.translated (0, radius + 3), false));
    // The recess is 3 pixels wider than the knob all round, so a rim of it stays visible once the
    // insert is in place.
    g.fillEllipse (r.expanded (3.0f));
}

void drawIndicatorJewel (juce::Graphics& g)
{
    const Rect r = geo::indicator;
    g.setGradientFill (
        ColourGradient (Colour (0xffd8d0c8), r.getTopLeft(), Colour (0xff3a3430), r.getBottomRight(), false));
    g.fillEllipse (r.expanded (2.0f));
    g.setColour (Colour (0xff0a0807));
    g.fillEllipse (r.reduced (1.0f));
    // The seed and the arguments for the coal are the same as in drawIndicatorGlow(), which makes
    // the lit coal fit this one exactly. Change them in both places or in neither.
    juce::Random random (77);
    const Path coal = lump (random, r.getCentre(), 7.0f, 6.0f, 7);
    fillLinear (g, coal, Colour (0xff4a3a34), r.getTopLeft(), Colour (0xff140e0c), r.getBottomRight());
    g.setColour (Colour (0xff8a2a10).withAlpha (0.6f));
    g.strokePath (coal, juce::PathStrokeType (0.7f));
}

void drawJack (juce::Graphics& g)
{
    // The socket sits 6 pixels below the cable's end, so the plug, which reaches 5 below that end,
    // covers its upper half.
    const Point c{ geo::cableFar.x, geo::cableFar.y + 6.0f };
    g.setColour (Colour (0xff000000).withAlpha (0.5f));
    g.fillEllipse (c.x - 9, c.y - 6, 18, 13);
    g.setGradientFill (
        ColourGradient (Colour (0xffe8e4e0), c.translated (-6, -5), Colour (0xff4a4642), c.translated (6, 5), false));
    g.fillEllipse (c.x - 8, c.y - 5.5f, 16, 11);
    g.setColour (Colour (0xff121010));
    g.fillEllipse (c.x - 4, c.y - 3, 8, 6);
}

void drawSpeakerRing (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    const Point c = geo::coneCentre;
    const float r = geo::coneRingRadius;
    glow (g, c.translated (0, 4), r + 10, r + 8, Colour (0xff000000), 0.6f);
    g.setGradientFill (ColourGradient (pal.metal.brighter (0.9f), c.translated (-r, -r), pal.metal.darker (1.5f),
                                       c.translated (r, r), false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour (Colour (0xff0a0908));
    // The dark disc leaves a metal ring 4 pixels wide. The cone is painted over its middle
    // afterwards.
    g.fillEllipse (c.x - r + 4, c.y - r + 4, 2 * r - 8, 2 * r - 8);
    for (int i = 0; i < 4; ++i)
    {
        const float a = pi / 4 + static_cast<float> (i) * pi / 2;
        // The four screws stand on the diagonals, and 2.2 inside the edge puts them in the middle
        // of the 4 pixel ring.
        const Point s = c + Point{ std::sin (a), -std::cos (a) } * (r - 2.2f);
        g.setColour (Colour (0xff1a1816));
        g.fillEllipse (s.x - 2.0f, s.y - 2.0f, 4.0f, 4.0f);
        g.setColour (pal.metal.brighter (1.2f));
        g.fillEllipse (s.x - 1.2f, s.y - 1.5f, 2.0f, 1.6f);
    }
}

void drawValve (juce::Graphics& g, int page);

Path valveGlass()
{
    const Rect v = geo::valve;
    Path p;
    // Only the two upper corners are rounded. The straight lower edge reaches 4 pixels over the
    // base, so no gap shows between them. The valve and its hot and dim layers all use this
    // outline, which is why they line up.
    p.addRoundedRectangle (v.getX() + 3, v.getY(), v.getWidth() - 6, 72.0f, 17.0f, 17.0f, true, true, false, false);
    return p;
}

void drawWordBoard (juce::Graphics& g, int page)
{
    const Rect board = geo::wordBoard;
    Path plate;
    plate.addRoundedRectangle (board, 9.0f);
    glow (g, board.getCentre().translated (0, 6), board.getWidth() * 0.55f, 40, Colour (0xff000000), 0.6f);
    fillLinear (g, plate, Colour (0xff3c3632), board.getTopLeft(), Colour (0xff191614), board.getBottomLeft());
    {
        juce::Graphics::ScopedSaveState save (g);
        // The texture has a clip of its own in this block, because the outline strokes after it
        // must not be cut along the edge of the plate.
        g.reduceClipRegion (plate);
        mottle (g, board, 800, 40, 6, 20, Colour (0xff6a5e56), Colour (0xff000000), 0.2f);
        grain (g, board, 801, 700, Colour (0xffa09488), Colour (0xff000000), 0.3f);
    }
    g.setColour (Colour (0xff000000).withAlpha (0.7f));
    g.strokePath (plate, juce::PathStrokeType (2.0f));
    g.setColour (Colour (0xff8a8078).withAlpha (0.5f));
    // The pale outline is shifted down by 1.2, so it shows beside the dark one as a thin bevel.
    g.strokePath (plate, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0, 1.2f));
    for (const Point rivet :
         { board.getTopLeft().translated (10, 10), board.getTopRight().translated (-10, 10),
           board.getBottomLeft().translated (10, -10), board.getBottomRight().translated (-10, -10) })
    {
        g.setGradientFill (ColourGradient (Colour (0xffc8c0b8), rivet.translated (-2, -2), Colour (0xff2a2624),
                                           rivet.translated (2, 2), false));
        g.fillEllipse (rivet.x - 3, rivet.y - 3, 6, 6);
    }

    for (int w = 0; w < geo::pageCount; ++w)
    {
        const Rect hit = geo::wordHit (w);
        // The same letters are drawn for all the words; only the current page's word gets the
        // halo, the bright gradient and the underline.
        const bool current = w == page;
        const float cap = 25.0f;
        const Point centre = hit.getCentre().translated (0, -2.0f);
        const Path strokes = Lettering::wordStrokes (geo::pageWord (w), cap, centre);
        const float weight = Lettering::strokeWeight (cap);
        const juce::PathStrokeType brush (weight, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        if (current)
        {
            for (int k = 0; k < 4; ++k)
            {
                // Four strokes, 12 down to 3 wider than the letters, each at an alpha of 0.09, add
                // up to about 0.31 next to the letters and fade outward in steps.
                g.setColour (Colour (0xffff8a2a).withAlpha (0.09f));
                g.strokePath (strokes,
                              juce::PathStrokeType (weight + 12.0f - 3.0f * static_cast<float> (k),
                                                    juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        }
        g.setColour (Colour (0xff000000).withAlpha (0.7f));
        // The shadow goes between the halo and the letters, so it also darkens the halo and keeps
        // the word crisp on its glow.
        g.strokePath (strokes, brush, juce::AffineTransform::translation (1.0f, 1.6f));
        if (current)
            g.setGradientFill (ColourGradient (Colour (0xfffff4d0), centre.translated (0, -cap / 2),
                                               Colour (0xffffb04a), centre.translated (0, cap / 2), false));
        else
            g.setColour (Colour (0xff9a8c7c));
        g.strokePath (strokes, brush);

        if (current)
        {
            // The mark of the current page: a brushed underline that ends in a little flame.
            const Rect box = strokes.getBounds();
            Path under;
            // The width comes from the letters and the height from the word's hit area, so the
            // line fits a word of any length yet sits equally low under each.
            under.startNewSubPath (box.getX() - 4, hit.getBottom() - 9);
            under.quadraticTo (box.getCentreX(), hit.getBottom() - 12, box.getRight() + 4, hit.getBottom() - 10);
            g.setColour (Colour (0xffff9a3a));
            g.strokePath (under,
                          juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }
}
} // namespace

// The parts that are also separate layers ------------------------------------------------------------

void drawTransformer (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    const Rect t = geo::transformer;
    // Mounting feet on the body, then the lamination stack between two end bells.
    glow (g, { t.getCentreX(), t.getBottom() - 2 }, t.getWidth() * 0.55f, 7, Colour (0xff000000), 0.7f);
    Path feet;
    feet.addRoundedRectangle (t.getX() + 4, t.getBottom() - 8, t.getWidth() - 8, 8, 2.0f);
    fillLinear (g, feet, pal.metal, { 0, t.getBottom() - 8 }, pal.metal.darker (1.6f), { 0, t.getBottom() });

    // The core begins 16 pixels in while the end bells are 20 wide, so the bells cover its edges
    // by 4 on both sides.
    const Rect core{ t.getX() + 16, t.getY() + 6, t.getWidth() - 32, t.getHeight() - 14 };
    Path stack;
    stack.addRectangle (core);
    fillLinear (g, stack, Colour (0xff3a3836), core.getTopLeft(), Colour (0xff121110), core.getBottomLeft());
    // Thin pale lines every 2.4 pixels stand for the sheets of the stack. They are drawn before
    // the bells and the label, which cover parts of them.
    for (float y = core.getY() + 2.0f; y < core.getBottom(); y += 2.4f)
    {
        g.setColour (Colour (0xff8a8680).withAlpha (0.25f));
        g.drawLine (core.getX(), y, core.getRight(), y, 0.5f);
    }
    for (int side = 0; side < 2; ++side)
    {
        const Rect bell{ side == 0 ? t.getX() : t.getRight() - 20, t.getY(), 20, t.getHeight() - 6 };
        Path p;
        p.addRoundedRectangle (bell, 6.0f);
        ColourGradient grad (pal.metal.darker (1.2f), bell.getTopLeft(), pal.metal.darker (1.8f), bell.getTopRight(),
                             false);
        // A bright stop a third of the way across, between two dark ends, makes the flat shape
        // look rounded.
        grad.addColour (0.35, pal.metal.brighter (0.9f));
        g.setGradientFill (grad);
        g.fillPath (p);
        g.setColour (Colour (0xff000000).withAlpha (0.6f));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        for (int k = 0; k < 2; ++k)
        {
            // The bolts sit 9 pixels from the upper and the lower end of the bell, so they follow
            // if its height changes.
            const Point bolt{ bell.getCentreX(), bell.getY() + 9 + static_cast<float> (k) * (bell.getHeight() - 18) };
            g.setGradientFill (ColourGradient (Colour (0xffe0dcd8), bolt.translated (-2, -2), Colour (0xff34302c),
                                               bolt.translated (2, 2), false));
            g.fillEllipse (bolt.x - 3, bolt.y - 3, 6, 6);
        }
    }
    // A label plate on the stack.
    const Rect label = core.reduced (10, 12);
    g.setColour (Colour (0xffc8a870).withAlpha (0.85f));
    g.fillRoundedRectangle (label, 2.0f);
    g.setColour (Colour (0xff3a2a18).withAlpha (0.8f));
    // The three bars stand for lines of print and shorten from 0.7 to 0.55 to 0.4 of the label's
    // width.
    for (int k = 0; k < 3; ++k)
        g.fillRect (label.getX() + 4, label.getY() + 4 + static_cast<float> (k) * 5.0f,
                    label.getWidth() * (0.7f - 0.15f * static_cast<float> (k)), 1.4f);

    // The cooking: soot and browning from below.
    juce::Graphics::ScopedSaveState save (g);
    // The cooking layer comes last so that it dulls the metal, the bolts and the label alike. The
    // clip keeps its blotches, which may spread, within the transformer's rectangle.
    g.reduceClipRegion (t.toNearestInt());
    // The browning is clear at the top and strongest at the bottom, where its alpha goes from 0.25
    // on Rare to 0.75 on Well.
    g.setGradientFill (ColourGradient (Colour (0x00000000), { 0, t.getY() },
                                       Colour (0xff1a0c04).withAlpha (0.25f + 0.5f * pal.charring),
                                       { 0, t.getBottom() }, false));
    g.fillRect (t);
    if (pal.charring > 0.0f)
        mottle (g, t, 910 + page, 14, 5, 14, Colour (0xff000000), Colour (0xff201008), 0.4f * pal.charring);
}

void drawCable (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    // The shadow, the rubber and its highlight are strokes of the same centre line, moved by a
    // pixel or two, so a change to that line carries all three along.
    const Path line = geo::cableCentreLine();
    const juce::PathStrokeType rubber (geo::cableThickness, juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);
    g.setColour (Colour (0xff000000).withAlpha (0.45f));
    g.strokePath (line, rubber, juce::AffineTransform::translation (1.5f, 2.0f));
    g.setColour (page == 2 ? Colour (0xff151210) : page == 1 ? Colour (0xff2a201a) : Colour (0xff26201e));
    g.strokePath (line, rubber);
    g.setColour (Colour (0xffd8d0c8).withAlpha (0.28f * (1.0f - 0.5f * pal.charring)));
    g.strokePath (line, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (-1.6f, -0.6f));

    // The frayed spot where the sparks come from: worn insulation and, once burnt, bare copper.
    const Point fray{ 485.0f, 194.0f };
    glow (g, fray, 7, 9, page == 2 ? Colour (0xff000000) : Colour (0xff3a2a20), 0.8f);
    if (page == 2)
    {
        juce::Random random (1313);
        for (int i = 0; i < 7; ++i)
        {
            // Strands with an even number point to the right within 1.2 radians and odd ones are
            // turned by half a circle, so the copper sticks out on both sides of the cable.
            const float a = -1.2f + random.nextFloat() * 2.4f + (i % 2 == 0 ? 0.0f : pi);
            Path strand;
            const Point s = fray.translated ((random.nextFloat() - 0.5f) * 3, (random.nextFloat() - 0.5f) * 8);
            strand.startNewSubPath (s);
            strand.quadraticTo (
                s + Point{ std::cos (a), std::sin (a) } * 3.5f,
                s + Point{ std::cos (a + 0.4f), std::sin (a + 0.4f) } * (5.0f + 3.0f * random.nextFloat()));
            g.setColour (Colour (0xffe08a3a));
            g.strokePath (strand, juce::PathStrokeType (0.7f));
        }
    }

    // The plug at the far end.
    const Rect plug{ geo::cableFar.x - 4.5f, geo::cableFar.y - 12.0f, 9.0f, 17.0f };
    ColourGradient chrome (pal.metal.darker (1.0f), plug.getTopLeft(), pal.metal.darker (1.4f), plug.getTopRight(),
                           false);
    chrome.addColour (0.35, Colour (0xfff0ece8));
    g.setGradientFill (chrome);
    g.fillRoundedRectangle (plug, 2.0f);
    g.setColour (Colour (0xff000000).withAlpha (0.5f));
    g.fillRect (plug.getX(), plug.getY() + 5, plug.getWidth(), 1.2f);
}

void drawCone (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    const Point c = geo::coneCentre;
    const float r = geo::coneRadius;
    // The surround, the paper cone with its ribs, and the dust cap.
    g.setGradientFill (
        ColourGradient (Colour (0xff3a3634), c.translated (-r, -r), Colour (0xff0c0b0a), c.translated (r, r), false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    // The 5 pixels between the full radius and the paper remain as the dark surround.
    const float paper = r - 5.0f;
    ColourGradient cone (Colour (0xff0e0c0b), c, pal.crustDark.interpolatedWith (Colour (0xff4a4440), 0.6f),
                         c.translated (paper, 0), true);
    cone.addColour (0.6, Colour (0xff26221f));
    g.setGradientFill (cone);
    g.fillEllipse (c.x - paper, c.y - paper, 2 * paper, 2 * paper);
    for (int i = 0; i < 5; ++i)
    {
        // The ribs start at a radius of 15, outside the dust cap of 12. A dark circle with a faint
        // one moved 0.8 up and to the left gives each rib a lit edge.
        const float rr = 15.0f + static_cast<float> (i) * 5.0f;
        g.setColour (Colour (0xff000000).withAlpha (0.35f));
        g.drawEllipse (c.x - rr, c.y - rr, 2 * rr, 2 * rr, 0.8f);
        g.setColour (Colour (0xffa09890).withAlpha (0.12f));
        g.drawEllipse (c.x - rr - 0.8f, c.y - rr - 0.8f, 2 * rr, 2 * rr, 0.6f);
    }
    {
        juce::Graphics::ScopedSaveState save (g);
        Path disc;
        disc.addEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
        // The speckles would otherwise fall into the corners of the cone's square, where they
        // would show as dirt once the cone is moved as a layer.
        g.reduceClipRegion (disc);
        grain (g, geo::coneRect(), 1400 + page, 260, Colour (0xff8a8078), Colour (0xff000000), 0.25f);
        if (pal.charring > 0.0f)
            mottle (g, geo::coneRect(), 1410 + page, 12, 6, 16, Colour (0xff000000), Colour (0xff2a1006),
                    0.5f * pal.charring);
    }
    const float cap = 12.0f;
    g.setGradientFill (ColourGradient (Colour (0xff8a8480), c.translated (-cap * 0.5f, -cap * 0.6f),
                                       Colour (0xff0a0908), c.translated (cap * 0.6f, cap * 0.8f), true));
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    g.setColour (Colour (0xffffffff).withAlpha (0.35f));
    g.fillEllipse (c.x - cap * 0.55f, c.y - cap * 0.7f, cap * 0.6f, cap * 0.35f);
}

void drawFlap (juce::Graphics& g, int page, int index)
{
    const Palette& pal = palette (page);
    const Rect f = geo::flap (index);
    Path slat;
    slat.addRoundedRectangle (f, f.getHeight() / 2);
    // A bent sheet louvre: a lit top face with a sharp highlight on its fold, then the shaded front.
    ColourGradient grad (pal.metal.brighter (0.4f), f.getTopLeft(), pal.metal.darker (2.2f), f.getBottomLeft(), false);
    // The brightest stop at 0.3 and the darker one at 0.42 lie close together, which reads as a
    // sharp fold and not as a round bar.
    grad.addColour (0.3, pal.metal.brighter (1.4f));
    grad.addColour (0.42, pal.metal.darker (0.2f));
    grad.addColour (0.75, pal.metal.darker (1.0f));
    g.setGradientFill (grad);
    g.fillPath (slat);
    g.setColour (Colour (0xff000000).withAlpha (0.55f));
    g.strokePath (slat, juce::PathStrokeType (0.7f));
    if (pal.charring > 0.0f || page == 1)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (slat);
        // The seed combines page and index, so no two louvres carry the same stains, as long as
        // the index stays below 10.
        mottle (g, f, 1500 + 10 * page + index, 5, 3, 8, Colour (0xff2a1406), Colour (0xff000000),
                0.25f + 0.4f * pal.charring);
    }
    // The hinge is drawn at the point the louvre turns about, so it seems to stay still while the
    // slat rocks.
    const Point hinge = geo::flapPivot (index);
    g.setGradientFill (ColourGradient (Colour (0xfff0ece8), hinge.translated (-1, -1), Colour (0xff302c28),
                                       hinge.translated (1.5f, 1.5f), false));
    g.fillEllipse (hinge.x - 2.0f, hinge.y - 2.0f, 4.0f, 4.0f);
}

void drawEye (juce::Graphics& g, int page, int index)
{
    const Palette& pal = palette (page);
    // Half a pixel is taken off each side so that the smoothed edge of the white stays within the
    // layer's rectangle.
    const Rect e = geo::eye (index).reduced (0.5f);
    Path white;
    white.addEllipse (e);
    g.setGradientFill (ColourGradient (pal.sclera, e.getCentre().translated (0, 2), pal.scleraEdge,
                                       e.getCentre().translated (e.getWidth() * 0.55f, 0), true));
    g.fillPath (white);
    juce::Graphics::ScopedSaveState save (g);
    // The veins and the lid's shadow are kept inside the ellipse because the shape of this picture
    // is also used to cut the pupil; paint outside it would let the pupil show there.
    g.reduceClipRegion (white);
    if (page == 2)
    {
        // Bloodshot: thin red veins from the corners.
        juce::Random random (1600 + index);
        for (int i = 0; i < 8; ++i)
        {
            // The veins start in turn at the left and the right and run inward. Three steps of 2.5
            // to 5 pixels take them 7.5 to 15 toward the middle.
            const bool left = i % 2 == 0;
            Point p{ left ? e.getX() : e.getRight(),
                     e.getCentreY() + (random.nextFloat() - 0.5f) * e.getHeight() * 0.7f };
            Path vein;
            vein.startNewSubPath (p);
            for (int s = 0; s < 3; ++s)
            {
                p += Point{ (left ? 1.0f : -1.0f) * (2.5f + random.nextFloat() * 2.5f),
                            (random.nextFloat() - 0.5f) * 3.0f };
                vein.lineTo (p);
            }
            g.setColour (Colour (0xffc03a2a).withAlpha (0.5f));
            g.strokePath (vein, juce::PathStrokeType (0.5f));
        }
    }
    // The shadow of the upper lid.
    g.setGradientFill (ColourGradient (Colour (0xff3a1a10).withAlpha (0.45f), { 0, e.getY() }, Colour (0x003a1a10),
                                       { 0, e.getY() + e.getHeight() * 0.45f }, false));
    g.fillRect (e);
}

void drawPupil (juce::Graphics& g, int page, int index)
{
    const Palette& pal = palette (page);
    const Rect p = geo::pupil (index);
    const Point c = p.getCentre();
    // The radius is a little smaller than half the width, which leaves room for a smooth edge at
    // the rim of the picture.
    const float r = p.getWidth() / 2 - 0.3f;
    ColourGradient iris (pal.iris.brighter (0.4f), c, pal.iris.darker (0.8f), c.translated (r, 0), true);
    g.setGradientFill (iris);
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour (Colour (0xff140a06));
    // The outline is 0.8 wide and drawn 0.4 inside the iris, so its outer border meets the edge of
    // the iris and does not widen it.
    g.drawEllipse (c.x - r + 0.4f, c.y - r + 0.4f, 2 * r - 0.8f, 2 * r - 0.8f, 0.8f);
    const float core = r * 0.55f;
    g.setColour (Colour (0xff0a0504));
    g.fillEllipse (c.x - core, c.y - core, 2 * core, 2 * core);
    g.setColour (Colour (0xffffffff).withAlpha (0.92f));
    // The large highlight at the upper left and the small one at the lower right are sized by the
    // radius. They belong to the pupil's picture and move with it.
    g.fillEllipse (c.x - r * 0.62f, c.y - r * 0.62f, r * 0.5f, r * 0.42f);
    g.setColour (Colour (0xffffffff).withAlpha (0.55f));
    g.fillEllipse (c.x + r * 0.25f, c.y + r * 0.25f, r * 0.22f, r * 0.2f);
}

namespace
{
/** The lips at an opening: dark line or open mouth, its inside, the tongue and the lip ridges. */
void drawMouth (juce::Graphics& g, int page, float opening)
{
    const Palette& pal = palette (page);
    // Both lips and the opening come from the same `opening` value, 0 for closed and 1 for fully
    // open. A closed mouth skips the inside and draws only the lips and the dimples.
    const Path upper = geo::mouthUpperLip (opening);
    const Path lower = geo::mouthLowerLip (opening);
    // This stroke lends its joint and end styles to the lip strokes below; its width is not used.
    const juce::PathStrokeType round (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (opening > 0.0f)
    {
        const Path inside = geo::mouthOpening (opening);
        const Rect box = inside.getBounds();
        g.setGradientFill (ColourGradient (Colour (0xff120403), { 0, box.getY() }, Colour (0xff4a120c),
                                           { 0, box.getBottom() }, false));
        g.fillPath (inside);
        juce::Graphics::ScopedSaveState save (g);
        // The clip lets the tongue, the teeth and the lip's shadow be drawn as simple shapes that
        // run past the mouth. It ends with this block, since the lips lie on the edge and must not
        // be cut.
        g.reduceClipRegion (inside);
        // The tongue rises from the bottom of the mouth as it opens.
        const Rect tongue{ box.getCentreX() - box.getWidth() * 0.3f, box.getBottom() - box.getHeight() * 0.45f,
                           box.getWidth() * 0.6f, box.getHeight() * 0.9f };
        g.setGradientFill (
            ColourGradient (Colour (0xffd0605a), tongue.getCentre().translated (0, -tongue.getHeight() * 0.3f),
                            Colour (0xff6a1a16), tongue.getCentre().translated (0, tongue.getHeight() * 0.3f), false));
        g.fillEllipse (tongue);
        g.setColour (Colour (0xff4a0e0a).withAlpha (0.6f));
        g.drawLine (tongue.getCentreX(), tongue.getY() + 3, tongue.getCentreX(),
                    tongue.getY() + tongue.getHeight() * 0.3f, 1.0f);
        // A row of top teeth, like little valve tips.
        for (int i = -3; i <= 3; ++i)
        {
            const float x = box.getCentreX() + static_cast<float> (i) * 11.0f;
            const float u = (x - box.getCentreX()) / (box.getWidth() / 2);
            // The teeth hang from an arc: at the middle u is 0 and the height is 232 - 12 *
            // opening, while at the corners u is 1 and it stays at 219. So the middle ones rise as
            // the mouth opens and the outer ones hardly move.
            const float y = 232.0f - 13.0f * u * u - opening * 12.0f * (1.0f - u * u);
            // A tooth grows from 4 to 9 pixels and is full size once the mouth is a third open. At
            // an opening of 0.1 it measures 5.5.
            const Rect tooth{ x - 4.5f, y - 2.0f, 9.0f, 4.0f + 5.0f * juce::jmin (1.0f, opening * 3.0f) };
            g.setGradientFill (ColourGradient (Colour (0xfffff6e6), tooth.getTopLeft(), Colour (0xffb8a890),
                                               tooth.getBottomLeft(), false));
            g.fillRoundedRectangle (tooth, 2.0f);
        }
        // Shadow under the upper lip.
        g.setColour (Colour (0xff000000).withAlpha (0.5f));
        g.strokePath (upper, juce::PathStrokeType (6.0f), juce::AffineTransform::translation (0, 2.5f));
    }

    // Lips: a dark seam, a thick crust ridge on each lip and a light catching their tops.
    g.setColour (Colour (0xff1a0604));
    g.strokePath (upper, juce::PathStrokeType (opening > 0 ? 3.0f : 3.4f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
    g.strokePath (lower, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (pal.crustDark.withAlpha (0.9f));
    // The ridges are moved away from the seam, the upper one up and the lower one down, so the
    // dark line between the lips stays free. drawMouthWarm() uses the same two shifts.
    g.strokePath (upper, juce::PathStrokeType (3.6f, round.getJointStyle(), round.getEndStyle()),
                  juce::AffineTransform::translation (0, -3.0f));
    g.strokePath (lower, juce::PathStrokeType (4.4f, round.getJointStyle(), round.getEndStyle()),
                  juce::AffineTransform::translation (0, 3.4f));
    const Colour lipLight = page == 0 ? Colour (0xffe08070) : pal.crustLight.brighter (0.4f);
    g.setColour (lipLight.withAlpha (0.75f));
    g.strokePath (upper, juce::PathStrokeType (1.4f, round.getJointStyle(), round.getEndStyle()),
                  juce::AffineTransform::translation (0, -4.4f));
    g.strokePath (lower, juce::PathStrokeType (1.6f, round.getJointStyle(), round.getEndStyle()),
                  juce::AffineTransform::translation (0, 2.6f));
    // Dimples at the corners.
    for (int side = 0; side < 2; ++side)
    {
        // The dimples lie 71 pixels to either side of x 169.7. They and the arc of the teeth are
        // literal numbers, so moving the mouth means changing them here too.
        const float x = side == 0 ? 169.7f - 68.0f - 3.0f : 169.7f + 68.0f + 3.0f;
        g.setColour (Colour (0xff1a0604).withAlpha (0.8f));
        g.fillEllipse (x - 2.5f, 232.0f - 13.0f - 2.0f - opening * 1.0f, 5.0f, 4.0f);
    }
}

} // namespace

void drawMouthPatchMask (juce::Graphics& g)
{
    const Path lips = geo::mouthUpperLip (0.0f);
    for (int k = 0; k < 5; ++k)
    {
        // Four faint strokes, 30 down to 21 wide, build up to an alpha of about 0.63, and the
        // fifth is a solid band 18 wide. The result is a white mask along the closed lips whose
        // edge fades out over 6 pixels in steps of 0.22, 0.39, 0.53 and 0.63.
        g.setColour (juce::Colours::white.withAlpha (k == 4 ? 1.0f : 0.22f));
        g.strokePath (lips,
                      juce::PathStrokeType (30.0f - 3.0f * static_cast<float> (k), juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0, 1.0f));
    }
}

namespace
{
// Frame 0 is the closed mouth and the last frame the fully open one, with equal steps between.
// There have to be at least two frames, as the count less one is the divisor.
float frameOpening (int frame) { return static_cast<float> (frame) / static_cast<float> (geo::mouthFrameCount - 1); }
} // namespace

void drawMouthFrame (juce::Graphics& g, int page, int frame) { drawMouth (g, page, frameOpening (frame)); }

void drawMouthWarm (juce::Graphics& g, int frame)
{
    const float opening = frameOpening (frame);
    // With the mouth closed there is no inside to light, and only the lips get their warm stroke.
    if (opening > 0.0f)
    {
        const Path inside = geo::mouthOpening (opening);
        const Rect box = inside.getBounds();
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (inside);
        // The wide orange glow goes first and the small yellow one over it, both centred in the
        // lower part of the mouth, so the light seems to come from the throat.
        glow (g, { box.getCentreX(), box.getBottom() - box.getHeight() * 0.3f }, box.getWidth() * 0.55f,
              box.getHeight() * 0.8f, Colour (0xffff7a2a), 0.85f);
        glow (g, { box.getCentreX(), box.getBottom() - box.getHeight() * 0.35f }, box.getWidth() * 0.25f,
              box.getHeight() * 0.35f, Colour (0xffffd070), 0.7f);
    }
    // The strokes are wider than the lip ridges and lie at the same shifts, so the warmth spills a
    // little over both sides of each ridge.
    const juce::PathStrokeType lip (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (Colour (0xffff5a2a).withAlpha (0.5f));
    g.strokePath (geo::mouthUpperLip (opening), lip, juce::AffineTransform::translation (0, -3.0f));
    g.strokePath (geo::mouthLowerLip (opening), lip, juce::AffineTransform::translation (0, 3.4f));
}

void drawWarmGlow (juce::Graphics& g)
{
    // A blush of heat over the face, brightest around the mouth, gone before the hardware on the right.
    juce::Graphics::ScopedSaveState save (g);
    // The glow is wider than the space it may fill, so the clip keeps the blush on the crust and
    // off the wall and the fire.
    g.reduceClipRegion (bodyPath());
    glow (g, { 175, 235 }, 215, 150, Colour (0xffff5a32), 0.55f);
    glow (g, { 170, 250 }, 110, 70, Colour (0xffffa050), 0.35f);
}

void drawCoalGlow (juce::Graphics& g, int page, int variant)
{
    // The heat weakens just the halo around a coal on Rare and Medium; the lit coal itself has the
    // same colours on each page.
    const float heat = page == 2 ? 1.0f : page == 1 ? 0.85f : 0.7f;
    for (const auto& coal : coalLumps())
    {
        // Each variant lights one of the three groups, so the layers can flicker separately and
        // together cover the whole bed.
        if (coal.group != variant)
            continue;
        glow (g, coal.centre.translated (0, -2), coal.radius * 2.2f, coal.radius * 1.4f, Colour (0xffff5a1a),
              0.35f * heat);
        ColourGradient hot (Colour (0xffffe08a), coal.centre.translated (0, coal.radius * 0.2f), Colour (0xffc8300c),
                            coal.centre.translated (coal.radius, 0), true);
        hot.addColour (0.5, Colour (0xffff8a2a));
        g.setGradientFill (hot);
        // The opacity has to be set after the gradient, because a new fill replaces the whole
        // paint along with its opacity. It lets a little of the dark coal show through.
        g.setOpacity (0.9f);
        g.fillPath (coal.shape);
        g.setOpacity (1.0f);
        g.setColour (Colour (0xff3a0a02).withAlpha (0.6f));
        g.strokePath (coal.shape, juce::PathStrokeType (0.8f));
    }
}

void drawGlisten (juce::Graphics& g, int page, int variant)
{
    const Palette& pal = palette (page);
    const Rect area = geo::glisten (variant);
    juce::Random random (2000 + 10 * page + variant);
    // The number of streaks follows the gloss: 17 on Rare, 13 on Medium and 9 on Well, where 8
    // times 0.12 is cut to 0.
    const int streaks = 9 + static_cast<int> (8 * pal.gloss);
    juce::Graphics::ScopedSaveState save (g);
    // A turned streak can reach beyond its area. The clip keeps it within the rectangle of this
    // layer.
    g.reduceClipRegion (area.toNearestInt());
    for (int i = 0; i < streaks; ++i)
    {
        const float w = 6.0f + random.nextFloat() * 18.0f;
        // The width is drawn first so that the position can leave room for it: the centre keeps
        // half a streak away from both sides.
        const float x = area.getX() + w / 2 + random.nextFloat() * (area.getWidth() - w);
        const float y = area.getY() + 4 + random.nextFloat() * (area.getHeight() - 8);
        const float a = -0.35f + random.nextFloat() * 0.3f;
        // A wet sheen: a soft highlight with a bright core, tilted along the crust.
        {
            juce::Graphics::ScopedSaveState turn (g);
            // The streak is built around the origin, turned there and then moved to its place, so
            // the shapes below need no angles of their own. The tilt is always upward to the
            // right, by 0.05 to 0.35 radians.
            g.addTransform (juce::AffineTransform::rotation (a).translated (x, y));
            glow (g, {}, w * 0.6f, w * 0.22f, Colour (0xfffff0e0), 0.3f + 0.25f * pal.gloss);
            g.setColour (Colour (0xffffffff).withAlpha (0.3f + 0.35f * pal.gloss));
            g.fillEllipse (-w * 0.2f, -w * 0.04f - 0.4f, w * 0.4f, w * 0.08f + 0.8f);
        }
        // About two streaks in five get a sparkle. It is drawn after the turned state has ended,
        // so the star stands upright. Its size takes a further random number, which shifts the
        // streaks that follow.
        if (random.nextFloat() < 0.4f)
        {
            // A sparkle: a tiny four-pointed star.
            const float s = 2.5f + random.nextFloat() * 2.5f;
            Path star;
            star.addStar ({ x + w * 0.3f, y - 1 }, 4, s * 0.2f, s, 0.0f);
            g.setColour (Colour (0xffffffff).withAlpha (0.9f));
            g.fillPath (star);
        }
    }
}

void drawIndicatorGlow (juce::Graphics& g, int page)
{
    juce::ignoreUnused (page);
    const Rect r = geo::indicator;
    // The halo's radii are half the indicator's width and height, so it has faded to nothing at
    // the edge of the layer and leaves no visible border.
    glow (g, r.getCentre(), r.getWidth() / 2, r.getHeight() / 2, Colour (0xffff6a1a), 0.55f);
    // A generator with the same seed, used for the same lump, gives the shape that
    // drawIndicatorJewel() has painted, now filled with hot colours.
    juce::Random random (77);
    const Path coal = lump (random, r.getCentre(), 7.0f, 6.0f, 7);
    ColourGradient hot (Colour (0xffffeaa0), r.getCentre().translated (-1, -1), Colour (0xffd0380c),
                        r.getCentre().translated (7, 0), true);
    hot.addColour (0.45, Colour (0xffff9a30));
    g.setGradientFill (hot);
    g.fillPath (coal);
}

void drawValveHot (juce::Graphics& g, int page)
{
    const Rect v = geo::valve;
    const Path glass = valveGlass();
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (glass);
    const float heat = page == 2 ? 1.0f : 0.85f;
    // The heights 50 and 54, like the wires from 40 to 66, are fixed canvas coordinates that match
    // the plate in drawValve(), while the x follows the valve.
    glow (g, { v.getCentreX(), 50 }, 26, 34, Colour (0xffff7a22), 0.6f * heat);
    glow (g, { v.getCentreX(), 54 }, 9, 18, Colour (0xffffd27a), 0.9f);
    g.setColour (Colour (0xfffff0b0));
    // Three wires side by side, 3 pixels apart, take the place of the single dull one in the unlit
    // valve.
    for (int i = -1; i <= 1; ++i)
        g.drawLine (v.getCentreX() + static_cast<float> (i) * 3.0f, 40, v.getCentreX() + static_cast<float> (i) * 3.0f,
                    66, 0.8f);
}

void drawValveDim (juce::Graphics& g, int page)
{
    juce::ignoreUnused (page);
    const Rect v = geo::valve;
    const Path glass = valveGlass();
    // The cold tint is not fully opaque, so the electrodes of the valve underneath still show. It
    // is a little thinner on the right.
    g.setGradientFill (ColourGradient (Colour (0xff0c1016).withAlpha (0.85f), { v.getX(), 0 },
                                       Colour (0xff182430).withAlpha (0.7f), { v.getRight(), 0 }, false));
    g.fillPath (glass);
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (glass);
    glow (g, { v.getCentreX(), 52 }, 10, 16, Colour (0xff4a6a9a), 0.35f);
}

namespace
{
void drawValve (juce::Graphics& g, int page)
{
    const Palette& pal = palette (page);
    const Rect v = geo::valve;
    const Path glass = valveGlass();
    // Socket on the body, the base, then the glass with the electrodes inside.
    g.setGradientFill (ColourGradient (pal.metal.brighter (0.6f), { v.getX() - 4, 0 }, pal.metal.darker (1.5f),
                                       { v.getRight() + 4, 0 }, false));
    // The socket, the base and the glass are painted in this order so that the glass stands in the
    // base and the base in the socket.
    g.fillRoundedRectangle (v.getX() - 4, v.getBottom() - 10, v.getWidth() + 8, 10, 3);
    g.setGradientFill (
        ColourGradient (Colour (0xff3a2a22), { v.getX(), 0 }, Colour (0xff0a0807), { v.getRight(), 0 }, false));
    g.fillRoundedRectangle (v.getX() + 1, v.getY() + 68, v.getWidth() - 2, 16, 3);
    g.setGradientFill (ColourGradient (Colour (0xff40403e).withAlpha (0.9f), { v.getX(), 0 },
                                       Colour (0xff101010).withAlpha (0.9f), { v.getRight(), 0 }, false));
    g.fillPath (glass);
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (glass);
    // Getter flash at the top, the plate, the mica spacer.
    g.setGradientFill (ColourGradient (Colour (0xffd8d4d0), { v.getCentreX(), v.getY() }, Colour (0x00707070),
                                       { v.getCentreX(), v.getY() + 22 }, false));
    g.fillRect (v.getX(), v.getY(), v.getWidth(), 22.0f);
    // The plate runs from y 36 to 66, with a pale spacer just above it at 33 and one just below at
    // 67. These heights are literal and do not move with geo::valve.
    const Rect plate{ v.getX() + 11, 36, v.getWidth() - 22, 30 };
    g.setGradientFill (
        ColourGradient (Colour (0xff7a7672), plate.getTopLeft(), Colour (0xff1a1918), plate.getTopRight(), false));
    g.fillRect (plate);
    g.setColour (Colour (0xff000000).withAlpha (0.6f));
    g.fillRect (plate.getCentreX() - 1.5f, plate.getY(), 3.0f, plate.getHeight());
    g.setColour (Colour (0xffb0a89a).withAlpha (0.8f));
    g.fillRect (v.getX() + 6, 33.0f, v.getWidth() - 12, 2.0f);
    g.fillRect (v.getX() + 6, 67.0f, v.getWidth() - 12, 2.0f);
    g.setColour (Colour (0xff6a2a10).withAlpha (0.8f));
    g.drawLine (v.getCentreX(), 40, v.getCentreX(), 64, 0.8f);
    // Soot on the glass as it cooks, and the glass's own highlights.
    if (pal.charring > 0.0f)
        mottle (g, v, 2100 + page, 10, 5, 12, Colour (0xff000000), Colour (0xff1a0e06), 0.4f * pal.charring);
    g.setColour (Colour (0xffffffff).withAlpha (0.45f));
    // The reflections come after the soot, because they lie on the outside of the glass, and they
    // are narrow strips so that the inside stays visible.
    g.fillRoundedRectangle (v.getX() + 6, v.getY() + 8, 3.5f, 52, 1.7f);
    g.setColour (Colour (0xffffffff).withAlpha (0.18f));
    g.fillRoundedRectangle (v.getRight() - 10, v.getY() + 14, 2.0f, 40, 1.0f);
}
} // namespace

void drawDrip (juce::Graphics& g, int page, int index)
{
    const Rect d = geo::drip (page, index);
    const float w = d.getWidth();
    // The round belly sits on the bottom of the rectangle, with its centre half a width above it.
    // The drip should therefore be clearly taller than half its width.
    const Point c{ d.getCentreX(), d.getBottom() - w / 2 };
    Path drop;
    drop.startNewSubPath (d.getX(), d.getY());
    drop.lineTo (d.getRight(), d.getY());
    // The side starts at full width at the top, is drawn in by a quarter of the width below it and
    // comes back to full width at the belly. The second curve mirrors it on the way up.
    drop.cubicTo (d.getRight() - w * 0.25f, d.getY() + d.getHeight() * 0.35f, d.getRight(), c.y - w * 0.2f,
                  d.getRight(), c.y);
    // Arc angles count clockwise from the top, so a quarter turn is the right side and three
    // quarters the left. The arc runs between them through the bottom and continues the same
    // outline.
    drop.addCentredArc (c.x, c.y, w / 2, w / 2, 0.0f, juce::MathConstants<float>::halfPi, pi * 1.5f);
    drop.cubicTo (d.getX(), c.y - w * 0.2f, d.getX() + w * 0.25f, d.getY() + d.getHeight() * 0.35f, d.getX(), d.getY());
    drop.closeSubPath();
    // The juice is red on Rare; the other pages that have drips get the colour of melted fat.
    const Colour juice = page == 0 ? Colour (0xffb8281e) : Colour (0xffd89a3a);
    g.setGradientFill (
        ColourGradient (juice.darker (0.6f), { d.getX(), 0 }, juice.brighter (0.3f), { d.getRight(), 0 }, false));
    g.fillPath (drop);
    g.setColour (juice.darker (1.2f).withAlpha (0.7f));
    g.strokePath (drop, juce::PathStrokeType (0.6f));
    g.setColour (Colour (0xffffffff).withAlpha (0.6f));
    g.fillEllipse (c.x - w * 0.3f, c.y - w * 0.3f, w * 0.22f, w * 0.3f);
}

void drawSmoke (juce::Graphics& g, int page, int index)
{
    const Rect r = geo::smoke (page, index);
    juce::Random random (2300 + 10 * page + index);
    const Colour grey = page == 2 ? Colour (0xff6a625c) : Colour (0xffb8b0a8);
    const float density = page == 2 ? 1.3f : 1.0f;
    // A wisp: two or three curling ribbons rising from the bottom of the rectangle, each a soft
    // stroke that thins and fades as it climbs, with a haze around them.
    for (int ribbon = 0; ribbon < 3; ++ribbon)
    {
        // Three random numbers shape a ribbon: where its wave begins, how wide it swings and how
        // far it leans. They are drawn once per ribbon, so its 14 pieces join into one curve.
        const float phase = random.nextFloat() * twoPi;
        const float sway = r.getWidth() * (0.18f + 0.1f * random.nextFloat());
        const float drift = (random.nextFloat() - 0.5f) * r.getWidth() * 0.3f;
        constexpr int steps = 14;
        for (int i = 0; i < steps; ++i)
        {
            const float t0 = static_cast<float> (i) / steps, t1 = static_cast<float> (i + 1) / steps;
            auto at = [&] (float t)
            {
                // The lean and the swing are multiplied by t, so all ribbons leave the same point
                // 4 above the bottom and spread as they climb. At t 1 they end 6 below the top,
                // inside the rectangle.
                return Point{ r.getCentreX() + drift * t + std::sin (phase + t * 6.0f) * sway * t,
                              r.getBottom() - 4 - t * (r.getHeight() - 10) };
            };
            Path piece;
            piece.startNewSubPath (at (t0));
            piece.quadraticTo (at ((t0 + t1) / 2).translated (std::cos (phase + t0 * 6.0f) * 2.0f, 0), at (t1));
            // The fade starts at about 0.31, is highest a little under a third of the way up and
            // has gone at about 0.64. Above that, only the haze at the end of the function
            // remains.
            const float fade = std::sin (pi * juce::jmin (1.0f, t0 * 1.4f + 0.1f)) * (1.0f - 0.5f * t0);
            for (int w = 0; w < 3; ++w)
            {
                g.setColour (grey.withAlpha (density * fade * (0.04f + 0.035f * static_cast<float> (w))));
                // The strokes widen from 4 to about 19 pixels on the way up, times 1.6, 1.15 and
                // 0.7 for the three passes. The narrow passes are a little stronger, which gives
                // the ribbon a soft edge.
                g.strokePath (piece,
                              juce::PathStrokeType ((4.0f + 16.0f * t0) * (1.6f - 0.45f * static_cast<float> (w)),
                                                    juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        }
    }
    glow (g, { r.getCentreX(), r.getY() + r.getHeight() * 0.45f }, r.getWidth() * 0.48f, r.getHeight() * 0.45f, grey,
          0.1f * density);
}

void drawFlame (juce::Graphics& g, int index)
{
    const Rect f = geo::flame (index);
    const Point base = geo::flameBase (index);
    auto tongue = [&f, &base] (float widthFactor, float heightFactor, float lean)
    {
        // All three tongues start from the flame's base point and differ in width, height and
        // lean. Since that point is also the one a flame is stretched about, its root stays in
        // place when it moves.
        const float w = f.getWidth() * widthFactor;
        const float h = (base.y - f.getY()) * heightFactor;
        Path p;
        p.startNewSubPath (base.x - w / 2, base.y);
        // The left side bulges past the base and then runs to the tip, which is shifted by 1.5
        // times the lean; a lean of 3 moves it 4.5 to the right.
        p.cubicTo (base.x - w * 0.62f, base.y - h * 0.45f, base.x - w * 0.1f + lean, base.y - h * 0.6f,
                   base.x + lean * 1.5f, base.y - h);
        p.cubicTo (base.x + w * 0.2f + lean, base.y - h * 0.62f, base.x + w * 0.62f, base.y - h * 0.4f, base.x + w / 2,
                   base.y);
        // The curve closes the flame with a shallow belly below the base. It drops by 0.09 of the
        // width, half of what the control point suggests.
        p.quadraticTo (base.x, base.y + w * 0.18f, base.x - w / 2, base.y);
        p.closeSubPath();
        return p;
    };
    const Path outer = tongue (1.0f, 0.97f, 3.0f);
    // The outer flame fades to nothing at the top of the rectangle, so its tip has no hard
    // outline. The inner ones are shorter, at 0.72 and 0.42 of the height, and are painted over
    // it.
    g.setGradientFill (
        ColourGradient (Colour (0xffff5a10).withAlpha (0.95f), base, Colour (0x00ff2a00), { base.x, f.getY() }, false));
    g.fillPath (outer);
    const Path mid = tongue (0.7f, 0.72f, 2.0f);
    g.setGradientFill (ColourGradient (Colour (0xffffb030), base, Colour (0x00ff7a20),
                                       { base.x, base.y - f.getHeight() * 0.75f }, false));
    g.fillPath (mid);
    const Path core = tongue (0.4f, 0.42f, 1.0f);
    g.setGradientFill (ColourGradient (Colour (0xfffff6c0), base, Colour (0x40ffd070),
                                       { base.x, base.y - f.getHeight() * 0.45f }, false));
    g.fillPath (core);
}

void drawSpark (juce::Graphics& g, int index)
{
    const Rect r = geo::spark (index);
    const Point c = r.getCentre();
    // The glow just reaches the edge of the rectangle and is drawn under both kinds of spark.
    glow (g, c, r.getWidth() / 2, r.getHeight() / 2, Colour (0xffff9a30), 0.8f);
    if (index == 1 || index == 3)
    {
        // A streak.
        g.setGradientFill (ColourGradient (Colour (0xffffffe0), c.translated (0, -r.getHeight() / 2),
                                           Colour (0x00ff8a20), c.translated (0, r.getHeight() / 2), false));
        // The streak is half as wide as the rectangle and fades toward its lower end, so it has a
        // bright head and a tail.
        g.fillEllipse (r.reduced (r.getWidth() * 0.25f, 0.0f));
    }
    else
    {
        Path star;
        // Spark 0 has four points and the other stars have six. The outer radius of 0.48 of the
        // width keeps the points just inside the rectangle.
        star.addStar (c, index == 0 ? 4 : 6, r.getWidth() * 0.08f, r.getWidth() * 0.48f, 0.3f);
        g.setColour (Colour (0xfffff4c0));
        g.fillPath (star);
        g.setColour (Colour (0xffffffff));
        g.fillEllipse (c.x - 1.0f, c.y - 1.0f, 2.0f, 2.0f);
    }
}

void drawKnobInsert (juce::Graphics& g, bool small)
{
    // One drawing serves both knobs. The radii follow the rectangle, while line widths and the
    // number of ridges are chosen separately, so that the small knob does not look clogged.
    const Rect r = small ? geo::blend : geo::knob;
    const Point c = r.getCentre();
    const float radius = r.getWidth() / 2 - 0.4f;
    // Every shade here is round about the centre, so the insert looks right at any angle.
    ColourGradient skirt (Colour (0xff2a2624), c, Colour (0xff080707), c.translated (radius, 0), true);
    skirt.addColour (0.85, Colour (0xff3a3532));
    g.setGradientFill (skirt);
    g.fillEllipse (c.x - radius, c.y - radius, 2 * radius, 2 * radius);
    const int ridges = small ? 24 : 40;
    for (int i = 0; i < ridges; ++i)
    {
        const float a = twoPi * static_cast<float> (i) / static_cast<float> (ridges);
        const Point dir{ std::sin (a), -std::cos (a) };
        g.setColour (Colour (0xff7a726c).withAlpha (0.35f));
        // The ridges lie between 0.8 of the radius and just inside the rim, which is outside the
        // cap at 0.74, so the cap never covers them.
        g.drawLine ({ c + dir * (radius * 0.8f), c + dir * (radius - 0.6f) }, small ? 0.6f : 0.9f);
    }
    const float cap = radius * 0.74f;
    const Colour face = small ? Colour (0xffb0703a) : Colour (0xff8a8682);
    ColourGradient capGrad (face.brighter (0.5f), c, face.darker (0.9f), c.translated (cap, 0), true);
    capGrad.addColour (0.7, face);
    g.setGradientFill (capGrad);
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    for (int i = 1; i < 6; ++i)
    {
        // Faint rings about the centre look like turned metal and, unlike a brushed pattern, do
        // not betray the angle.
        const float rr = cap * static_cast<float> (i) / 6.0f;
        g.setColour (Colour (0xffffffff).withAlpha (0.07f));
        g.drawEllipse (c.x - rr, c.y - rr, 2 * rr, 2 * rr, 0.5f);
    }
    g.setColour (Colour (0xff000000).withAlpha (0.6f));
    g.drawEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap, small ? 0.8f : 1.2f);
    // The pointer, from near the middle to the rim at twelve o'clock, with an ember at its tip.
    Path pointer;
    // The pointer is the part that shows the angle. It is drawn straight up, which is the middle
    // of the sweep, so code that turns the insert adds no offset.
    pointer.startNewSubPath (c.x, c.y - radius * 0.22f);
    pointer.lineTo (c.x, c.y - radius * 0.9f);
    const float thick = small ? 2.2f : 3.6f;
    g.setColour (Colour (0xff000000).withAlpha (0.5f));
    g.strokePath (pointer,
                  juce::PathStrokeType (thick + 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Colour (0xfff4e6c8));
    g.strokePath (pointer, juce::PathStrokeType (thick, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    const float dot = thick * 0.9f;
    g.setColour (Colour (0xffff7a2a));
    // The dot is moved down by 0.3 of the pointer's thickness, so it sits within the rounded end
    // and not half beyond it.
    g.fillEllipse (c.x - dot / 2, c.y - radius * 0.9f - dot / 2 + thick * 0.3f, dot, dot);
}

void drawLogo (juce::Graphics& g, Rect area)
{
    const Point c = area.getCentre();
    // Nearly all measures below are shares of this radius, so the badge can be drawn into a square
    // of any useful size.
    const float r = area.getWidth() / 2 - 0.5f;
    glow (g, c.translated (0, 1), r + 1, r + 1, Colour (0xff000000), 0.6f);
    g.setGradientFill (
        ColourGradient (Colour (0xfff0b070), c.translated (-r, -r), Colour (0xff6a3010), c.translated (r, r), false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    const float inner = r * 0.84f;
    g.setGradientFill (ColourGradient (Colour (0xff3a2a22), c.translated (0, -inner), Colour (0xff120c0a),
                                       c.translated (0, inner), false));
    g.fillEllipse (c.x - inner, c.y - inner, 2 * inner, 2 * inner);
    // The maker's initial with a small flame on its bar.
    const float cap = r * 0.95f;
    // The letter is placed slightly below the centre to leave room for the flame above its bar.
    const Path t = Lettering::wordStrokes ("T", cap, c.translated (0, cap * 0.12f));
    g.setColour (Colour (0xfff6e6c6));
    g.strokePath (t, juce::PathStrokeType (Lettering::strokeWeight (cap) * 1.2f, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));
    Path flame;
    // The flame's points are given from its tip in shares of the letter's height, so the two keep
    // their relation when the badge is scaled.
    const Point tip = c.translated (cap * 0.05f, -cap * 0.78f);
    flame.startNewSubPath (tip.translated (-cap * 0.16f, cap * 0.3f));
    flame.quadraticTo (tip.translated (-cap * 0.16f, cap * 0.05f), tip);
    flame.quadraticTo (tip.translated (cap * 0.2f, cap * 0.1f), tip.translated (cap * 0.16f, cap * 0.3f));
    flame.closeSubPath();
    g.setColour (Colour (0xffff8a2a));
    g.fillPath (flame);
}

void drawScene (juce::Graphics& g, int page, const Omit& omit)
{
    // The order is from back to front: air, fire, grill and body first, then the parts mounted on
    // the body. A part moved up this list can disappear behind another.
    drawBackground (g, page);
    drawFireBox (g, page);
    drawGrillRods (g);
    drawBody (g, page);
    drawValve (g, page);
    // The sockets and brows are painted before the eyes, which then cover the middle of the
    // sockets.
    drawFaceMarks (g, page);
    drawSpeakerRing (g, page);
    drawCone (g, page);
    for (int i = 0; i < geo::flapCount; ++i)
        drawFlap (g, page, i);
    // The jack has to come before the cable, whose plug is pushed into it.
    drawJack (g);
    for (int i = 0; i < 2; ++i)
    {
        drawEye (g, page, i);
        drawPupil (g, page, i);
    }
    // The page shows the closed mouth. Leaving it out gives bare crust, with nothing of the lips
    // on it.
    if (!omit.mouth)
        drawMouth (g, page, 0.0f);
    // The sockets belong to the page only, while the inserts are also drawn on their own. Here
    // both knobs point straight up.
    drawKnobSocket (g, geo::knob, 11);
    drawKnobInsert (g, false);
    drawKnobSocket (g, geo::blend, 5);
    drawKnobInsert (g, true);
    drawIndicatorJewel (g);
    // The cable goes first so that the transformer hides its root. Omitting both gives the page as
    // it looks behind their moving copies.
    if (!omit.cable)
        drawCable (g, page);
    if (!omit.transformer)
        drawTransformer (g, page);
    // omit.drip is the index of the one drip to leave out, and a number that matches none keeps
    // them all. The other drips stay, so a patch made this way still shows its neighbours.
    for (int i = 0; i < geo::dripCount (page); ++i)
        if (i != omit.drip)
            drawDrip (g, page, i);
    // Flames exist on Well alone and are painted over the body and the drips, but under the board
    // with the page words.
    if (page == 2)
        for (int i = 0; i < geo::flameCount; ++i)
            drawFlame (g, i);
    // The board comes last, so no flame or drip can cover the words that show and choose the page.
    drawWordBoard (g, page);
}
} // namespace ScenePainter
