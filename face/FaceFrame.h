#pragma once

#include "face/PixelBlock.h"
#include "face/ProcessorFeatures.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

struct RendererTarget;

union pixman_image;
struct InkBands;

/**
    The face's frame: the content square at the screen's pixels, composited with pixman either
    straight into the pixels of the image a paint draws into, or, where those cannot be reached,
    into pixels of its own that are then handed to the window in one copy.

    Its pixels are 32-bit premultiplied ARGB in the byte order of juce::Image::ARGB on this platform,
    kept opaque (in an RGB image of 4 bytes a pixel, the fourth byte is set as in an ARGB one). juce::Graphics draws
   into the same pixels through image(), which shows them as an RGB image of 4 bytes a pixel: the window copies such a
   picture without blending it, and the vector drawing of the particles goes through it as well.

    Pictures are composited over the frame with a transform from their pixels to the frame's, a
    constant opacity and bilinear filtering, as the renderer draws an image at medium quality:
    the frame's own loops or pixman resample (see composite), and the blend takes the opacity with
    the renderer's own arithmetic, so that a picture at whole pixels comes out exactly as the
    renderer would draw it. The pixman images that wrap the pictures are kept between paints, so
    that a paint makes none. Message thread.
*/
class FaceFrame
{
public:
    /** The pixman images that wrap the pictures a frame composites, and the opaque copies of RGB
        pictures: shared by the frames of one editor, so that a new frame finds them made. An entry
        goes once nothing but this holds its picture. */
    struct Pictures;

    /** A frame with the pictures of `shared` (a set of its own when null). */
    explicit FaceFrame (std::shared_ptr<Pictures> shared = nullptr);
    ~FaceFrame();

    /** A set of pictures for frames to share. */
    static std::shared_ptr<Pictures> makePictures();

    /** Whether blends and resampling may run eight or sixteen pixels at a time where the processor
        has AVX2 or AVX-512 (they do unless told otherwise); not allowed, they take the
        four-at-a-time SSE2 paths, which give the same pixels. Returns whether wide paths are now in
        use. Message thread. */
    static bool allowWideRegisters (bool allowed);
    /** As allowWideRegisters, with the widest paths named: up to `widest` pixels at a time where
        the processor has them (AVX-512 for sixteen). Returns the widest now in use. */
    static PixelLanes useLanes (PixelLanes widest);

    /** Covers the screen pixels `screen` of a context with `physicalScale` screen pixels per
        editor pixel; the pixels are made anew only when the size changes and are left as they
        were otherwise. False when the area is empty. */
    bool prepare (juce::Rectangle<int> screen, float physicalScale);

    /** As prepare, but on the pixels of the image g draws into where RendererTarget finds them
        (drawInto then has nothing left to do), and on pixels of its own otherwise. Those pixels
        are g's: the frame shows them only until g's paint ends. */
    bool prepareIn (juce::Graphics& g, juce::Rectangle<int> screen, float physicalScale);

    /** True when the frame was last put on the pixels of a paint's image (by prepareIn), false
        when on its own. */
    bool inPaintPixels() const { return external; }

    /** The screen pixels the frame covers. */
    juce::Rectangle<int> screenArea() const { return covered; }

    /** Editor pixels to the frame's pixels. */
    const juce::AffineTransform& fromEditor() const { return editorToFrame; }

    /** The frame as a juce::Image (RGB, 4 bytes a pixel) over the same pixels; null before prepare. */
    const juce::Image& image() const { return view; }

    /** Fills the whole frame with an opaque colour. */
    void fill (juce::Colour colour);

    /** Composites `picture` (ARGB or RGB) over the frame, its pixels mapped to the frame's by
        `toFrame`, at `opacity` (0..1). Where the picture's ink lies is found the first time it is
        resampled and kept while the frames hold it: its pixels are taken not to change meanwhile
        (art as the store decodes it). A picture with alpha that is only scaled and moved is
        resampled by the frame's own loop and blended in the same pass, within two steps of the
        renderer; others go through pixman or, turned, the frame's sampling into a band first. */
    void composite (const juce::Image& picture, const juce::AffineTransform& toFrame, float opacity);

    /** Composites `picture` stretched into `area` (editor pixels) and then moved by `transform`
        (editor pixels), at `opacity`: what juce::Graphics::drawImage does through the same
        transform. */
    void drawImage (const juce::Image& picture, juce::Rectangle<float> area, const juce::AffineTransform& transform,
                    float opacity);

    /** As drawImage with no transform, at full opacity, showing only inside `box` (editor pixels)
        and through the alpha of `mask`, screen pixels with their top-left corner at `maskCorner`:
        what juce::Graphics draws after its clip is reduced to the box and then to the mask's alpha
        at whole pixels. Draws nothing and returns false where that is not worked out here: a
        picture or mask without alpha, a picture turned or flipped, or a box that does not lie on
        whole screen pixels; it is then for juce::Graphics to draw. */
    bool drawImageMasked (const juce::Image& picture, juce::Rectangle<float> area, juce::Rectangle<int> box,
                          const juce::Image& mask, juce::Point<int> maskCorner);

