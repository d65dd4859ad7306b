#include "face/DissolveMask.h"
#include "face/ScreenMask.h"
#include "rk/Colours.h"
#include "tests/face/FaceScenes.h"
#include "tests/face/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using face::test::FaceUnderTest;

// Noise cells along each edge: the 560-pixel editor at scale 1 has 4 x 4 pixels to a cell.
constexpr int side = 140;

/** The value noise worked out again, plainly and in double precision, from the same generator. */
std::vector<int> referenceNoise()
{
    // The seed and the order of the draws must both match the editor's: the lattices coarse to
    // fine, each row by row, with 64, 225 and then 841 values. One draw more or less would shift
    // every later value.
    juce::Random random (3342);
    std::vector<double> sum (side * side, 0.0);
    const int lattices[] = { 7, 14, 28 };
    for (int octave = 0; octave < 3; ++octave)
    {
        const int cells = lattices[octave];
        // One more point than cells each way, so the right and lower neighbours exist at the last
        // pixel: 139 / 140 x 7 = 6.95 reads points 6 and 7.
        std::vector<double> lattice ((size_t) ((cells + 1) * (cells + 1)));
        for (auto& value : lattice)
            value = random.nextFloat();

        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const double fy = (double) y / side * cells, fx = (double) x / side * cells;
                const int iy = (int) std::floor (fy), ix = (int) std::floor (fx);
                const double ty = fy - iy, tx = fx - ix;
                // Smoothstep weights, flat at the lattice points, so cells join without a crease.
                // A quarter of the way along, the weight is 0.0625 x 2.5 = 0.156.
                const double wy = ty * ty * (3 - 2 * ty), wx = tx * tx * (3 - 2 * tx);
                const auto at = [&] (int row, int column) { return lattice[(size_t) (row * (cells + 1) + column)]; };
                const double top = at (iy, ix) * (1 - wx) + at (iy, ix + 1) * wx;
                const double bottom = at (iy + 1, ix) * (1 - wx) + at (iy + 1, ix + 1) * wx;
                // The octaves weigh 1, 1/2 and 1/4, so the coarsest lattice sets the large shapes.
                sum[(size_t) (y * side + x)] += (top * (1 - wy) + bottom * wy) / std::pow (2.0, octave);
            }
    }

    // Stretches the sum so that its lowest value becomes 0 and its highest 255, whatever the
    // generator gave.
    const auto [low, high] = std::minmax_element (sum.begin(), sum.end());
    std::vector<int> result (sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        result[i] = (int) std::lround ((sum[i] - *low) * 255.0 / (*high - *low));
    return result;
}

// JUCE returns the value of a single-channel pixel as the colour's alpha.
int noiseAt (const juce::Image& noise, int x, int y) { return noise.getPixelAt (x, y).getAlpha(); }

/** The page drawing step alone (with the dissolve, when one is set), at editor scale 1. */
juce::Image paintPageDrawing (face::test::FaceEditorProbe& editor)
{
    juce::Image image (juce::Image::ARGB, 560, 560, true);
    juce::Graphics g (image);
    // The same ground as in paintPage, so the two pictures can be compared exactly.
    g.fillAll (rk::colours::ink);
    editor.paintPageDrawing ({ g, 1.0f, 1.0f, editor.face.shownPage });
    return image;
}

// One page's drawing alone, whatever page the editor is showing; this is the expected picture for
// the blended frames.
juce::Image paintPage (face::test::FaceEditorProbe& editor, int page)
{
    juce::Image image (juce::Image::ARGB, 560, 560, true);
    juce::Graphics g (image);
    g.fillAll (rk::colours::ink);
    editor.paintBackground (g, page, 1.0f);
    return image;
}

} // namespace

