#include "tests/face/FaceScenes.h"
#include "tests/face/ImageComparison.h"

#include "engine/AllocationCounter.h"
#include "face/FaceFrame.h"
#include "face/RendererTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// The face's frame composited straight into the pixels of the image a paint draws into gives the
// window exactly what the frame in pixels of its own, copied in, gives: into ARGB images and RGB
// images of 4 bytes a pixel, at physical scales 1, 1.5 and 2, with the editor inside a larger
// parent and the context's origin moved as a window's repaint moves it. Where the frame cannot be
// placed at whole pixels, or the clip leaves part of the face out, it keeps to its own pixels.
namespace
{
using face::test::FaceEditorProbe;
using face::test::FaceUnderTest;

/** An RGB image of 4 bytes a pixel with rows longer than the image, as a window's back buffer on
    a 24-bit screen is. */
class PaddedRgbPixels : public juce::ImagePixelData
{
public:
    static constexpr int padding = 5;

    PaddedRgbPixels (int w, int h)
        : juce::ImagePixelData (juce::Image::RGB, w, h), stride ((w + padding) * 4),
          bytes ((size_t) stride * (size_t) h, true)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto* copy = new PaddedRgbPixels (width, height);
        std::memcpy (copy->bytes.get(), bytes.get(), (size_t) stride * (size_t) height);
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode) override
    {
        data.pixelFormat = juce::Image::RGB;
        data.pixelStride = 4;
        data.lineStride = stride;
        data.data = bytes.get() + (size_t) y * (size_t) stride + (size_t) x * 4;
        data.size = (size_t) (height - y) * (size_t) stride - (size_t) x * 4;
    }

private:
    int stride;
    juce::HeapBlock<juce::uint8> bytes;
};

/** Where a paint goes. */
struct WindowCase
{
    const char* name;
    bool paddedRgb;
    /** The context's scale and the editor's own (setScaleFactor). */
    float contextScale, editorScale;
    /** The editor's place in its parent, and the context's origin in the image. */
    juce::Point<int> editorAt, origin;
    /** Whether the frame can then lie in the image's pixels. */
    bool inWindow;
};

const WindowCase windowCases[] = {
    { "ARGB, scale 1", false, 1.0f, 1.0f, {}, {}, true },
    { "ARGB, scale 2, the editor inside a parent", false, 2.0f, 1.0f, { 13, 7 }, {}, true },
    { "padded RGB, scale 1, the editor inside a parent", true, 1.0f, 1.0f, { 13, 7 }, {}, true },
    { "padded RGB, scale 2", true, 2.0f, 1.0f, {}, {}, true },
    { "ARGB, the editor's scale factor 2, the origin moved", false, 1.0f, 2.0f, { 13, 7 }, { -6, -4 }, true },
    { "ARGB, scale 1.5, the editor at whole screen pixels", false, 1.5f, 1.0f, { 14, 8 }, {}, true },
    { "padded RGB, scale 1.5, the editor between screen pixels", true, 1.5f, 1.0f, { 13, 7 }, {}, false },
};

constexpr int parentMargin = 24;

/** An editor with the heaviest scene inside a parent component. */
struct FaceInParent
{
    explicit FaceInParent (const WindowCase& c) : subject (2, 100.0f)
    {
        face::test::sceneWellAllPoolsBusy (editor());
        editor().setScaleFactor (c.editorScale);
        parent.setSize (juce::roundToInt ((float) editor().getWidth() * c.editorScale) + c.editorAt.x + parentMargin,
                        juce::roundToInt ((float) editor().getHeight() * c.editorScale) + c.editorAt.y + parentMargin);
        parent.addAndMakeVisible (editor());
        editor().setTopLeftPosition (juce::roundToInt ((float) c.editorAt.x / c.editorScale),
                                     juce::roundToInt ((float) c.editorAt.y / c.editorScale));
    }

