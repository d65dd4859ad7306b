#pragma once

#include "face/AnimationLayout.h"
#include "face/ArtPreloader.h"
#include "face/FaceFrame.h"
#include "face/FaceState.h"
#include "face/HeatLight.h"
#include "face/KeptWindowPixels.h"
#include "face/LayerCache.h"
#include "face/LayerLookups.h"
#include "face/RendererTarget.h"
#include "face/ScreenMask.h"
#include "rk/EditorBase.h"
#include "rk/Knob.h"
#include "rk/Selector.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CharrelProcessor;
struct FaceTickValues;

/** The two values the particle update of one tick works with. */
struct ParticleStep
{
    /** The tick's time step, in seconds. */
    float dt = 0.0f;
    /** A page dissolve is running: every particle dies in this update. */
    bool dissolving = false;
};

/**
    The plug-in's window: the animated face of the three pages with the Drive and Blend knobs on it
    and the three painted page words as hit areas, or, when the face art is missing, the knobs, the
    page selector and the heat lamp on the framework's backdrop.

    The face moves at 60 Hz from the values the processor publishes; the tick advances `face`, the
    painter draws it. Everything runs on the message thread.
*/
class CharrelEditor : public rk::EditorBase
{
public:
    /** The editor of `processor`, drawing from the compiled-in resource set. */
    explicit CharrelEditor (CharrelProcessor& processorToEdit);

    /** Stops the animation, then lets the members go in reverse order. */
    ~CharrelEditor() override;

    /** Face mode: the ink fill, then the face. Otherwise the framework's backdrop alone. */
    void paint (juce::Graphics& g) override;

    /** Places the controls from the manifest's layout (the content rectangle is not used). */
    void layoutContent (juce::Rectangle<int> content) override;

    /** True when the art holds "panel", "pageMedium" and "pageWell", each with a resolution. */
    bool hasFace() const;

    /** An invisible hit area over a word that the page drawing paints. */
    class WordButton : public juce::Button
    {
    public:
        WordButton() : juce::Button ({}) {}
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    /** The animation timer: calls its callback, when one is set, at every expiry. */
    class Animator : public juce::Timer
    {
    public:
        ~Animator() override { callback = nullptr; }
        void timerCallback() override
        {
            if (callback)
                callback();
        }
        std::function<void()> callback;
    };

protected:
    /** An editor drawing from another resource set (for a look at the art's failure paths). */
    CharrelEditor (CharrelProcessor& processorToEdit, const rk::ArtSource& source);

    //==============================================================================
    // Shared by the tick and the painter.

    /** A design rectangle in the editor's pixels, not rounded. */
    juce::Rectangle<float> toScreen (juce::Rectangle<float> design) const;
    /** The design square mapped to the editor, widened to whole pixels. */
    juce::Rectangle<int> contentSquare() const;
    /** The raw "page" value rounded and clamped to 0..2. */
    int currentPage() const;
    /** The raw "drive" value as 0..1; while a face the window showed is painted again, the Drive it
        was painted with. */
    float currentDrive() const;
    /** The manifest's layout rectangle of that name; (0, 0, 0, 0) without an entry. */
    juce::Rectangle<float> designRect (const juce::String& name) const;
    /** Whether the manifest's layout has a rectangle of that name. */
    bool hasDesignRect (const juce::String& name) const;
    /** The image of that name; null when it is missing or has no resolution. */
    rk::ArtImage* findLayer (const juce::String& name) const;
    /** The image of a stem followed by the page word of `page`. */
    rk::ArtImage* findPageLayer (const juce::String& stem, int page) const;

    /** The clock the tick reads, in ms: juce::Time::getMillisecondCounterHiRes. */
    virtual double nowMs() const;

    //==============================================================================
    // Animation.

    /** The 60 Hz step: advances `face` from the published values and repaints what changed. */
    void tick();

    /** Advances every live particle of one pool by one tick; true when one is still alive. */
    bool updateParticles (const ParticleStep& step, FaceParticle* pool, int slotCount, float gravity, float drag);

    /** Keeps the memory of the pictures and frames let go for those made after them while the
        editor is open (first of the members, so that it goes after every picture). */
    PixelBlock::SpareKeeping keepingSpares;

    /** The layout rectangles the tick reads, looked up once when the face is built. */
    AnimationLayout animationLayout;