TEST (DissolveNoise, SpansTheByteAndMatchesAPlainDoublePrecisionComputation)
{
    FaceUnderTest subject;
    const auto& noise = subject.editor->face.dissolveNoise;
    // Assertions that stop the test, since the loops below read 140 x 140 alpha values.
    ASSERT_EQ (noise.getFormat(), juce::Image::SingleChannel);
    ASSERT_EQ (noise.getBounds(), juce::Rectangle<int> (0, 0, side, side));

    const auto reference = referenceNoise();
    int darkest = 255, brightest = 0, exact = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const int value = noiseAt (noise, x, y);
            darkest = std::min (darkest, value);
            brightest = std::max (brightest, value);
            const int expected = reference[(size_t) (y * side + x)];
            // Single against double precision may round a value lying on a half step either way.
            ASSERT_LE (std::abs (value - expected), 1) << "at (" << x << ", " << y << ")";
            exact += value == expected ? 1 : 0;
        }
    EXPECT_EQ (darkest, 0);
    EXPECT_EQ (brightest, 255);
    // At least 19404 of the 19600 cells must match exactly, so being off by one stays the
    // exception.
    EXPECT_GE (exact, side * side * 99 / 100);

    for (const auto& [x, y] : { std::pair (0, 0), std::pair (139, 0), std::pair (0, 139), std::pair (70, 70),
                                std::pair (139, 139), std::pair (17, 101) })
        EXPECT_NEAR (noiseAt (noise, x, y), reference[(size_t) (y * side + x)], 1) << "at (" << x << ", " << y << ")";
}

TEST (DissolveNoise, TwoEditorsBuildTheSameNoise)
{
    FaceUnderTest first, second (1);
    // Tolerance 0: the noise must be the same to the byte, however the editor was set up.
    const auto difference =
        face::test::compareImages (first.editor->face.dissolveNoise, second.editor->face.dissolveNoise, 0);
    EXPECT_TRUE (difference.within()) << difference;
}

TEST (DissolveMask, AfterOneTickAtSixtyHertzShowsTheNewPageBelowAbout130AndTheOldAbove156)
{
    FaceUnderTest subject;
    const auto& noise = subject.editor->face.dissolveNoise;
    juce::Image mask (juce::Image::SingleChannel, side, side, true);
    // One tick of 1/60 s in a dissolve of 0.03 s is a progress of 0.5556, a level of 155.83. Noise
    // 130 gives 258, clamped to 255, and noise 156 gives a negative value, clamped to 0, so the
    // soft edge covers 131 to 155.
    writeDissolveMask (noise, mask, (1.0f / 60.0f) / 0.03f);

    int shown = 0, hidden = 0, edge = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const int v = noiseAt (noise, x, y), m = mask.getPixelAt (x, y).getAlpha();
            if (v <= 130)
            {
                EXPECT_EQ (m, 255) << "noise " << v << " at (" << x << ", " << y << ")";
                ++shown;
            }
            else if (v >= 156)
            {
                EXPECT_EQ (m, 0) << "noise " << v << " at (" << x << ", " << y << ")";
                ++hidden;
            }
            else
            {
                // The soft edge: (level - v) x 10 with level = 0.5556 x 280.5.
                EXPECT_NEAR (m, juce::jlimit (0.0, 255.0, (155.83 - v) * 10.0), 2.0) << "noise " << v;
                ++edge;
            }
        }
    // Each of the three branches must have run, or its checks would have proved nothing.
    EXPECT_GT (shown, 0);
    EXPECT_GT (hidden, 0);
    EXPECT_GT (edge, 0);

    writeDissolveMask (noise, mask, 0.0f);
    EXPECT_EQ (mask.getPixelAt (70, 70).getAlpha(), 0);
    // At progress 1 the level is 280.5, so even noise 255 gets 25.5 x 10 = 255 and no trace of the
    // old page is left.
    writeDissolveMask (noise, mask, 1.0f);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            ASSERT_EQ (mask.getPixelAt (x, y).getAlpha(), 255);
}