    ~FaceInParent() { parent.removeAllChildren(); }

    FaceEditorProbe& editor() { return *subject.editor; }

    FaceUnderTest subject;
    juce::Component parent;
};

/** An image for the parent at the case's scale, filled with a colour the face must cover. */
juce::Image windowImage (const WindowCase& c, juce::Component& parent)
{
    const int w = juce::roundToInt ((float) parent.getWidth() * c.contextScale) + 2 * parentMargin;
    const int h = juce::roundToInt ((float) parent.getHeight() * c.contextScale) + 2 * parentMargin;
    juce::Image image =
        c.paddedRgb ? juce::Image (new PaddedRgbPixels (w, h)) : juce::Image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), juce::Colour (0x80ff00ffu));
    return image;
}

/** Paints the parent as a window's repaint does: a context over the image with its origin and
    clip, scaled to the screen. */
void paintWindow (juce::Component& parent, juce::Image& image, const WindowCase& c,
                  const juce::RectangleList<int>& clip)
{
    juce::LowLevelGraphicsSoftwareRenderer context (image, c.origin, clip);
    juce::Graphics g (context);
    g.addTransform (juce::AffineTransform::scale (c.contextScale));
    parent.paintEntireComponent (g, false);
}

/** The parent painted through the frame in the window's pixels and through the frame in its own,
    with the same clip (in image pixels). */
struct BothPaths
{
    juce::Image inWindow, ownPixels;
    bool wentInWindow = false;
};

BothPaths paintBothPaths (const WindowCase& c, const juce::RectangleList<int>& clip)
{
    FaceInParent subject (c);
    // The knobs, drawn at the same angle and place twice, are copied from then on: both paths
    // then find them so.
    for (int i = 0; i < 2; ++i)
    {
        auto warmUp = windowImage (c, subject.parent);
        paintWindow (subject.parent, warmUp, c, clip);
    }
    BothPaths paints;
    paints.inWindow = windowImage (c, subject.parent);
    paintWindow (subject.parent, paints.inWindow, c, clip);
    paints.wentInWindow = subject.editor().faceFrame != nullptr && subject.editor().faceFrame->inPaintPixels();

    subject.editor().compositeInWindow = false;
    paints.ownPixels = windowImage (c, subject.parent);
    paintWindow (subject.parent, paints.ownPixels, c, clip);
    EXPECT_FALSE (subject.editor().faceFrame->inPaintPixels());
    return paints;
}
} // namespace

TEST (FaceFrameInWindow, GivesTheWindowTheSamePixelsAsTheFrameInPixelsOfItsOwn)
{
    for (const auto& c : windowCases)
    {
        const juce::Rectangle<int> everything (-1000, -1000, 4000, 4000);
        const auto paints = paintBothPaths (c, everything);
        EXPECT_EQ (paints.wentInWindow, c.inWindow) << c.name;
        const auto difference = face::test::compareImages (paints.inWindow, paints.ownPixels, 0);
        EXPECT_TRUE (difference.within()) << c.name << ": " << difference;
    }
}

