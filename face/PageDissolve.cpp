#include "face/CharrelEditor.h"

#include "face/DissolveMask.h"
#include "face/LayerNames.h"
#include "face/RendererTarget.h"
#include "rk/Colours.h"

#include <cmath>
#include <utility>

namespace
{
// The page drawings and the dissolve's mask cover the design square.
constexpr float pageSide = 560.0f;

/** Whether `screen` (screen pixels) lies on whole pixels of a context with a whole number of
    screen pixels per editor pixel: there cached pictures are copied pixel for pixel. */
bool onWholePixels (float physical, juce::Rectangle<float> screen)
{
    return physical == std::round (physical) && screen.toNearestInt().toFloat() == screen;
}
} // namespace

rk::ArtImage* CharrelEditor::pageDrawing (int page) const
{
    return page == 0 ? findLayer (layerName ("panel", noPage)) : findLayer (layerName ("page", page));
}

void CharrelEditor::paintInk (juce::Graphics& g)
{
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float ds = art.displayScale (g);
    const auto opaque = [this, ds] (int page)
    {
        auto* drawing = pageDrawing (page);
        if (drawing == nullptr)
            return false;
        const auto& picture = drawing->imageForScale (ds);
        return picture.isValid() && !picture.hasAlphaChannel();
    };
    const bool dissolving = face.dissolveProgress < 1.0f && face.dissolveFromPage != face.shownPage;
    if (physical <= 0.0f || physical != std::round (physical) || !opaque (face.shownPage)
        || (dissolving && !opaque (face.dissolveFromPage)))
    {
        g.fillAll (rk::colours::ink);
        return;
    }

    // The screen pixels wholly inside the content square, in editor pixels.
    juce::RectangleList<float> margins (getLocalBounds().toFloat());
    if (const auto inside = wholePixelsInside (physical); !inside.isEmpty())
        margins.subtract (inside.toFloat() / physical);
    if (margins.isEmpty())
        return;

    g.setColour (rk::colours::ink);
    g.fillRectList (margins);
}

juce::Rectangle<int> CharrelEditor::wholePixelsInside (float physical) const
{
    const auto device = toScreen ({ 0.0f, 0.0f, pageSide, pageSide }) * physical;
    const auto left = (int) std::ceil (device.getX()), top = (int) std::ceil (device.getY());
    const auto right = (int) std::floor (device.getRight()), bottom = (int) std::floor (device.getBottom());
    return right > left && bottom > top ? juce::Rectangle<int> (left, top, right - left, bottom - top)
                                        : juce::Rectangle<int>();
}

void CharrelEditor::paintBackground (juce::Graphics& g, int page, float displayScale)
{
    auto* drawing = pageDrawing (page);
    if (drawing == nullptr)
        return;

    const auto area = toScreen ({ 0.0f, 0.0f, pageSide, pageSide });
    if (frameTarget != nullptr)
    {
        if (const auto* picture = layerCache.screenPicture (*drawing, area, displayScale, page))
            frameTarget->copyBase (picture->pixels, picture->corner, pageWhereDrawnBefore, baseHole);
        return;
    }
    if (cachingStillLayers)
        layerCache.draw (g, *drawing, area, displayScale, page);
    else
        drawing->draw (g, area, displayScale, juce::RectanglePlacement::stretchToFit);
}