TEST (PageDissolve, TheBlendedFrameShowsTheNewPageWhereTheNoiseIsLowAndTheOldWhereItIsHigh)
{
    // At Drive 0 and before the eyes open, the resting face on Medium is its drawing alone below the
    // smoke: the whole paint can be checked as well as the drawing step on its own.
    FaceUnderTest subject (1, 0.0f);
    auto& editor = *subject.editor;
    face::test::sceneDissolve (editor, 0, 1);
    // Has to come after the scene is set up and before the first picture, so that no eyes cover
    // the drawing.
    editor.face.gazeWeight = 0.0f;

    const auto oldPage = paintPage (editor, 0);
    const auto newPage = paintPage (editor, 1);
    const auto& noise = editor.face.dissolveNoise;
    // In noise cells: the smoke is left out by skipping the top 100 pixels, or 25 rows.
    constexpr int belowTheSmoke = 100 / 4;

    for (const bool wholePaint : { false, true })
    {
        const auto blended = wholePaint ? face::test::paintEditor (editor) : paintPageDrawing (editor);

        // Noise cells whose neighbours lie on the same side of the edge: the clip is whole there,
        // so the cell's middle pixels are one page's exactly.
        int newCells = 0, oldCells = 0;
        // The outermost cells are skipped because each cell is judged with its eight neighbours.
        for (int cy = belowTheSmoke; cy < side - 1; ++cy)
            for (int cx = 1; cx < side - 1; ++cx)
            {
                int low = 255, high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        low = std::min (low, noiseAt (noise, cx + dx, cy + dy));
                        high = std::max (high, noiseAt (noise, cx + dx, cy + dy));
                    }
                // All nine cells are then fully in the mask, or for `isOld` fully out of it; cells
                // near the soft edge are skipped.
                const bool isNew = high < 130;
                const bool isOld = low > 156;
                if (!isNew && !isOld)
                    continue;

                const auto& expected = isNew ? newPage : oldPage;
                (isNew ? newCells : oldCells)++;
                // The middle 2 x 2 of the cell's 4 x 4 pixels: cell (10, 30) covers x 40 to 43 and
                // y 120 to 123, and is read at 41 to 42 and 121 to 122.
                for (int y = 4 * cy + 1; y <= 4 * cy + 2; ++y)
                    for (int x = 4 * cx + 1; x <= 4 * cx + 2; ++x)
                        ASSERT_EQ (blended.getPixelAt (x, y), expected.getPixelAt (x, y))
                            << (isNew ? "new" : "old") << " page expected at (" << x << ", " << y << ")"
                            << (wholePaint ? " in the whole paint" : " in the drawing step");
            }
        // Without enough cells of both kinds the loop could pass having compared next to nothing.
        EXPECT_GT (newCells, 100);
        EXPECT_GT (oldCells, 100);
    }
}

TEST (PageDissolve, AStepOfThreeHundredthsOfASecondOrMoreEndsTheDissolveWithoutABlendedFrame)
{
    // What the tick leaves after a page change when its step is 0.03 s or more: progress
    // min(1, dt / 0.03) = 1 with the old page still named. The painter draws the new page alone.
    FaceUnderTest subject (2);
    auto& editor = *subject.editor;
    face::test::sceneAtRest (editor, 2);
    const auto alone = face::test::paintEditor (editor);

    for (const float dt : { 0.03f, 0.05f, 0.1f })
    {
        editor.face.dissolveFromPage = 0;
        // The steps give 1, 1.67 and 3.33 before the clamp, so each of them ends at exactly 1.
        editor.face.dissolveProgress = juce::jmin (1.0f, 0.0f + dt / 0.03f);
        const auto difference = face::test::compareImages (face::test::paintEditor (editor), alone, 0);
        EXPECT_TRUE (difference.within()) << "step " << dt << ": " << difference;
    }

    // The counter-check: page 0 is still named as the old page, so a half-way progress must change
    // the picture. Otherwise the comparisons above would pass even if the dissolve were never
    // painted.
    editor.face.dissolveProgress = 0.5f;
    EXPECT_FALSE (face::test::compareImages (face::test::paintEditor (editor), alone, 0).within())
        << "a dissolve half way shows the old page too";
}

