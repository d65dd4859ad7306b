/*
 * Paints the face back to front, either through a FaceFrame whose pixels are composited directly
 * or straight into the graphics context. A paint first tries a running dissolve, then the frame,
 * then plain drawing; the steps themselves are the same for frame and context. Each step turns the
 * state in face and the drive into opacities and transforms, and hands them to a few drawing
 * helpers that pick the target by whether frameTarget is set. The helpers also depend on members
 * that hold only during a paint (cachingStillLayers, paintingPage, layerMove, mouthPaint), and on
 * the layer cache having been started for that paint.
 */
#include "face/CharrelEditor.h"

#include "face/LayerNames.h"
#include "face/Wobble.h"
#include "rk/Colours.h"

#include <cmath>

namespace
{
constexpr int wellPage = 2;
constexpr int flapCount = 6;
constexpr int eyeCount = 2;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

// Three ways are tried in order, and each falls through to the next when it returns false, so the
// page is still drawn when neither the dissolve nor the frame could take the paint.
void CharrelEditor::paintFace (juce::Graphics& g)
{
    if (!dissolveShowing())
        releaseDissolvePictures();
    else if (paintDissolvedFaces (g))
        return;

    if (!paintThroughFrame (g))
        paintFaceOf (g, face.shownPage, true);
}

// Returns true only once the face is in g's pixels. On false the caller draws the page again from
// the start, so a frame prepared in vain costs time but leaves no gap.
bool CharrelEditor::paintThroughFrame (juce::Graphics& g)
{
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto content = contentSquare().toFloat();
    // A repaint of the eyes alone is cheaper drawn straight in than through a whole frame.
    const auto clip = g.getClipBounds().toFloat().getIntersection (content);
    // The limit is a quarter of the content's area: with content of 400 x 400, a clip of 200 x 199
    // (39800) is drawn straight in, while one of 200 x 200 (40000) goes through the frame.
    if (!compositeInFrame || physical <= 0.0f
        || clip.getWidth() * clip.getHeight() < 0.25f * content.getWidth() * content.getHeight())
        return false;

    // A repaint of part of the face, or a context whose pixels cannot be reached, gets the frame
    // in its own pixels and then a copy of them.
    const auto screen = (content * physical).getSmallestIntegerContainer();
    // Where the window still shows the last face of the page, composited straight into it by the
    // paint before this one, that face is painted over.
    const auto overdrawn = overdrawnAreas (screen, physical);
    const bool onLastFace = windowStillShows (g, face.shownPage, screen, physical, overdrawn).isValid();
    // The two pointers carry the choices: a null context keeps the frame on pixels of its own, and
    // null areas mean that the window's last face cannot be built upon.
    paintFaceInto (faceFrame, face.shownPage, screen, physical, compositeInWindow ? &g : nullptr,
                   onLastFace ? &overdrawn : nullptr);
    // A missing frame, or one still covering another area, has nothing that may be shown here.
    if (faceFrame == nullptr || faceFrame->screenArea() != screen)
        return false;
    // In the paint's own pixels the picture is already in place, so nothing is copied. The frame
    // shows those pixels only until this paint ends, which is why they are remembered now.
    if (faceFrame->inPaintPixels())
    {
        rememberWindowFace (face.shownPage, screen, physical, art.displayScale (g));
        const juce::Image::BitmapData shown (faceFrame->image(), juce::Image::BitmapData::readOnly);
        // remember() takes its stride in pixels while lineStride counts bytes: 1600 bytes a row
        // are 400 pixels of 4 bytes.
        windowPixels.remember (reinterpret_cast<const juce::uint32*> (shown.data), shown.lineStride / 4,
                               screen.getWidth(), screen.getHeight(), overdrawn, juce::Time::getMillisecondCounter());
        windowFacePaint = paintsSoFar;
        return true;
    }
    // The last field tells where the face lies: false for the frame's own pixels, which outlive
    // the paint, true for the window's, as set in rememberWindowFace().
    framedFace = { face.shownPage, screen, physical, art.displayScale (g), false };
    faceFrame->drawInto (g);
    return true;
}

void CharrelEditor::rememberWindowFace (int page, juce::Rectangle<int> screen, float physical, float displayScale)
{
    // The window keeps nothing of this face past the paint: a dissolve that starts next paints it
    // again from what it was painted with.
    framedFace = { page, screen, physical, displayScale, true };
    // A copy, because face goes on changing with the animation while this has to stay as it was
    // painted.
    windowFace = face;
    // The face alone is painted again: the dissolve's pictures stay the editor's.
    windowFace.dissolveNoise = windowFace.dissolveMask = {};
    // The drive is read through currentDrive() and not from face, so it is kept beside the copy.
    windowFaceDrive = currentDrive();
}

// Gathers the parts of the frame where the window's pixels may hold something other than the face:
// what visible children draw over it, and the edges shared with the margins. The areas are in the
// frame's pixels, counted from its top-left corner, not the window's.
KeptWindowPixels::Covered CharrelEditor::overdrawnAreas (juce::Rectangle<int> screen, float physical) const
{
    KeptWindowPixels::Covered covered;
    // Clipped to the frame first, then moved: with the frame at (10, 20), a child at (30, 50) is
    // recorded at (20, 30).
    const auto add = [&] (juce::Rectangle<int> area)
    { covered.add (area.getIntersection (screen).translated (-screen.getX(), -screen.getY())); };
    for (auto* child : getChildren())
        // The words' hit areas draw nothing.
        if (child->isVisible() && dynamic_cast<const WordButton*> (child) == nullptr)
            add ((child->getBounds().toFloat() * physical).getSmallestIntegerContainer());
    // The margins' ink takes the pixels of the content square's edges that it covers in part.
    const auto inside = wholePixelsInside (physical);
    // With no whole pixel inside the content square, every pixel is shared with the margins, so
    // the whole frame counts as overdrawn.
    if (inside.isEmpty())
    {
        add (screen);
        return covered;
    }
    // Four strips between the outer and the inner rectangle. If the frame spans rows 10 to 410 and
    // the whole pixels rows 11 to 409, the first two strips are row 10 and row 410; where the
    // edges coincide a strip is empty. The corners lie in two strips, which does no harm.
    add (screen.withBottom (inside.getY()));
    add (screen.withTop (inside.getBottom()));
    add (screen.withRight (inside.getX()));
    add (screen.withLeft (inside.getRight()));
    return covered;
}

// The page is an argument, so a page other than face.shownPage can be painted with the same state.
// The order of the calls is the stacking order: moving one changes what covers what.
void CharrelEditor::paintFaceOf (juce::Graphics& g, int page, bool dissolveDrawing)
{
    const PaintFrame frame{ g, editorScale(), art.displayScale (g), page };
    // Comes before any layer is asked for, since the cache makes its screen pictures for this
    // scale, origin and physical scale. The resampling follows compositeInFrame.
    layerCache.beginPaint (frame.s, designArea().getPosition(), g.getInternalContext().getPhysicalPixelScaleFactor(),
                           compositeInFrame ? LayerCache::Resampling::pixman : LayerCache::Resampling::renderer);
    // Both setters restore the old values on return, so a still layer drawn outside a paint goes
    // through drawLayer() and not through the cache.
    const juce::ScopedValueSetter<bool> caching (cachingStillLayers, true);
    const juce::ScopedValueSetter<int> painting (paintingPage, page);

    // Worked out once and passed to all three users, so that the hole left in the page drawing,
    // the patch that fills it and the moving parts agree on whether anything shakes.
    const Shake shake = currentShake();
    // The page drawing is not copied where the patch behind the shaken transformer and cable
    // covers it with opaque pixels later in this paint.
    const juce::ScopedValueSetter<juce::Rectangle<int>> hole (baseHole, patchAhead (frame, shake));
    if (dissolveDrawing) // 1
        paintPageDrawing (frame);
    else
        paintBackground (g, page, frame.ds);
    paintWarmGlow (frame);                   // 2
    paintCoals (frame);                      // 3
    paintEmbers (frame);                     // 4
    paintGlisten (frame);                    // 5
    paintIndicator (frame);                  // 6
    // When baseHole is set, this step fills the box the page drawing was kept out of. Whatever the
    // steps before it drew inside that box is covered here.
    paintBehindAndCable (frame, shake);      // 7
    paintTransformerAndValve (frame, shake); // 8
    paintMouthFrames (frame);                // 9
    paintEyes (frame);                       // 10
    paintConeFlapsFlames (frame);            // 11
    paintHangingDrips (frame);               // 12
    paintFallingDrops (frame);               // 13
    paintSmoke (frame);                      // 14
    paintFlashes (frame);                    // 15
    paintSpatter (frame);                    // 16
    paintSparks (frame);                     // 17
}

// The path for layers whose place or size changes from paint to paint: the picture is resampled
// each time and nothing is cached. In the frame the movement comes from layerMove; in a context it
// is already part of the context's transform.
void CharrelEditor::drawLayer (juce::Graphics& g, rk::ArtImage* image, juce::Rectangle<float> design, float opacity,
                               float displayScale)
{
    juce::Rectangle<float> screen;
    if (!layerShows (g, image, design, opacity, screen))
        return;

    if (frameTarget != nullptr)
    {
        // Strengths may add up to more than 1, and layerShows() has turned away those of 0 or
        // less, so what is passed on lies above 0 and at most at 1.
        frameTarget->drawImage (image->imageForScale (displayScale), screen, layerMove, juce::jmin (opacity, 1.0f));
        return;
    }

    juce::Graphics::ScopedSaveState saved (g);
    clipToDrawing (g, screen);
    g.setOpacity (juce::jmin (opacity, 1.0f));
    image->draw (g, screen, displayScale, juce::RectanglePlacement::stretchToFit);
}

// For layers that keep their place: the cache holds the picture resampled to screen pixels, so a
// paint only blends it. layerMove is not applied on the cached path, so a layer that moves has to
// use drawLayer() or drawTransformed().
void CharrelEditor::drawStillLayer (juce::Graphics& g, rk::ArtImage* image, juce::Rectangle<float> design,
                                    float opacity, float displayScale)
{
    if (!cachingStillLayers)
    {
        drawLayer (g, image, design, opacity, displayScale);
        return;
    }
    juce::Rectangle<float> screen;
    if (!layerShows (g, image, design, opacity, screen))
        return;

    if (frameTarget != nullptr)
    {
        // A null picture means the cache has none to give; the layer is then left out of this
        // paint.
        if (const auto* picture = layerCache.screenPicture (*image, screen, displayScale, paintingPage))
            frameTarget->compositeAtScreenPixels (picture->pixels, picture->corner, juce::jmin (opacity, 1.0f));
        return;
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (juce::jmin (opacity, 1.0f));
    layerCache.draw (g, *image, screen, displayScale, paintingPage);
}

// Blends several still layers in the order given, with the result of calling drawStillLayer() for
// each, but in fewer passes over the pixels. Without the frame or the cache it does exactly those
// calls.
void CharrelEditor::drawStillLayers (juce::Graphics& g, const StillLayer* layers, size_t count, float displayScale)
{
    if (!cachingStillLayers || frameTarget == nullptr)
    {
        for (size_t i = 0; i < count; ++i)
            drawStillLayer (g, layers[i].image, layers[i].design, layers[i].opacity, displayScale);
        return;
    }
    // Filled only with layers that show, so the count can be lower than the number passed in. The
    // entries point at the cache's pixels, which have to stay in place until the batch is blended.
    FaceFrame::ScreenLayer pictures[FaceFrame::layersAtOnce];
    size_t taken = 0;
    for (size_t i = 0; i < count; ++i)
    {
        juce::Rectangle<float> screen;
        if (!layerShows (g, layers[i].image, layers[i].design, layers[i].opacity, screen))
            continue;
        if (const auto* picture = layerCache.screenPicture (*layers[i].image, screen, displayScale, paintingPage))
            pictures[taken++] = { &picture->pixels, picture->corner, juce::jmin (layers[i].opacity, 1.0f) };
        // Emptied as soon as it is full, before another entry could run past the array: six
        // visible layers give a batch of four here and one of two after the loop.
        if (taken == FaceFrame::layersAtOnce)
        {
            frameTarget->compositeAtScreenPixels (pictures, taken);
            taken = 0;
        }
    }
    frameTarget->compositeAtScreenPixels (pictures, taken);
}

// Writes the layer's place in editor pixels to `screen`, but only when the image, opacity and size
// pass the first test; callers read it only after a true result.
bool CharrelEditor::layerShows (juce::Graphics& g, const rk::ArtImage* image, juce::Rectangle<float> design,
                                float opacity, juce::Rectangle<float>& screen) const
{
    if (image == nullptr || opacity <= 0.0f || design.getWidth() <= 0.0f || design.getHeight() <= 0.0f)
        return false;

    screen = toScreen (design);
    return !clippedAway (g, screen);
}

// The box is rounded outwards and widened by one pixel for the soft edge that filtering gives:
// 10.4 to 20.2 is tested as 9 to 22.
bool CharrelEditor::clippedAway (juce::Graphics& g, juce::Rectangle<float> screen)
{
    return !g.clipRegionIntersects (screen.getSmallestIntegerContainer().expanded (1));
}

// Draws a picture placed at `area` and then moved by `transform`, both in editor pixels. Unlike
// drawLayer() it neither tests whether the layer shows, nor limits the opacity, nor applies
// layerMove.
void CharrelEditor::drawTransformed (juce::Graphics& g, rk::ArtImage& image, juce::Rectangle<float> area,
                                     const juce::AffineTransform& transform, float displayScale, float opacity)
{
    if (frameTarget != nullptr)
    {
        frameTarget->drawImage (image.imageForScale (displayScale), area, transform, opacity);
        return;
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);
    // Done before addTransform(), because the clip box is worked out with the transform already
    // applied; afterwards it would be moved twice.
    clipToDrawing (g, area, transform);
    g.addTransform (transform);
    image.draw (g, area, displayScale, juce::RectanglePlacement::stretchToFit);
}

// Clips to the upright box around the moved picture, which for a turned one is larger than the
// picture itself, plus a pixel for its filtered edge.
void CharrelEditor::clipToDrawing (juce::Graphics& g, juce::Rectangle<float> screen,
                                   const juce::AffineTransform& transform)
{
    g.reduceClipRegion (screen.transformedBy (transform).getSmallestIntegerContainer().expanded (1));
}

// Movement depends only on faceClock, the phase and the speed, so painting the same state twice
// gives the same picture. Callers pass different phases to keep the parts from moving in step.
float CharrelEditor::faceWobble (float phase, float speed) const { return wobble (face.faceClock, phase, speed); }

// Named points are stored as design rectangles, of which only the top-left corner counts.
juce::Point<float> CharrelEditor::screenPoint (const juce::String& name) const
{
    return toScreen (designRect (name)).getPosition();
}

//==============================================================================
void CharrelEditor::paintWarmGlow (const PaintFrame& frame)
{
    const float warm = frame.warmth (face);
    if (warm <= 0.0f)
        return;

    const auto& name = layerName ("warmRare", noPage);
    // One picture serves every page, hence noPage. A warmth of 1 gives an opacity of 0.85.
    drawStillLayer (frame.g, findLayer (name), designRect (name), warm * 0.85f, frame.ds);
}

void CharrelEditor::paintCoals (const PaintFrame& frame)
{
    static constexpr const char* stems[] = { "coalsA", "coalsB", "coalsC" };

    const float d = currentDrive();
    // At full level this runs from 0.38 with no drive (0.45 x 0.85) to 0.85 with full drive.
    const float amount = (d * 0.55f + 0.45f) * (face.levelSlow * 0.85f);
    // The three share their place: through the frame they are blended in one pass.
    StillLayer coals[3];
    for (int j = 0; j < 3; ++j)
    {
        const float breathing = faceWobble (3.7f * (float) j, 1.6f) * 0.5f + 0.5f;
        const float flicker = faceWobble (2.3f * (float) j + 1.0f, 9.0f) * 0.3f + 0.7f;
        const auto& name = layerName (stems[j], frame.page);
        // Warmth is added outside the product, so the coals glow at up to 0.6 of their own even in
        // silence. With breathing 0.5, flicker 0.7, amount 0.85 and no warmth the opacity is 0.30;
        // sums above 1 are cut when drawn.
        coals[j] = { findLayer (name), designRect (name), breathing * amount * flicker + frame.warmth (face) * 0.6f };
    }
    drawStillLayers (frame.g, coals, 3, frame.ds);
}

void CharrelEditor::paintGlisten (const PaintFrame& frame)
{
    static constexpr const char* stems[] = { "glistenA", "glistenB", "glistenC" };

    // Glistening has no share of warmth, so a silent level leaves nothing to draw.
    if (face.levelSlow <= 0.0f)
        return;

    const float d = currentDrive();
    const float amount = (d * 0.5f + 0.3f) * face.levelSlow;
    for (int k = 0; k < 3; ++k)
    {
        // The negative half of the wobble is cut off, so the shine rests at 0.3 and rises in
        // separate glints, up to 1 for a wobble of 1.
        const float shine = juce::jmax (faceWobble (5.1f * (float) k + 1.0f, 11.0f), 0.0f) * 0.7f + 0.3f;
        const auto& name = layerName (stems[k], frame.page);
        drawStillLayer (frame.g, findLayer (name), designRect (name), shine * amount, frame.ds);
    }
}

void CharrelEditor::paintIndicator (const PaintFrame& frame)
{
    if (face.glow <= 0.0f)
        return;

    // A pulse of glow x 5 + 1.5 Hz that also swells the coal by up to 7 % of the glow.
    const float pulse = std::sin ((face.glow * 5.0f + 1.5f) * face.faceClock * twoPi) * 0.5f + 0.5f;
    const float growth = 1.0f + face.glow * 0.07f * pulse;
    const auto& name = layerName ("indicator", frame.page);
    const auto r = designRect (name);
    // Grown about its centre, so it swells in place. Its size changes with the pulse, which is why
    // it is resampled by drawLayer() and not kept as a still layer.
    drawLayer (frame.g, findLayer (name), r.withSizeKeepingCentre (r.getWidth() * growth, r.getHeight() * growth),
               (pulse * 0.3f + 0.7f) * face.glow, frame.ds);
}

// The strength grows as drive to the power 1.5: at full level it is 0.31 for a drive of 0.25 and
// 2.5 for a drive of 1. The offsets are in design units, which callers multiply by the frame's
// scale, and the vertical one is halved.
CharrelEditor::Shake CharrelEditor::currentShake() const
{
    const float d = currentDrive();
    const float amount = std::sqrt (d) * (d * 2.5f) * face.levelSlow;
    return { amount, faceWobble (11.3f, 41.0f) * amount, faceWobble (5.9f, 37.0f) * amount * 0.5f };
}

// Gives the screen pixels the patch will cover, or an empty box when the page drawing has to be
// copied whole. Its conditions have to match those under which paintBehindAndCable() draws the
// patch; a box given without a patch following would keep whatever pixels were there before.
juce::Rectangle<int> CharrelEditor::patchAhead (const PaintFrame& frame, const Shake& shake)
{
    // What paintBehindAndCable draws first, found as drawStillLayer finds it: through the frame, an
    // opaque picture at screen pixels is copied whole over its box.
    if (frameTarget == nullptr || !cachingStillLayers || !shake.moving())
        return {};
    const auto& behind = layerName ("behind", frame.page);
    auto* image = findLayer (behind);
    juce::Rectangle<float> screen;
    if (!layerShows (frame.g, image, designRect (behind), 1.0f, screen))
        return {};
    const auto* picture = layerCache.screenPicture (*image, screen, frame.ds, paintingPage);
    // Only an opaque picture hides what lies below; through one with alpha the uncopied pixels
    // would show.
    if (picture == nullptr || picture->pixels.getFormat() != juce::Image::RGB)
        return {};
    return picture->pixels.getBounds().withPosition (picture->corner);
}

void CharrelEditor::paintBehindAndCable (const PaintFrame& frame, const Shake& shake)
{
    // At rest the cable belongs to the page drawing, so neither patch nor copy is needed.
    if (!shake.moving())
        return;

    // The patch covers the still cable and transformer of the page drawing; their moving copies
    // are drawn over it.
    const auto& behind = layerName ("behind", frame.page);
    drawStillLayer (frame.g, findLayer (behind), designRect (behind), 1.0f, frame.ds);

    auto* cable = findLayer (layerName ("cable", frame.page));
    const auto root = screenPoint (layerName ("cableRoot", frame.page));
    const auto far = screenPoint (layerName ("cableFar", frame.page));
    const auto v = root - far;
    const auto t = v + juce::Point<float> (shake.x * frame.s, shake.y * frame.s);
    // A cable of a pixel or less has no usable direction, and its length is the divisor below. The
    // patch has been drawn by then, as the transformer still needs it.
    if (cable == nullptr || v.getDistanceFromOrigin() <= 1.0f)
        return;

    // Turned and stretched about its far end, so that its root end follows the transformer.
    const float angle = std::atan2 (t.y, t.x) - std::atan2 (v.y, v.x);
    // With v = (100, 0) and a shake of (0, 10), t is (100, 10): the cable turns by about 0.1
    // radians and stretches by 1.005.
    const float stretch = t.getDistanceFromOrigin() / v.getDistanceFromOrigin();
    // The far end is moved to the origin, so turning and scaling leave it fixed. The root, at v
    // from it, lands on t, which is exactly the root moved by the shake.
    const auto turn =
        juce::AffineTransform::translation (-far.x, -far.y).rotated (angle).scaled (stretch).translated (far.x, far.y);
    drawTransformed (frame.g, *cable, toScreen (designRect (layerName ("cable", frame.page))), turn, frame.ds);
}

void CharrelEditor::paintTransformerAndValve (const PaintFrame& frame, const Shake& shake)
{
    juce::Graphics::ScopedSaveState saved (frame.g);
    // Set to its own value merely to have it restored on return, so the shake reaches no later
    // layer.
    const juce::ScopedValueSetter<juce::AffineTransform> moved (layerMove, layerMove);
    if (shake.moving())
    {
        const auto move = juce::AffineTransform::translation (shake.x * frame.s, shake.y * frame.s);
        // Only one of the two is moved: the frame does not draw through the context's transform,
        // and the context path of drawLayer() does not read layerMove.
        if (frameTarget != nullptr)
            layerMove = move;
        else
            frame.g.addTransform (move);
        const auto& transformer = layerName ("transformer", frame.page);
        drawLayer (frame.g, findLayer (transformer), designRect (transformer), 1.0f, frame.ds);
    }

    // Shaken, the valve moves with the transformer; otherwise it stays where the art puts it.
    const auto valve = [&] (const juce::String& name, float opacity)
    {
        if (shake.moving())
            drawLayer (frame.g, findLayer (name), designRect (name), opacity, frame.ds);
        else
            drawStillLayer (frame.g, findLayer (name), designRect (name), opacity, frame.ds);
    };
    // The stronger of dip and hit wins instead of both adding up: a dip of 0.2 gives 0.17, a full
    // hit at half level 0.275, so 0.275 is used.
    valve (layerName ("valveDim", frame.page),
           juce::jmax (face.valveDip * 0.85f, face.hitFlash * 0.55f * face.levelSlow));
    // Hit and dip each take the hot valve down without putting it out: 0.9 at full level with
    // neither, about 0.05 with both at 1.
    valve (layerName ("valveHot", frame.page),
           (1.0f - face.hitFlash * 0.8f) * face.levelSlow * (1.0f - face.valveDip * 0.7f) * 0.9f);
}

//==============================================================================
void CharrelEditor::paintMouthFrames (const PaintFrame& frame)
{
    const int n = face.mouthFrameCount;
    if (face.mouthPos <= 0.0f || n <= 0)
        return;

    // The position runs over the gaps between pictures: with 5 of them, 0.6 gives 2.4, so picture
    // 2 is drawn in full and picture 3 over it at 0.4. At 1 the last picture stands alone.
    const float f = juce::jmin (face.mouthPos, 1.0f) * (float) (n - 1);
    const int i = juce::jlimit (0, n - 1, (int) f);
    const float frac = f - (float) i;

    // Holds a pointer to this paint's context, so it is cleared again below; paintMouth() does
    // nothing while it is empty.
    mouthPaint = { &frame.g, frame.page, designRect (layerName ("mouth", frame.page)), frame.ds,
                   frame.warmth (face) * 0.85f };
    paintMouth (i, 1.0f);
    if (frac > 0.0f && i + 1 < n)
        paintMouth (i + 1, frac);
    mouthPaint = {};
}

void CharrelEditor::paintMouth (int frame, float opacity)
{
    if (mouthPaint.g == nullptr)
        return;

    auto& g = *mouthPaint.g;
    drawStillLayer (g, findLayer (layerName ("mouth", mouthPaint.page, frame)), mouthPaint.design, opacity,
                    mouthPaint.ds);
    // The warm picture fades with the mouth it lies on, so a picture blended in at 0.4 brings 0.4
    // of its warmth.
    if (mouthPaint.warm > 0.0f)
        drawStillLayer (g, findLayer (layerName ("mouthWarm", noPage, frame)), mouthPaint.design,
                        mouthPaint.warm * opacity, mouthPaint.ds);
}

//==============================================================================
void CharrelEditor::paintEyes (const PaintFrame& frame)
{
    if (face.gazeWeight <= 0.0f && face.hitDecay <= 0.0f)
        return;

    // Pupils contract on a hit, half as much on Well.
    const float pupilScale = 1.0f - face.hitDecay * 0.3f * (frame.page == wellPage ? 0.5f : 1.0f);

    for (int k = 0; k < eyeCount; ++k)
    {
        const auto& eyeName = layerName ("eye", frame.page, k);
        const auto& pupilName = layerName ("pupil", frame.page, k);
        auto* eye = findLayer (eyeName);
        auto* pupil = findLayer (pupilName);
        if (eye == nullptr || pupil == nullptr)
            continue;

        const auto& whiteName = layerName ("eyeWhite", frame.page, k);
        // Without a rectangle for the white, the whole eye bounds the pupil's travel.
        const auto white = hasDesignRect (whiteName) ? designRect (whiteName) : designRect (eyeName);
        const auto pupilRect = designRect (pupilName);
        const auto whiteCentre = white.getCentre();
        const auto pupilCentre = pupilRect.getCentre();
        const float radius = pupilRect.getWidth() / 2.0f;

        // How far the pupil travels from the white's centre toward the pointer.
        const float rx = juce::jmax (white.getWidth() / 2.0f - 0.75f * radius, 0.0f);
        // Part of the pupil's radius is taken off the travel to hold it within the white: a white
        // 24 high and a radius of 8 leave 7.2 up or down. A pupil too large for its white gets 0
        // and stays centred.
        const float ry = juce::jmax (white.getHeight() / 2.0f - 0.6f * radius, 0.0f);
        // Goes from the drawn place to the gazed one by gazeWeight: from 100, with the white's
        // centre at 102, rx 14 and pupilX 0.5, the target is 109 and half the weight gives 104.5.
        const float cx = pupilCentre.x + (whiteCentre.x + rx * face.pupilX - pupilCentre.x) * face.gazeWeight;
        const float cy = pupilCentre.y + (whiteCentre.y + ry * face.pupilY - pupilCentre.y) * face.gazeWeight;

        const auto eyeScreen = toScreen (designRect (eyeName));
        if (clippedAway (frame.g, eyeScreen))
            continue;
        drawStillLayer (frame.g, eye, designRect (eyeName), 1.0f, frame.ds);

        const auto& eyeImage = eye->imageForScale (frame.ds);
        // The image's size is a divisor in the mask's transform further down.
        if (!eyeImage.isValid() || eyeScreen.isEmpty())
            continue;

        // The pupil never shows outside its eye's shape.
        const auto pupilDesign =
            juce::Rectangle<float> (pupilRect.getWidth() * pupilScale, pupilRect.getHeight() * pupilScale)
                .withCentre ({ cx, cy });
        const auto box = eyeScreen.getSmallestIntegerContainer();
        // Asked for with the same image, place and scale as the eye just drawn, so the mask lines
        // up with the eye's pixels. A picture without alpha has no shape to give and is dropped
        // below.
        const auto* mask =
            cachingStillLayers ? layerCache.screenPicture (*eye, eyeScreen, frame.ds, frame.page) : nullptr;
        if (mask != nullptr && !mask->pixels.hasAlphaChannel())
            mask = nullptr;
        if (frameTarget != nullptr)
        {
            // Marked before either path is taken, because drawing through juce::Graphics does not
            // enter the frame's own record of drawn tiles.
            frameTarget->markDrawn (eyeScreen);
            // The frame blends it through the eye's alpha itself, where it can.
            if (mask != nullptr
                && frameTarget->drawImageMasked (pupil->imageForScale (frame.ds), toScreen (pupilDesign), box,
                                                 mask->pixels, mask->corner))
                continue;
        }

        juce::Graphics::ScopedSaveState saved (frame.g);
        // The eye's box first: the renderer then masks only those pixels with the eye's alpha.
        frame.g.reduceClipRegion (box);
        if (mask != nullptr)
        {
            // The eye as already resampled to the screen's pixels: a mask taken pixel for pixel.
            frame.g.reduceClipRegion (mask->pixels,
                                      LayerCache::atScreenPixels (mask->corner, layerCache.physicalScale()));
        }
        else
        {
            // Maps the image's pixels onto the eye's place: a picture 200 wide shown 50 wide is
            // scaled by 0.25 before it is moved there.
            frame.g.reduceClipRegion (
                eyeImage, juce::AffineTransform::scale (eyeScreen.getWidth() / (float) eyeImage.getWidth(),
                                                        eyeScreen.getHeight() / (float) eyeImage.getHeight())
                              .translated (eyeScreen.getX(), eyeScreen.getY()));
        }
        pupil->draw (frame.g, toScreen (pupilDesign), frame.ds, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
void CharrelEditor::paintConeFlapsFlames (const PaintFrame& frame)
{
    if (face.levelSlow <= 0.0f)
        return;

    const float d = currentDrive();
    auto& g = frame.g;

    // The cone pumps with the fast level and rattles with Drive.
    {
        const auto centre = screenPoint (layerName ("coneCentre", frame.page));
        // The pump only enlarges: at full fast level and a wobble of 1 the cone grows by 3 % with
        // no drive and by 12 % with full drive.
        const float pump = 1.0f + (faceWobble (9.1f, 7.0f) * 0.25f + 0.75f) * ((d * 0.09f + 0.03f) * face.levelFast);
        // Drive counts squared, so half the drive rattles a quarter as far.
        const float jitter = frame.s * 1.5f * d * d * face.levelFast;
        const auto& name = layerName ("cone", frame.page);
        if (auto* cone = findLayer (name))
        {
            // Scaled about its centre first and shifted afterwards, so the rattle is not enlarged
            // by the pump.
            const auto pumped = juce::AffineTransform::scale (pump, pump, centre.x, centre.y)
                                    .translated (faceWobble (2.7f, 33.0f) * jitter, faceWobble (8.2f, 29.0f) * jitter);
            drawTransformed (g, *cone, toScreen (designRect (name)), pumped, frame.ds);
        }
    }

    for (int k = 0; k < flapCount; ++k)
    {
        const auto& name = layerName ("flap", frame.page, k);
        auto* flap = findLayer (name);
        // A missing flap is skipped and the rest are still drawn, unlike the flames, whose row
        // ends at the first gap.
        if (flap == nullptr)
            continue;

        const auto pivot = screenPoint (layerName ("flapPivot", frame.page, k));
        // Drive makes the swing both wider and faster: at full level and a wobble of 1 it is 0.07
        // radians (4 degrees) without drive and 0.2 (11 degrees) with full drive.
        const float angle = faceWobble (1.9f * (float) k, d * 7.0f + 9.0f) * ((d * 0.13f + 0.07f) * face.levelSlow);
        drawTransformed (g, *flap, toScreen (designRect (name)),
                         juce::AffineTransform::rotation (angle, pivot.x, pivot.y), frame.ds);
    }

    if (frame.page != wellPage)
        return;

    // The flames stretch up from their bases and lean; the first missing picture ends them.
    for (int i = 0;; ++i)
    {
        const auto& name = layerName ("flameWell", noPage, i);
        auto* flame = findLayer (name);
        if (flame == nullptr)
            break;

        const auto base = screenPoint (layerName ("flameBaseWell", noPage, i));
        // Even with the wobble at 0 a full level lifts the flame by 22 %; a wobble of 1 makes it
        // 32 %.
        const float stretch = 1.0f + (faceWobble (2.3f * (float) i, 6.0f) * 0.1f + 0.22f) * face.levelSlow;
        const float shear = faceWobble ((float) i + 4.0f, 3.5f) * face.levelSlow * 0.12f;
        // With the base at the origin, the shear moves a point sideways in proportion to its
        // height, so the base stays put. For a shear of 0.12 and a stretch of 1.32, a point 100
        // above the base goes 12 to the left and up to 132.
        const auto lean = juce::AffineTransform::translation (-base.x, -base.y)
                              .followedBy (juce::AffineTransform (1.0f, shear, 0.0f, 0.0f, stretch, 0.0f))
                              .translated (base.x, base.y);
        drawTransformed (g, *flame, toScreen (designRect (name)), lean, frame.ds);
    }
}