    // Steps of the tick that need the editor, in the order it runs them.
    /** Aims the pupils at the pointer; they hold while the editor is not showing. */
    void followPointer (const FaceTickValues& tick);
    /** Moves the five pools on by one tick; true when any particle is still alive. */
    bool updatePools (const FaceTickValues& tick);
    /** Repaints the content square, the eyes alone, or nothing, by what changed; true when it
        repainted. */
    bool repaintChanges (const FaceTickValues& tick);
    /** Has the window paint the repaints asked for so far at once, rather than at its own next
        refresh. */
    void paintRepaintsNow();
    /** The eyes of the shown page with 2 pixels around them, in whole editor pixels. */
    juce::Rectangle<int> eyeRepaintArea() const;

    //==============================================================================
    // Painting.

    /** Draws the whole face: the page drawing (or the dissolve), the layers and the particles. */
    void paintFace (juce::Graphics& g);
    /** Draws every step of the face of `page` into g; with `dissolveDrawing` the page drawing of
        step 1 is the dissolve of the drawings alone (paintPageDrawing), otherwise the drawing of
        `page`. */
    void paintFaceOf (juce::Graphics& g, int page, bool dissolveDrawing);

    /** Draws one layer at a design rectangle with an opacity (clamped to 1); nothing for a null
        image, an opacity of 0 or less or an empty rectangle. */
    void drawLayer (juce::Graphics& g, rk::ArtImage* image, juce::Rectangle<float> design, float opacity,
                    float displayScale);

    /** Draws the drawing of `page` over the content square at the context's opacity. */
    void paintBackground (juce::Graphics& g, int page, float displayScale);
    /** The drawing that covers the content square on `page`; null when the art has none. */
    rk::ArtImage* pageDrawing (int page) const;
    /** Fills the window with ink where the page drawings leave it showing: everywhere, unless the
        drawings of the pages painted are opaque and the screen has whole pixels per editor pixel,
        when the whole screen pixels inside the content square are left to them. */
    void paintInk (juce::Graphics& g);

    /** Draws mouth frame `frame` at an opacity, with the warm mouth over it on Rare: part of the mouth
        step, which sets `mouthPaint` for it. */
    void paintMouth (int frame, float opacity);

    /** The values one paint works with, taken once at its start. */
    struct PaintFrame
    {
        juce::Graphics& g;
        /** Screen pixels per design pixel. */
        float s;
        /** The display scale every image draw picks its resolution with. */
        float ds;
        /** The page drawn: `face.shownPage`, or during a dissolve either of its pages. */
        int page;

        /** Rare's warmth: `face.warm` on Rare, none on the other pages, also while the tick that
            leaves Rare has not yet cooled it. */
        float warmth (const FaceState& state) const { return page == 0 ? state.warm : 0.0f; }
    };