TEST (PageDissolve, ThroughTheTickAtSixtyHertzOneBlendedFrameAtAThirtiethOfASecondNone)
{
    FaceUnderTest subject (0);
    auto& editor = *subject.editor;
    editor.tick();
    // A gaze weight still at 0 after a tick means the tick animates nothing, so there is no
    // dissolve to follow.
    if (editor.face.gazeWeight == 0.0f)
        GTEST_SKIP() << "the animation tick is not built in this tree";

    // Counts the ticks whose frame mixes two pages. Each frame is painted twice, the second time
    // with the shown page also named as the old one, which leaves nothing to blend; a difference
    // means that the first was blended.
    const auto blendedFrames = [&] (double stepMs)
    {
        int blended = 0;
        // Four ticks outlast the dissolve at either step, so a blended frame that came late would
        // be counted too.
        for (int tick = 0; tick < 4; ++tick)
        {
            editor.clockMs += stepMs;
            editor.tick();
            const auto painted = face::test::paintEditor (editor);
            const int from = editor.face.dissolveFromPage;
            editor.face.dissolveFromPage = editor.face.shownPage;
            if (!face::test::compareImages (painted, face::test::paintEditor (editor), 0).within())
                ++blended;
            // Puts the old page back, so that the next tick goes on from the state it left.
            editor.face.dissolveFromPage = from;
        }
        return blended;
    };

    face::test::setPlainValue (subject.processor, "page", 1.0f);
    // Progress goes 0.556 and then 1.11, clamped to 1: the first tick blends and the second ends
    // the dissolve.
    EXPECT_EQ (blendedFrames (1000.0 / 60.0), 1);
    EXPECT_EQ (editor.face.shownPage, 1);

    face::test::setPlainValue (subject.processor, "page", 2.0f);
    // A 30 ms step covers the whole 0.03 s at once, so the new page appears unblended on the first
    // tick.
    EXPECT_EQ (blendedFrames (30.0), 0);
    EXPECT_EQ (editor.face.shownPage, 2);
    EXPECT_EQ (editor.face.dissolveProgress, 1.0f);
}