TEST (FaceFrameInWindow, FramesPaintedOverTheLastOneInTheWindowAreTheFramesPaintedAlone)
{
    // A frame painted over the window's last face copies the page drawing only where that face
    // drew; anything it drew and did not count would stay behind as a trail.
    const std::function<void (FaceEditorProbe&)> scenes[] = { face::test::sceneWellAllPoolsBusy,
                                                              face::test::sceneHotRare,
                                                              face::test::sceneMediumValveAndDrops };
    for (const auto& c : windowCases)
    {
        if (!c.inWindow)
            continue;
        for (const auto& scene : scenes)
        {
            FaceInParent subject (c), alone (c);
            auto& editor = subject.editor();
            alone.editor().compositeInWindow = false;
            scene (editor);
            editor.tick();
            if (editor.face.gazeWeight == 0.0f)
                GTEST_SKIP() << "the animation tick is not built in this tree";
            auto window = windowImage (c, subject.parent);
            const juce::RectangleList<int> everything (juce::Rectangle<int> (-1000, -1000, 4000, 4000));
            for (int frame = 0; frame < 14; ++frame)
            {
                // Played loud, so that the layers and particles move from frame to frame.
                editor.face.levelSlow = juce::jmax (editor.face.levelSlow, 0.9f);
                editor.face.levelFast = juce::jmax (editor.face.levelFast, 0.8f);
                editor.clockMs += 1000.0 / 60.0;
                editor.tick();
                editor.face.pupilX = 0.4f * std::sin ((float) frame);
                paintWindow (subject.parent, window, c, everything);

                alone.editor().face = editor.face;
                auto fresh = windowImage (c, alone.parent);
                paintWindow (alone.parent, fresh, c, everything);
                // The knobs, drawn at the same angle and place twice, are copied from then on.
                if (frame < 2)
                    continue;
                const auto difference = face::test::compareImages (window, fresh, 0);
                EXPECT_TRUE (difference.within()) << c.name << ", frame " << frame << ": " << difference;
            }
            // At a pixel scale between whole numbers the margins' ink fills the whole window first.
            const float physical = c.contextScale * c.editorScale;
            if (physical == std::round (physical))
            {
                EXPECT_GT (editor.paintsOverLastFace, 6) << c.name;
            }
        }
    }
}

TEST (FaceFrameInWindow, ARepaintOfPartOfTheFaceKeepsToTheFramesOwnPixelsAndLeavesTheRestAlone)
{
    const auto& c = windowCases[1];
    FaceInParent probe (c);
    const auto face = ((probe.editor().contentSquare().toFloat() + c.editorAt.toFloat()) * c.contextScale)
                          .getSmallestIntegerContainer()
                      + c.origin;
    // Over a quarter of the face: the frame is painted whole, but only the clip gets it.
    const juce::RectangleList<int> leftPart (face.withWidth (face.getWidth() * 6 / 10));
    // The whole window but a hole in the face.
    juce::RectangleList<int> withHole (juce::Rectangle<int> (0, 0, 4000, 4000));
    const auto hole = face.reduced (face.getWidth() / 3);
    withHole.subtract (hole);
    // Two rectangles that together hold the whole face.
    juce::RectangleList<int> twoHalves (face.withTrimmedBottom (face.getHeight() / 2).expanded (40, 0));
    twoHalves.add (face.withTrimmedTop (face.getHeight() / 2));

    struct ClipCase
    {
        const char* name;
        juce::RectangleList<int> clip;
        bool inWindow;
    };
    const ClipCase clips[] = { { "the left part", leftPart, false },
                               { "all but a hole", withHole, false },
                               { "two halves", twoHalves, true } };
    for (const auto& clip : clips)
    {
        const auto paints = paintBothPaths (c, clip.clip);
        EXPECT_EQ (paints.wentInWindow, clip.inWindow) << clip.name;
        const auto difference = face::test::compareImages (paints.inWindow, paints.ownPixels, 0);
        EXPECT_TRUE (difference.within()) << clip.name << ": " << difference;

        // Outside the clip the image keeps what it had.
        const auto untouched = windowImage (c, probe.parent).getPixelAt (0, 0);
        const auto image = paints.inWindow;
        int changedOutside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (!clip.clip.containsPoint ({ x, y }) && image.getPixelAt (x, y) != untouched)
                    ++changedOutside;
        EXPECT_EQ (changedOutside, 0) << clip.name;
    }
}