    /** The still layers resampled to the window, valid for the paint under way. */
    LayerCache layerCache;
    /** True while paintFace runs: still layers go through `layerCache`. */
    bool cachingStillLayers = false;
    /** The page whose face paintFaceOf is drawing. */
    int paintingPage = 0;
    /** The dissolve's mask at the window's pixels, rewritten on every paint of a dissolve. */
    ScreenMask screenMask;
    /** The two page drawings mixed through `screenMask` by paintBlendedPages. */
    juce::Image blendedPages;
    /** The frame the face is composited in: the window's own pixels where the paint's context
        lets it reach them, else pixels of its own that it then hands to the window. In its own
        pixels it holds the last face shown until the next paint, and a dissolve takes it over as
        the face of the page it leaves. */
    std::unique_ptr<FaceFrame> faceFrame;
    /** The pictures every frame of this editor composites, wrapped once for all of them. */
    std::shared_ptr<FaceFrame::Pictures> framePictures = FaceFrame::makePictures();
    /** The face the window last showed through `faceFrame`: its page and the screen, pixel scale
        and display scale it was composited for, and whether it went straight into the window's
        pixels (the frame then holds nothing of it, and it is painted again from `windowFace`);
        no page when there is none. */
    struct FramedFace
    {
        int page = -1;
        juce::Rectangle<int> screen;
        float physicalScale = 0.0f, displayScale = 0.0f;
        bool inWindow = false;
    };
    FramedFace framedFace;
    /** The state (without the dissolve's images) and the Drive (0..1) the face last composited
        straight into the window was painted with. */
    FaceState windowFace;
    float windowFaceDrive = 0.0f;
    /** While the face last shown in the window is painted again: the Drive it was painted with,
        which currentDrive then gives; negative otherwise. */
    float repaintedDrive = -1.0f;
    /** Paints the face the window last showed into `frame` again, from the state and Drive it was
        painted with. */
    void paintWindowFaceAgain (std::unique_ptr<FaceFrame>& frame);
    /** The editor's paints so far, and which of them last composited a face straight into the
        window's pixels, all of it (`windowPixels` then holds what they showed). */
    juce::uint64 paintsSoFar = 0, windowFacePaint = 0;
    KeptWindowPixels windowPixels;
    /** Where other drawing reaches the pixels of the face at `screen` (screen pixels) between two
        of its paints, in pixels of a frame over it: the visible child components, and the
        margins' ink on the edge pixels the content square covers only in part. */
    KeptWindowPixels::Covered overdrawnAreas (juce::Rectangle<int> screen, float physical) const;
    /** The screen pixels wholly inside the content square at `physical` screen pixels per editor
        pixel; empty when there are none. */
    juce::Rectangle<int> wholePixelsInside (float physical) const;
    /** False draws every layer straight into the paint's context with juce::Graphics, as the
        painter did before it had a frame: the reference the frame's pictures are held to. */
    bool compositeInFrame = true;
    /** False keeps the frame in pixels of its own, copied to the window on every paint, even where
        it could be composited straight into the window's pixels: what the window gets is held to
        that. */
    bool compositeInWindow = true;
    /** While a paint composites into a frame: that frame; null when it draws straight into the
        context. */
    FaceFrame* frameTarget = nullptr;
    /** A move that layers drawn with drawLayer follow while it is set (editor pixels): the shaken
        transformer's, while a frame is composited. */
    juce::AffineTransform layerMove;
    /** Composites the face of the shown page into `faceFrame` and hands that to g; false, drawing
        nothing, where a frame does not pay: without a pixel scale, or when the clip leaves only a
        small part of the face (the eyes alone), which is drawn straight into g. */
    bool paintThroughFrame (juce::Graphics& g);
    /** Notes that the face of `page` was just composited straight into the window's pixels, and
        what it was painted with, so that a dissolve from it can paint it again. */
    void rememberWindowFace (int page, juce::Rectangle<int> screen, float physical, float displayScale);
    /** The first frame of a dissolve where the window's pixels still show the face it leaves, as
        the last paint composited it: that face is put back under the child components and on the
        square's edges from the copy `windowPixels` kept, and the face coming in is painted in
        `dissolvedFaces` and mixed into the window where the mask shows it. False where the pixels
        do not show that face or cannot be reached; they are then left as they are. */
    bool mixIntoWindowFace (juce::Graphics& g, juce::Rectangle<int> screen, float physical);
    /** The window's pixels under the content square at `screen`, where they still show the face of
        `page` as the paint before this one composited it straight into them, apart from
        `overdrawn`; invalid otherwise. */
    RendererTarget windowStillShows (juce::Graphics& g, int page, juce::Rectangle<int> screen, float physical,
                                     const KeptWindowPixels::Covered& overdrawn) const;
    /** True while `dissolveFromFace` holds the face the dissolve leaves whole. */
    bool fromFaceWhole = false;
    /** True while `dissolvedFaces` holds the face the dissolve comes to whole (a dissolve that
        starts from it takes it over). */
    bool toFaceWhole = false;
    /** What a dissolve mixes, at the screen pixels of the content square: the face of the page it
        leaves, painted once when it starts (the face of the page it comes to is painted into
        `faceFrame` on each of its paints), and, where that frame is in pixels of its own, the two
        mixed. Released when the dissolve ends. */
    std::unique_ptr<FaceFrame> dissolveFromFace, dissolvedFaces;
    /** Which dissolve the two faces belong to: its pages, where they lie on the screen and how far
        it had got at the last paint (a progress that went back is a new dissolve). */
    struct DissolveFaces
    {
        int from = -1, to = -1;
        juce::Rectangle<int> screen;
        float physicalScale = 0.0f, displayScale = 0.0f, progress = 0.0f;
    };
    DissolveFaces dissolveFaces;
    /** True while a page dissolve is to be drawn. */
    bool dissolveShowing() const;
    /** A dissolve frame: the face of the page left and the face of the page shown, each whole,
        mixed through the dissolve's mask, so that no layer of one page shows outside the mask over
        the other's drawing. False, drawing nothing, when the context has no pixel scale. */
    bool paintDissolvedFaces (juce::Graphics& g);
    /** Composites the face of `page` into `frame` (made when missing), covering the screen pixels
        `screen` of a context with `physicalScale` screen pixels per editor pixel: straight into
        the pixels `window` draws into where the frame can reach them, otherwise (or without a
        window) into the frame's own. */
    void paintFaceInto (std::unique_ptr<FaceFrame>& frame, int page, juce::Rectangle<int> screen, float physicalScale,
                        juce::Graphics* window = nullptr, const KeptWindowPixels::Covered* overdrawnSince = nullptr);
    /** While a frame is painted over the pixels of its own last face: the page drawing is copied
        only where that face drew over it. */
    bool pageWhereDrawnBefore = false;
    /** Screen pixels the paint under way covers with an opaque picture after the page drawing:
        the page drawing is not copied there. */
    juce::Rectangle<int> baseHole;
    /** How many paints so far were painted over the window's last face. */
    int paintsOverLastFace = 0;
    /** Whether the drawing of `page`, resampled to the screen, covers every pixel of `frame` with
        opaque pixels: the frame then needs no ink under it. */
    bool pageCovers (const FaceFrame& frame, int page, float displayScale);
    /** Lets the dissolve's pictures go: nothing of them is kept between dissolves. */
    void releaseDissolvePictures();
    /** The dissolve's two pages mixed at the screen's pixels from their cached pictures; false,
        drawing nothing, where that cannot be done exactly (the clip then does it). */
    bool paintBlendedPages (const PaintFrame& frame);