namespace
{
/** The editor's own paint at a physical scale, without its children. */
juce::Image paintEditorAt (face::test::FaceEditorProbe& editor, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                       juce::roundToInt ((float) editor.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paint (g);
    return image;
}

/** The face as it would be painted with no dissolve running, on `page`, from the state of
    `editor`: painted by `twin`, an editor of the same size, so that nothing of `editor` changes. */
juce::Image paintFaceAlone (face::test::FaceEditorProbe& twin, const face::test::FaceEditorProbe& editor, int page,
                            float scale)
{
    twin.face = editor.face;
    twin.face.shownPage = twin.face.dissolveFromPage = page;
    twin.face.dissolveProgress = 1.0f;
    return paintEditorAt (twin, scale);
}

/** How a dissolve frame stands against the two faces it mixes, pixel by pixel, with the dissolve's
    mask enlarged to the frame: where the mask hides the new page the pixel must be the old face's,
    where it shows it whole the new face's, and on the soft edge between the two. */
struct MixCheck
{
    int oldPixels = 0, newPixels = 0, edgePixels = 0;
    int wrong = 0;
    juce::Rectangle<int> wrongArea;

    void fault (int x, int y)
    {
        wrongArea =
            wrong++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : wrongArea.getUnion (juce::Rectangle<int> (x, y, 1, 1));
    }
};

std::ostream& operator<< (std::ostream& out, const MixCheck& c)
{
    return out << c.oldPixels << " old, " << c.newPixels << " new and " << c.edgePixels << " edge pixels; " << c.wrong
               << " pixels belong to neither, inside x " << c.wrongArea.getX() << ".." << c.wrongArea.getRight() - 1
               << ", y " << c.wrongArea.getY() << ".." << c.wrongArea.getBottom() - 1;
}

MixCheck checkMix (const juce::Image& frame, const juce::Image& oldFace, const juce::Image& newFace,
                   const juce::Image& mask)
{
    ScreenMask enlarged;
    enlarged.scale (mask, frame.getWidth(), frame.getHeight());
    const auto& screenMask = enlarged.image();

    MixCheck check;
    // The renderers of the window and of the pictures round a blend alike; one level is allowed.
    constexpr int slack = 1;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto p = frame.getPixelAt (x, y), a = oldFace.getPixelAt (x, y), b = newFace.getPixelAt (x, y);
            const int m = screenMask.getPixelAt (x, y).getAlpha();
            const std::array<int, 3> pc{ p.getRed(), p.getGreen(), p.getBlue() };
            const std::array<int, 3> ac{ a.getRed(), a.getGreen(), a.getBlue() };
            const std::array<int, 3> bc{ b.getRed(), b.getGreen(), b.getBlue() };
            bool fits = true;
            for (size_t c = 0; c < 3; ++c)
            {
                const int low = m == 255 ? bc[c] : m == 0 ? ac[c] : std::min (ac[c], bc[c]);
                const int high = m == 255 ? bc[c] : m == 0 ? ac[c] : std::max (ac[c], bc[c]);
                fits = fits && pc[c] >= low - slack && pc[c] <= high + slack;
            }
            (m == 0 ? check.oldPixels : m == 255 ? check.newPixels : check.edgePixels)++;
            if (!fits)
                check.fault (x, y);
        }
    return check;
}

/** One window's pixels, painted into again and again as a window's back buffer is: the editor's
    own paint, then its visible children over it. */
struct OneWindow
{
    juce::Image pixels;
    /** The window after the editor's paint, before the children were drawn over it. */
    juce::Image face;

    void paint (face::test::FaceEditorProbe& editor, float scale)
    {
        if (!pixels.isValid())
            pixels = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                                  juce::roundToInt ((float) editor.getHeight() * scale), true);
        juce::Graphics g (pixels);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paint (g);
        face = pixels.createCopy();
        for (auto* child : editor.getChildren())
            if (child->isVisible())
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (child->getPosition());
                g.reduceClipRegion (child->getLocalBounds());
                child->paintEntireComponent (g, true);
            }
    }
};

/** Well played hot, ticked and painted once into `window`. False without the animation tick. */
bool wellShownIn (OneWindow& window, face::test::FaceEditorProbe& editor)
{
    face::test::sceneWellAllPoolsBusy (editor);
    editor.tick();
    if (editor.face.gazeWeight == 0.0f)
        return false;
    window.paint (editor, 1.0f);
    return true;
}

/** How the frames of a page change are painted: each into a new image, or all into one window. */
enum class Frames
{
    apart,
    inOneWindow
};

/** Well played hot, the pools full, one tick every `stepMs`; a click on Rare; the frames painted
    after each tick until the dissolve has ended. Each is checked against the faces of the two
    pages; returns the number of dissolve frames. */