void CharrelEditor::paintPageDrawing (const PaintFrame& frame)
{
    if (face.dissolveProgress >= 1.0f || face.dissolveFromPage == face.shownPage || !face.dissolveMask.isValid())
    {
        paintBackground (frame.g, face.shownPage, frame.ds);
        return;
    }

    // The old page whole, then the new one through the mask: it breaks through where the noise is
    // darkest first.
    writeDissolveMask (face.dissolveNoise, face.dissolveMask, face.dissolveProgress);
    if (paintBlendedPages (frame))
        return;

    paintBackground (frame.g, face.dissolveFromPage, frame.ds);

    const auto origin = designArea().getPosition().toFloat();
    const float q = frame.s * pageSide / (float) face.dissolveMask.getWidth();
    juce::Graphics::ScopedSaveState saved (frame.g);

    // On a screen of whole pixels per editor pixel the mask is enlarged here once to the screen's
    // pixels and taken as the clip pixel for pixel; the renderer would otherwise resample it over
    // the whole window. Anywhere else it is handed over as it is.
    const float physical = frame.g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto screen = (toScreen ({ 0.0f, 0.0f, pageSide, pageSide }) * physical);
    if (cachingStillLayers && onWholePixels (physical, screen))
    {
        screenMask.scale (face.dissolveMask, (int) screen.getWidth(), (int) screen.getHeight());
        frame.g.reduceClipRegion (screenMask.image(),
                                  LayerCache::atScreenPixels (screen.getPosition().toInt(), physical));
    }
    else
    {
        frame.g.reduceClipRegion (face.dissolveMask,
                                  juce::AffineTransform::scale (q, q).translated (origin.x, origin.y));
    }
    paintBackground (frame.g, face.shownPage, frame.ds);
}

bool CharrelEditor::paintBlendedPages (const PaintFrame& frame)
{
    const float physical = frame.g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto area = toScreen ({ 0.0f, 0.0f, pageSide, pageSide });
    const auto screen = area * physical;
    if (!cachingStillLayers || !onWholePixels (physical, screen))
        return false;

    auto* from = pageDrawing (face.dissolveFromPage);
    auto* to = pageDrawing (face.shownPage);
    if (from == nullptr || to == nullptr)
        return false;

    const auto* under = layerCache.screenPicture (*from, area, frame.ds, face.dissolveFromPage);
    const auto* over = layerCache.screenPicture (*to, area, frame.ds, face.shownPage);
    if (under == nullptr || over == nullptr || under->pixels.getFormat() != juce::Image::RGB
        || over->pixels.getFormat() != juce::Image::RGB || under->pixels.getBounds() != over->pixels.getBounds()
        || under->corner != over->corner)
        return false;

    screenMask.mix (face.dissolveMask, under->pixels, over->pixels, blendedPages);
    LayerCache::drawAtScreenPixels (frame.g, blendedPages, under->corner, physical);
    return true;
}

bool CharrelEditor::pageCovers (const FaceFrame& frame, int page, float displayScale)
{
    auto* drawing = pageDrawing (page);
    if (drawing == nullptr)
        return false;
    const auto* picture =
        layerCache.screenPicture (*drawing, toScreen ({ 0.0f, 0.0f, pageSide, pageSide }), displayScale, page);
    return picture != nullptr && picture->pixels.getFormat() == juce::Image::RGB
           && picture->pixels.getBounds().withPosition (picture->corner).contains (frame.screenArea());
}

bool CharrelEditor::dissolveShowing() const
{
    return face.dissolveProgress < 1.0f && face.dissolveFromPage != face.shownPage && face.dissolveMask.isValid();
}

void CharrelEditor::releaseDissolvePictures()
{
    fromFaceWhole = toFaceWhole = false;
    blendedPages = {};
    dissolveFromFace.reset();
    dissolvedFaces.reset();
    screenMask.release();
    dissolveFaces = {};
}