    /** Calls `use` with every layer of `page` that the painter draws through `layerCache` and the
        editor rectangle it covers, the page drawing first: what a paint of that page may ask the
        cache for. */
    void forEachStillLayer (int page, const std::function<void (rk::ArtImage&, juce::Rectangle<float>)>& use);
    /** A step of the tick: makes still layers of every page ahead of the paints that need them, a
        few milliseconds' worth at a time, from the first paint at each size on. */
    void prebuildStillLayers();
    /** The cache's generation() whose pages were last asked for. */
    int requestedGeneration = -1;
    /** Adds every picture a paint of `page` may draw to `images`. */
    void listPageArt (int page, std::vector<rk::ArtImage*>& images);
    /** Decodes the art of every page ahead of the prebuild, on a thread of its own. */
    ArtPreloader artPreloader;
    std::vector<rk::ArtImage*> preloadList;
    /** The page of each picture of `preloadList` (ArtPreloader::everyPage for one that more than
        one page draws). */
    std::vector<int> preloadPages;
    /** Whether the tick may show `page` now: not while its art is still being decoded away from
        the message thread, which is then told to decode it first, for at most longestArtWaitMs
        after the change was first seen. */
    bool pageArtReady (int page);
    /** When the tick first found the page it is to show still being decoded; negative when it is
        not waiting. */
    double artWaitStartMs = -1.0;

    /** drawLayer for a layer that stays in place from paint to paint: through `layerCache` during
        paintFace, otherwise drawn directly. */
    void drawStillLayer (juce::Graphics& g, rk::ArtImage* image, juce::Rectangle<float> design, float opacity,
                         float displayScale);
    /** A still layer of several drawn one after the other: its art, design rectangle and opacity. */
    struct StillLayer
    {
        rk::ArtImage* image = nullptr;
        juce::Rectangle<float> design;
        float opacity = 0.0f;
    };
    /** drawStillLayer for each of `layers` in turn; through the frame, their pictures are blended
        in one pass over the pixels they share. */
    void drawStillLayers (juce::Graphics& g, const StillLayer* layers, size_t count, float displayScale);

    /** How far the face shakes in this paint: the amount and its offsets in design pixels. */
    struct Shake
    {
        float amount, x, y;
        /** The transformer, cable and valve move only above this amount. */
        bool moving() const { return amount > 0.05f; }
    };