int checkPageChangeFrames (float scale, double stepMs, int toPage, Frames frames = Frames::apart)
{
    FaceUnderTest subject (2, 100.0f), twin (2, 100.0f);
    auto& editor = *subject.editor;
    face::test::sceneWellAllPoolsBusy (editor);
    editor.tick();
    if (editor.face.gazeWeight == 0.0f)
        return -1;

    const auto keepPlaying = [&editor]
    {
        // The levels as a loud programme keeps them (the processor here plays nothing).
        editor.face.levelSlow = juce::jmax (editor.face.levelSlow, 0.9f);
        editor.face.levelFast = juce::jmax (editor.face.levelFast, 0.8f);
    };
    OneWindow window;
    const auto paintFrame = [&]
    {
        if (frames == Frames::apart)
            return paintEditorAt (editor, scale);
        window.paint (editor, scale);
        return window.face;
    };
    juce::Image lastShown;
    for (int i = 0; i < 3; ++i)
    {
        keepPlaying();
        editor.clockMs += stepMs;
        editor.tick();
        lastShown = paintFrame();
    }

    editor.waitForArt();
    face::test::setPlainValue (subject.processor, "page", (float) toPage);
    juce::Image oldFace;
    int dissolveFrames = 0;
    for (int i = 0; i < 30; ++i)
    {
        keepPlaying();
        editor.clockMs += stepMs;
        editor.tick();
        const bool dissolving = editor.face.dissolveProgress < 1.0f;
        // The page left as the window last showed it, before the page changed: its face no
        // longer moves.
        if (dissolving && !oldFace.isValid())
            oldFace = lastShown;
        const auto frame = paintFrame();
        if (!dissolving)
            continue;

        ++dissolveFrames;
        // In one window the first frame finds the face left still in its pixels and mixes the new
        // one into them.
        if (frames == Frames::inOneWindow)
        {
            EXPECT_EQ (editor.fromFaceWhole, dissolveFrames > 1) << "scale " << scale << ", tick " << i;
        }
        const auto newFace = paintFaceAlone (*twin.editor, editor, editor.face.shownPage, scale);
        const auto check = checkMix (frame, oldFace, newFace, editor.face.dissolveMask);
        EXPECT_EQ (check.wrong, 0) << "scale " << scale << ", tick " << i << " (progress "
                                   << editor.face.dissolveProgress << "): " << check;
        // The first frame shows the old page whole and the new one breaking through.
        if (dissolveFrames == 1)
        {
            EXPECT_GT (check.oldPixels, 1000);
            EXPECT_GT (check.newPixels + check.edgePixels, 1000);
        }
    }
    EXPECT_EQ (editor.face.shownPage, toPage);
    return dissolveFrames;
}
} // namespace

TEST (PageDissolve, EveryFrameOfAPageChangeWhilePlayingIsTheTwoFacesMixedThroughTheMask)
{
    // The shaken cable's backing patch and the hanging drips' patches are pieces of the new page's
    // drawing: laid over the old drawing they would show the new page in hard-edged rectangles.
    // Ticks 4 ms apart give several dissolve frames, ticks at 60 Hz the one.
    for (const float scale : { 1.0f, 2.0f })
        for (const double stepMs : { 4.0, 1000.0 / 60.0 })
        {
            const int frames = checkPageChangeFrames (scale, stepMs, 0);
            if (frames < 0)
                GTEST_SKIP() << "the animation tick is not built in this tree";
            EXPECT_EQ (frames, stepMs < 10.0 ? 7 : 1) << "scale " << scale << ", ticks " << stepMs << " ms apart";
        }
    EXPECT_EQ (checkPageChangeFrames (1.0f, 4.0, 1), 7);
}

TEST (PageDissolve, InOneWindowTheFaceLeftIsTakenFromItsPixelsAndNotFromUnderTheControls)
{
    // The knobs are drawn over the face in the window's pixels: mixed from there they would show
    // through the face left wherever the new one has not broken through yet.
    for (const float scale : { 1.0f, 2.0f })
        for (const double stepMs : { 4.0, 1000.0 / 60.0 })
        {
            const int frames = checkPageChangeFrames (scale, stepMs, 0, Frames::inOneWindow);
            if (frames < 0)
                GTEST_SKIP() << "the animation tick is not built in this tree";
            EXPECT_EQ (frames, stepMs < 10.0 ? 7 : 1) << "scale " << scale << ", ticks " << stepMs << " ms apart";
        }
}