void CharrelEditor::paintFaceInto (std::unique_ptr<FaceFrame>& frame, int page, juce::Rectangle<int> screen,
                                   float physicalScale, juce::Graphics* window,
                                   const KeptWindowPixels::Covered* overdrawnSince)
{
    if (frame == nullptr)
        frame = std::make_unique<FaceFrame> (framePictures);
    if (!(window != nullptr ? frame->prepareIn (*window, screen, physicalScale)
                            : frame->prepare (screen, physicalScale)))
        return;
    frame->beginPaint();
    // Pixels that still show the frame's last face need the page drawing only where that face drew
    // over it, and where other drawing reached them since.
    const bool onLastFace = overdrawnSince != nullptr && frame->inPaintPixels();
    if (onLastFace)
        for (int i = 0; i < overdrawnSince->count; ++i)
            frame->markDrawnBefore (overdrawnSince->areas[(size_t) i]);
    const juce::ScopedValueSetter<bool> base (pageWhereDrawnBefore, onLastFace);
    paintsOverLastFace += onLastFace ? 1 : 0;

    juce::Graphics g (frame->image());
    g.addTransform (frame->fromEditor());
    // The cache is started for this paint before it is asked whether the page covers the frame.
    layerCache.beginPaint (editorScale(), designArea().getPosition(),
                           g.getInternalContext().getPhysicalPixelScaleFactor(),
                           compositeInFrame ? LayerCache::Resampling::pixman : LayerCache::Resampling::renderer);
    // juce::Graphics draws the colours alone into the frame's 4-byte pixels: for the reference
    // painter the fill also makes their fourth byte opaque.
    if (!compositeInFrame || !pageCovers (*frame, page, art.displayScale (g)))
        frame->fill (rk::colours::ink);
    const juce::ScopedValueSetter<FaceFrame*> into (frameTarget, compositeInFrame ? frame.get() : nullptr);
    paintFaceOf (g, page, false);
}

void CharrelEditor::paintWindowFaceAgain (std::unique_ptr<FaceFrame>& frame)
{
    std::swap (face, windowFace);
    const juce::ScopedValueSetter<float> drive (repaintedDrive, windowFaceDrive);
    paintFaceInto (frame, framedFace.page, framedFace.screen, framedFace.physicalScale);
    std::swap (face, windowFace);
}

RendererTarget CharrelEditor::windowStillShows (juce::Graphics& g, int page, juce::Rectangle<int> screen,
                                                float physical, const KeptWindowPixels::Covered& overdrawn) const
{
    // The window's pixels show the face of `page` only when the paint before this one composited
    // it straight into them, all of it, and nothing but the child components and the margins'
    // ink has been drawn into them since. JUCE lets a window's back buffer go after a few seconds
    // unused, and a new one may lie where it lay: pixels noted longer ago than that are not
    // trusted, whatever they read.
    constexpr juce::uint32 longestKeptMs = 1000;
    const auto& framed = framedFace;
    if (!compositeInWindow || !compositeInFrame || faceFrame == nullptr || !framed.inWindow
        || windowFacePaint + 1 != paintsSoFar || framed.page != page || framed.screen != screen
        || framed.physicalScale != physical || framed.displayScale != art.displayScale (g))
        return {};
    const auto window = RendererTarget::find (g, screen, physical);
    if (!window.isValid()
        || !windowPixels.stillShown (window.pixels, window.rowStride, screen.getWidth(), screen.getHeight(), overdrawn,
                                     juce::Time::getMillisecondCounter(), longestKeptMs))
        return {};
    return window;
}

bool CharrelEditor::mixIntoWindowFace (juce::Graphics& g, juce::Rectangle<int> screen, float physical)
{
    const auto window =
        windowStillShows (g, face.dissolveFromPage, screen, physical, overdrawnAreas (screen, physical));
    if (!window.isValid())
        return false;

    // The face coming in is painted whole in pixels of its own, and mixed into the window where the
    // mask shows any of it: no repaint of the face left, and no copy of it.
    paintFaceInto (dissolvedFaces, face.shownPage, screen, physical);
    if (dissolvedFaces == nullptr || dissolvedFaces->screenArea() != screen || dissolvedFaces->inPaintPixels()
        || !faceFrame->prepareIn (g, screen, physical) || !faceFrame->inPaintPixels())
        return false;
    // Where the child components or the margins' ink were drawn over it, the face left is put back
    // as it was painted.
    windowPixels.restoreCovered (window.pixels);
    writeDissolveMask (face.dissolveNoise, face.dissolveMask, face.dissolveProgress);
    screenMask.mixOver (face.dissolveMask, dissolvedFaces->image(), faceFrame->image());
    windowPixels.forget();
    // A later frame of this dissolve paints the face left again from `windowFace`, which
    // `framedFace` still names; a dissolve that starts from the face coming in takes its pixels.
    fromFaceWhole = false;
    toFaceWhole = true;
    return true;
}