    /** What `paintMouth` draws with, set by the mouth step for the length of that step. */
    struct MouthPaint
    {
        juce::Graphics* g = nullptr;
        int page = 0;
        juce::Rectangle<float> design;
        float ds = 1.0f;
        /** Opacity factor of the warm mouth; 0 draws none. */
        float warm = 0.0f;
    };
    MouthPaint mouthPaint;

    // The painter's steps, in the order they are drawn.
    void paintPageDrawing (const PaintFrame& frame);
    void paintWarmGlow (const PaintFrame& frame);
    void paintCoals (const PaintFrame& frame);
    void paintEmbers (const PaintFrame& frame);
    void paintGlisten (const PaintFrame& frame);
    void paintIndicator (const PaintFrame& frame);
    Shake currentShake() const;
    /** The screen pixels the opaque patch that paintBehindAndCable draws first will cover in this
        paint through the frame; empty when it draws none there. */
    juce::Rectangle<int> patchAhead (const PaintFrame& frame, const Shake& shake);
    void paintBehindAndCable (const PaintFrame& frame, const Shake& shake);
    void paintTransformerAndValve (const PaintFrame& frame, const Shake& shake);
    void paintMouthFrames (const PaintFrame& frame);
    void paintEyes (const PaintFrame& frame);
    void paintConeFlapsFlames (const PaintFrame& frame);
    void paintHangingDrips (const PaintFrame& frame);
    void paintFallingDrops (const PaintFrame& frame);
    void paintSmoke (const PaintFrame& frame);
    void paintFlashes (const PaintFrame& frame);
    void paintSpatter (const PaintFrame& frame);
    void paintSparks (const PaintFrame& frame);

    /** True when nothing drawn inside `screen` (editor pixels, in the context's current
        coordinates) could show through the clip: the drawing can be left out. */
    static bool clippedAway (juce::Graphics& g, juce::Rectangle<float> screen);
    /** Narrows the clip (inside a saved state) to the pixels of `screen` (current coordinates) once
        moved by `transform`, with a pixel to spare: the renderer then works out a transformed
        drawing's or a shape's outline over those rows only instead of over the whole clip. */
    static void clipToDrawing (juce::Graphics& g, juce::Rectangle<float> screen,
                               const juce::AffineTransform& transform = {});
    /** Draws `image` stretched into `area` (editor pixels) moved by `transform`, at `opacity`,
        inside a saved state with the clip narrowed to the moved area. */
    void drawTransformed (juce::Graphics& g, rk::ArtImage& image, juce::Rectangle<float> area,
                          const juce::AffineTransform& transform, float displayScale, float opacity = 1.0f);
    /** Runs `paint` inside a saved state with the clip narrowed to `area` (editor pixels), or not
        at all when the clip leaves nothing of the area. */
    template <typename Paint>
    static void paintClipped (juce::Graphics& g, juce::Rectangle<float> area, Paint&& paint)
    {
        if (clippedAway (g, area))
            return;

        juce::Graphics::ScopedSaveState saved (g);
        clipToDrawing (g, area);
        paint();
    }
    /** Whether a layer would leave a mark: an image, a positive opacity and a rectangle with area
        that reaches into the clip; `screen` is then its rectangle in the editor. */
    bool layerShows (juce::Graphics& g, const rk::ArtImage* image, juce::Rectangle<float> design, float opacity,
                     juce::Rectangle<float>& screen) const;

    /** W(phase, speed) of the painter: the wobble at the face clock. */
    float faceWobble (float phase, float speed) const;
    /** The screen position of a layout point; the design area's origin without an entry. */
    juce::Point<float> screenPoint (const juce::String& name) const;

    //==============================================================================
    std::function<std::optional<juce::Point<float>>()> pointerSource;
    CharrelProcessor& processor;
    rk::Knob driveKnob;
    rk::Knob blendKnob;
    rk::Selector pageSelector;
    std::array<WordButton, 3> wordButtons;
    juce::ParameterAttachment pageAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> pageSelectorAttachment;
    HeatLight heatLight;
    FaceState face;
    Animator animator;

private:
    /** What the art gave the layer names looked up so far. */
    mutable LayerLookups layerLookups;
    /** The entry of a kept layer name with its rectangle known; null for any other string. */
    LayerLookups::Found* rectEntry (const juce::String& name) const;

    void countArt();
    void layoutFace();
    void layoutFallback();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CharrelEditor)
};