TEST (PageDissolve, InOneWindowOfAnySizeTheFaceLeftKeepsItsEdgesFromTheMarginsInk)
{
    // At these sizes the content square's last column and row lie just short of whole pixels: the
    // margins' ink covers them before each paint, and the face then composites over them.
    for (const int side : { 560, 614, 649, 999 })
    {
        FaceUnderTest subject (2, 100.0f), twin (2, 100.0f);
        subject.editor->setSize (side, side);
        twin.editor->setSize (side, side);
        auto& editor = *subject.editor;
        OneWindow window;
        if (!wellShownIn (window, editor))
            GTEST_SKIP() << "the animation tick is not built in this tree";
        const auto oldFace = window.face;

        face::test::sceneDissolve (editor, 2, 0);
        window.paint (editor, 1.0f);
        EXPECT_FALSE (editor.fromFaceWhole) << side << " px: the face left came from the window's pixels";
        const auto check =
            checkMix (window.face, oldFace, paintFaceAlone (*twin.editor, editor, 0, 1.0f), editor.face.dissolveMask);
        EXPECT_EQ (check.wrong, 0) << side << " px: " << check;
    }
}

TEST (PageDissolve, ADissolveThatStartsRightAfterAMixInTheWindowStartsFromTheFaceThatWasComingIn)
{
    FaceUnderTest subject (2, 100.0f), twin (2, 100.0f);
    auto& editor = *subject.editor;
    OneWindow window;
    if (!wellShownIn (window, editor))
        GTEST_SKIP() << "the animation tick is not built in this tree";
    face::test::sceneDissolve (editor, 2, 0);
    window.paint (editor, 1.0f);
    ASSERT_TRUE (editor.toFaceWhole);

    // Rare was coming in; now Medium comes in over it.
    const auto rare = paintFaceAlone (*twin.editor, editor, 0, 1.0f);
    editor.face.dissolveFromPage = 0;
    editor.face.shownPage = 1;
    editor.face.dissolveProgress = 0.3f;
    window.paint (editor, 1.0f);
    const auto check =
        checkMix (window.face, rare, paintFaceAlone (*twin.editor, editor, 1, 1.0f), editor.face.dissolveMask);
    EXPECT_EQ (check.wrong, 0) << check;
    EXPECT_GT (check.oldPixels, 1000);
}

TEST (PageDissolve, WindowPixelsWrittenSinceTheLastFaceAreNotTakenForIt)
{
    // Something other than the face's paint writes into the window's pixels (a repaint of another
    // part of the window lands in the same back buffer, at another place): the face left is then
    // painted again, and the frame is still the two faces mixed through the mask.
    FaceUnderTest subject (2, 100.0f), twin (2, 100.0f);
    auto& editor = *subject.editor;
    OneWindow window;
    if (!wellShownIn (window, editor))
        GTEST_SKIP() << "the animation tick is not built in this tree";
    const auto oldFace = window.face;
    {
        juce::Graphics g (window.pixels);
        g.setColour (juce::Colours::magenta);
        g.fillRect (editor.contentSquare().withSize (120, 90).translated (40, 300));
    }

    face::test::sceneDissolve (editor, 2, 0);
    window.paint (editor, 1.0f);
    EXPECT_TRUE (editor.fromFaceWhole);
    const auto newFace = paintFaceAlone (*twin.editor, editor, 0, 1.0f);
    const auto check = checkMix (window.face, oldFace, newFace, editor.face.dissolveMask);
    EXPECT_EQ (check.wrong, 0) << check;
    EXPECT_GT (check.oldPixels, 1000);
}