TEST (FaceFrameInWindow, APageChangeDissolvesFromTheFaceTheWindowShowed)
{
    // Two editors alike, one with its frame in the window's pixels and one with its own: the
    // dissolve frame after a page change, which mixes the face last shown into it, is the same.
    const auto& c = windowCases[0];
    std::array<juce::Image, 2> dissolving;
    for (const bool inWindow : { true, false })
    {
        FaceInParent subject (c);
        auto& editor = subject.editor();
        editor.compositeInWindow = inWindow;
        editor.tick();
        auto image = windowImage (c, subject.parent);
        const juce::RectangleList<int> everything (image.getBounds());
        for (int i = 0; i < 3; ++i)
        {
            editor.clockMs += 4.0;
            editor.tick();
            paintWindow (subject.parent, image, c, everything);
        }
        EXPECT_EQ (editor.faceFrame->inPaintPixels(), inWindow);
        editor.waitForArt();
        face::test::setPlainValue (subject.subject.processor, "page", 0.0f);
        editor.clockMs += 4.0;
        editor.tick();
        ASSERT_LT (editor.face.dissolveProgress, 1.0f);
        dissolving[inWindow ? 0 : 1] = windowImage (c, subject.parent);
        paintWindow (subject.parent, dissolving[inWindow ? 0 : 1], c, everything);
        EXPECT_NE (editor.dissolveFromFace, nullptr);
    }
    const auto difference = face::test::compareImages (dissolving[0], dissolving[1], 0);
    EXPECT_TRUE (difference.within()) << difference;
}

TEST (FaceFrameInWindow, FindingTheWindowsPixelsAndPreparingOnThemAllocateNothing)
{
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    const juce::Rectangle<int> screen (20, 10, 200, 150);
    FaceFrame frame;
    ASSERT_TRUE (frame.prepareIn (g, screen, 2.0f));
    ASSERT_TRUE (frame.inPaintPixels());

    AllocationCounter::Scope scope;
    const auto target = RendererTarget::find (g, screen, 2.0f);
    EXPECT_TRUE (frame.prepareIn (g, screen, 2.0f));
    EXPECT_EQ (scope.count(), 0);
    ASSERT_TRUE (target.isValid());
    EXPECT_TRUE (target.hasAlpha);
    EXPECT_EQ (target.rowStride, 300);
    const juce::Image::BitmapData bits (image, 20, 10, 1, 1, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (reinterpret_cast<juce::uint8*> (target.pixels), bits.data);

    // A window's repaint of two rectangles that together hold the frame.
    juce::RectangleList<int> halves (juce::Rectangle<int> (0, 0, 300, 100));
    halves.add ({ 0, 100, 300, 100 });
    juce::LowLevelGraphicsSoftwareRenderer repaint (image, {}, halves);
    juce::Graphics inHalves (repaint);
    inHalves.addTransform (juce::AffineTransform::scale (2.0f));
    {
        AllocationCounter::Scope halvesScope;
        EXPECT_TRUE (RendererTarget::find (inHalves, screen, 2.0f).isValid());
        EXPECT_EQ (halvesScope.count(), 0);
    }

    // Nothing to find past the image's edge, or at less than full opacity.
    EXPECT_FALSE (RendererTarget::find (g, screen.translated (90, 0), 2.0f).isValid());
    g.setOpacity (0.5f);
    EXPECT_FALSE (RendererTarget::find (g, screen, 2.0f).isValid());
}

TEST (FaceFrameInWindow, AFullFrameInTheWindowAllocatesNoMoreThanInItsOwnPixels)
{
    std::array<long, 2> allocations{};
    for (const bool inWindow : { true, false })
    {
        FaceInParent subject (windowCases[1]);
        subject.editor().compositeInWindow = inWindow;
        auto image = windowImage (windowCases[1], subject.parent);
        const juce::RectangleList<int> everything (image.getBounds());
        for (int i = 0; i < 3; ++i)
            paintWindow (subject.parent, image, windowCases[1], everything);
        AllocationCounter::Scope scope;
        paintWindow (subject.parent, image, windowCases[1], everything);
        allocations[inWindow ? 0 : 1] = scope.count();
    }
    EXPECT_LE (allocations[0], allocations[1]);
}