    /** Blends screen pixels (ARGB or RGB) with their top-left corner at `corner` (screen pixels)
        over the frame at `opacity`, pixel for pixel, with the renderer's own arithmetic: what
        juce::Graphics gives for the same picture drawn at whole pixels. */
    void compositeAtScreenPixels (const juce::Image& picture, juce::Point<int> corner, float opacity);

    /** A picture at screen pixels, its top-left corner (screen pixels) and its opacity (0..1). */
    struct ScreenLayer
    {
        const juce::Image* picture = nullptr;
        juce::Point<int> corner;
        float opacity = 1.0f;
    };
    /** The most layers the call below blends in one pass; more are taken that many at a time. */
    static constexpr size_t layersAtOnce = 4;
    /** compositeAtScreenPixels for each of `layers` in turn, with the same pixels and the same
        tiles counted as drawn, but in one pass: each frame pixel is read once, every layer over
        it blended in order, and written once. */
    void compositeAtScreenPixels (const ScreenLayer* layers, size_t count);

    /** Copies the opaque `picture` (RGB) with its top-left corner at `corner` (screen pixels) into
        the frame, pixel for pixel, as the base the paint's layers are drawn over; with
        `onlyWhereDrawnBefore`, only over the tiles the previous paint drew into (beginPaint()),
        the rest of the frame holding the picture already. Nothing is copied inside `hole` (screen
        pixels), which the paint covers later with an opaque picture of its own. The copy itself
        counts as no drawing. */
    void copyBase (const juce::Image& picture, juce::Point<int> corner, bool onlyWhereDrawnBefore,
                   juce::Rectangle<int> hole = {});

    /** Starts a paint's record of where it draws into the frame, in tiles of tileSide pixels: every
        drawing through the frame counts, and drawing through juce::Graphics into image() is
        added with markDrawn(). The previous paint's record is kept for copyBase(). */
    void beginPaint();
    /** Adds the editor pixels `area` to where this paint draws. */
    void markDrawn (juce::Rectangle<float> area);
    /** Adds the frame's pixels `area` to where the previous paint drew: pixels that other drawing
        reached since. */
    void markDrawnBefore (juce::Rectangle<int> area);
    /** The side of the tiles the frame records its drawing in, in pixels. */
    static constexpr int tileSide = 8;

    /** Fills the ellipse in `area` (editor pixels) with `colour`, as juce::Graphics::fillEllipse
        does into the frame. */
    void fillEllipse (juce::Rectangle<float> area, juce::Colour colour);

    /** Strokes the circle in the square `area` (editor pixels) with a line `lineThickness` wide in
        `colour`, as juce::Graphics::drawEllipse does into the frame. */
    void drawCircle (juce::Rectangle<float> area, float lineThickness, juce::Colour colour);

    /** Draws the frame into a context that maps editor pixels to the screen by the physical scale
        and a whole-pixel offset, at whole pixels; nothing when the frame lies in that context's
        pixels already. */
    void drawInto (juce::Graphics& g) const;

    /** Lets the pixels and every kept pixman image go. */
    void release();

private:
    /** Puts the frame of `screen`'s size on `window`'s pixels, or on its own when that is
        invalid. */
    bool cover (juce::Rectangle<int> screen, float physicalScale, const RendererTarget& window);
    /** The frame's row `y`. */
    juce::uint32* row (int y) const { return rows + (size_t) y * (size_t) rowStride; }
    pixman_image* sourceFor (const juce::Image& picture);
    /** Where the ink of `picture` (with alpha) lies, once it has been blended at screen pixels
        before; null the first time. */
    const InkBands* inkSeenBefore (const juce::Image& picture);
    /** Fills `shape` (editor pixels) with `colour` through the renderer's edge table, without a
        context's saved states and clips. */
    void fillShape (juce::Colour colour);
    /** The opaque 32-bit pixels of an RGB picture (its own where it holds 4 bytes a pixel, a copy
        otherwise), and in `stride` when given their pixels from one row to the next; null when
        it cannot be read. */
    const juce::uint32* opaqueCopyOf (const juce::Image& picture, int* rowStride = nullptr);

    std::shared_ptr<Pictures> pictures;
    /** The frame's own pixels, made when it first needs them. */
    PixelBlock pixels;
    int width = 0, height = 0;
    /** The pixels the frame covers (its own or a paint's), and from one row to the next. */
    juce::uint32* rows = nullptr;
    int rowStride = 0;
    bool external = false;
    /** The pixels the frame covers as pixman sees them: with alpha where they are an ARGB
        image's. */
    pixman_image* target = nullptr;
    bool targetHasAlpha = false;
    /** A few rows of the frame's width that a band of a resampled picture is made in before it is
        blended. */
    PixelBlock scratch;
    pixman_image* scratchTarget = nullptr;
    juce::Image view;
    juce::Rectangle<int> covered;
    float physical = 0.0f;
    juce::AffineTransform editorToFrame;
    /** The outline fillShape fills, kept so that its storage is reused. */
    juce::Path shape;
    /** Which tiles this paint and the previous one drew into, tilesAcross x tilesDown each. */
    std::vector<juce::uint8> drawnTiles, drawnBefore;
    int tilesAcross = 0, tilesDown = 0;
    /** Marks the tiles under the frame's pixels `area` in `tiles`. */
    void markTiles (std::vector<juce::uint8>& tiles, juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceFrame)
};