TEST (PageDissolve, ThePicturesOfADissolveAreLetGoWhenItEnds)
{
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    face::test::sceneDissolve (editor, 0, 2);
    paintEditorAt (editor, 2.0f);
    ASSERT_NE (editor.dissolveFromFace, nullptr);
    EXPECT_TRUE (editor.dissolveFromFace->image().isValid());

    // Later frames of the same dissolve reuse them.
    const auto* kept = editor.dissolveFromFace->image().getPixelData();
    editor.face.dissolveProgress = 0.8f;
    paintEditorAt (editor, 2.0f);
    ASSERT_NE (editor.dissolveFromFace, nullptr);
    EXPECT_EQ (editor.dissolveFromFace->image().getPixelData(), kept);

    editor.face.dissolveProgress = 1.0f;
    paintEditorAt (editor, 2.0f);
    EXPECT_EQ (editor.dissolvedFaces, nullptr);
    EXPECT_EQ (editor.dissolveFromFace, nullptr);
    EXPECT_FALSE (editor.screenMask.image().isValid());

    // The next dissolve makes them again.
    face::test::sceneDissolve (editor, 1, 2);
    paintEditorAt (editor, 2.0f);
    EXPECT_NE (editor.dissolveFromFace, nullptr);
}

namespace
{
/** The window just opened on Well playing hot: a tick, a paint at scale 2, and the tick that asks
    for every page's art (Rare's, then Medium's) to be decoded. False without the animation tick. */
bool justOpened (face::test::FaceEditorProbe& editor)
{
    face::test::sceneWellAllPoolsBusy (editor);
    editor.tick();
    if (editor.face.gazeWeight == 0.0f)
        return false;
    paintEditorAt (editor, 2.0f);
    editor.clockMs += 1000.0 / 60.0;
    editor.tick();
    return true;
}
} // namespace

TEST (PageDissolve, APageWhoseArtIsStillBeingDecodedIsShownOnceItIsDecodedNotDecodedOnTheMessageThread)
{
    // Just after the window opens the other pages' art is still being decoded on the preloader's
    // thread: a page change then waits for its page instead of decoding it on the host's thread.
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    if (!justOpened (editor))
        GTEST_SKIP() << "the animation tick is not built in this tree";

    face::test::setPlainValue (subject.processor, "page", 1.0f);
    editor.clockMs += 1000.0 / 60.0;
    editor.tick();
    auto* medium = editor.pageDrawing (1);
    ASSERT_NE (medium, nullptr);
    const auto& mediumDrawing = medium->entries[(size_t) (medium->chooseScale (2.0f) - 1)].image;
    if (editor.artPreloader.decoding (1) && !mediumDrawing.isValid())
    {
        EXPECT_EQ (editor.face.shownPage, 2);
        EXPECT_EQ (editor.face.dissolveProgress, 1.0f);
        paintEditorAt (editor, 2.0f);
        EXPECT_TRUE (editor.artPreloader.decoding (1) && !mediumDrawing.isValid())
            << "the paint decoded nothing of Medium's";
    }
    else
    {
        std::printf ("Medium's art was decoded before the page changed: the wait was not exercised\n");
    }

    editor.waitForArt();
    editor.clockMs += 1000.0 / 60.0;
    editor.tick();
    EXPECT_EQ (editor.face.shownPage, 1);
    EXPECT_EQ (editor.face.dissolveFromPage, 2);
    EXPECT_LT (editor.face.dissolveProgress, 1.0f);
}

TEST (PageDissolve, APageChangeWaitsAtMostASecondForItsArt)
{
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    if (!justOpened (editor))
        GTEST_SKIP() << "the animation tick is not built in this tree";

    face::test::setPlainValue (subject.processor, "page", 0.0f);
    const double changed = editor.clockMs;
    for (int i = 0; i < 62 && editor.face.shownPage == 2; ++i)
    {
        editor.clockMs += 1000.0 / 60.0;
        editor.tick();
        // Waiting, while the art is still being decoded.
        if (editor.face.shownPage == 2)
        {
            EXPECT_TRUE (editor.artPreloader.decoding (0)) << "tick " << i;
        }
    }
    EXPECT_EQ (editor.face.shownPage, 0);
    EXPECT_LE (editor.clockMs - changed, 1000.0 + 2 * 1000.0 / 60.0);
}