bool CharrelEditor::paintDissolvedFaces (juce::Graphics& g)
{
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (physical <= 0.0f)
        return false;

    const auto screen = (toScreen ({ 0.0f, 0.0f, pageSide, pageSide }) * physical).getSmallestIntegerContainer();
    if (screen.isEmpty())
        return false;

    // The page left is painted once, when its dissolve starts: from then on the layers move only
    // on the page shown. A dissolve that starts while another runs leaves the face that was coming
    // in, which the last paint showed whole under the mix: it is taken as the window's last face.
    DissolveFaces now{ face.dissolveFromPage, face.shownPage,       screen, physical,
                       art.displayScale (g),  face.dissolveProgress };
    const auto& last = dissolveFaces;
    const bool samePlace =
        last.screen == now.screen && last.physicalScale == now.physicalScale && last.displayScale == now.displayScale;
    const bool sameDissolve = samePlace && last.from == now.from && last.to == now.to && now.progress >= last.progress;
    if (!sameDissolve || dissolveFromFace == nullptr || !fromFaceWhole)
    {
        if (!sameDissolve && mixIntoWindowFace (g, screen, physical))
        {
            dissolveFaces = now;
            return true;
        }

        // The face left as the window last showed it, where a frame of it is at hand.
        const auto& framed = framedFace;
        if (toFaceWhole && samePlace && last.to == now.from && dissolvedFaces != nullptr)
            std::swap (dissolveFromFace, dissolvedFaces);
        else if (faceFrame != nullptr && compositeInFrame && framed.page == now.from && framed.screen == screen
                 && framed.physicalScale == physical && framed.displayScale == now.displayScale)
        {
            if (framed.inWindow)
                paintWindowFaceAgain (dissolveFromFace);
            else
                std::swap (dissolveFromFace, faceFrame);
        }
        else
            paintFaceInto (dissolveFromFace, now.from, screen, physical);
        framedFace = {};
        fromFaceWhole = true;
        toFaceWhole = false;
    }
    dissolveFaces = now;
    if (dissolveFromFace == nullptr || dissolveFromFace->screenArea() != screen)
        return false;

    // The face coming in is painted as any frame is, straight into the window's pixels where they
    // can be reached, and the face left is then mixed into it where the mask does not show it
    // whole: no frame of its own for either the new face or the mix. The reference painter draws
    // with juce::Graphics, which leaves the window's alpha as it was: its face gets pixels of its own.
    paintFaceInto (faceFrame, now.to, screen, physical, compositeInWindow && compositeInFrame ? &g : nullptr);
    if (faceFrame == nullptr || faceFrame->screenArea() != screen)
        return false;
    writeDissolveMask (face.dissolveNoise, face.dissolveMask, face.dissolveProgress);
    if (faceFrame->inPaintPixels())
    {
        screenMask.mixUnder (face.dissolveMask, dissolveFromFace->image(), faceFrame->image());
        rememberWindowFace (now.to, screen, physical, now.displayScale);
        return true;
    }

    // In pixels of its own the frame keeps the new face whole, for a dissolve that starts from it.
    if (dissolvedFaces == nullptr)
        dissolvedFaces = std::make_unique<FaceFrame> (framePictures);
    if (!(compositeInWindow ? dissolvedFaces->prepareIn (g, screen, physical)
                            : dissolvedFaces->prepare (screen, physical)))
        return false;
    auto mixed = dissolvedFaces->image();
    screenMask.mix (face.dissolveMask, dissolveFromFace->image(), faceFrame->image(), mixed);
    dissolvedFaces->drawInto (g);
    framedFace = { now.to, screen, physical, now.displayScale, false };
    return true;
}
