/*
 * Checks the painter by difference: paint a state, change one thing, paint again, and compare the
 * two pictures with no tolerance. Any pixel that differs must then belong to the layer that was
 * changed. The last test turns this round and paints one state by two routes that have to agree.
 * State is written straight into the editor's face between paints, so a scene helper has to run
 * before a test's own changes, not after them.
 */
#include "rk/Colours.h"
#include "tests/face/FaceScenes.h"
#include "tests/face/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using face::test::FaceUnderTest;

TEST (FacePainter, BeforeTheFirstTickNoEyesAreDrawn)
{
    // At Drive 0 the resting face is the page drawing alone: no mouth, and no eyes until the first
    // tick sets the gaze weight.
    FaceUnderTest subject (0, 0.0f);
    auto& editor = *subject.editor;
    // The test depends on a face that has not ticked yet; a weight already set would make the
    // first comparison meaningless.
    ASSERT_EQ (editor.face.gazeWeight, 0.0f);

    // The reference uses the editor's own background painting over ink, so the full paint can
    // differ from it only by what is drawn on top of the page.
    juce::Image pageAlone (juce::Image::ARGB, 560, 560, true);
    {
        juce::Graphics g (pageAlone);
        g.fillAll (rk::colours::ink);
        editor.paintBackground (g, 0, 1.0f);
    }
    const auto fresh = face::test::paintEditor (editor);
    const auto difference = face::test::compareImages (fresh, pageAlone, 0);
    EXPECT_TRUE (difference.within()) << difference;

    // From the first tick on the eyes are there, inside their boxes only.
    editor.face.gazeWeight = 1.0f;
    const auto withEyes = face::test::compareImages (face::test::paintEditor (editor), pageAlone, 0);
    // Without this lower bound, eyes that were never drawn would leave an empty difference and the
    // box check below would prove nothing.
    EXPECT_GT (withEyes.pixelsOver, 200);
    // One rectangle around both eyes, rounded outward so that partly covered edge pixels count as
    // inside. It also takes in the gap between the eyes, so a change there is not caught here.
    const auto eyes = editor.toScreen (editor.designRect ("eyeRare0"))
                          .getUnion (editor.toScreen (editor.designRect ("eyeRare1")))
                          .getSmallestIntegerContainer();
    EXPECT_TRUE (eyes.contains (withEyes.area)) << withEyes;
}

TEST (FacePainter, PupilsNeverShowOutsideTheirEyes)
{
    FaceUnderTest subject (1, 0.0f);
    auto& editor = *subject.editor;
    face::test::sceneAtRest (editor, 1);
    // With no gaze weight this picture lacks the eyes, so whatever differs from it later was
    // painted by an eye or its pupil.
    editor.face.gazeWeight = 0.0f;
    const auto without = face::test::paintEditor (editor);

    // Pupils pushed to the edge of the white, at full size.
    editor.face.gazeWeight = 1.0f;
    // The offset (0.8, 0.6) has length 1, since 0.64 + 0.36 = 1: a full deflection in a slanting
    // direction.
    editor.face.pupilX = 0.8f;
    editor.face.pupilY = 0.6f;
    const auto with = face::test::paintEditor (editor);

    for (int k = 0; k < 2; ++k)
    {
        auto* eye = editor.findLayer (layerName ("eye", 1, k));
        ASSERT_NE (eye, nullptr);
        // At scale 1 a picture pixel is found by subtracting the box's corner from the window
        // pixel, as the alpha lookup below does.
        const auto& picture = eye->imageForScale (1.0f);
        const auto box = editor.toScreen (editor.designRect (layerName ("eye", 1, k)));
        // The scan goes 3 pixels beyond the box on all sides, so that a pupil spilling just over
        // the edge is seen.
        for (int y = (int) box.getY() - 3; y < (int) box.getBottom() + 3; ++y)
            for (int x = (int) box.getX() - 3; x < (int) box.getRight() + 3; ++x)
            {
                if (with.getPixelAt (x, y) == without.getPixelAt (x, y))
                    continue;
                // A changed pixel lies on the eye picture (its alpha, one pixel of slack for the
                // resampling).
                int alpha = 0;
                // Takes the strongest alpha of the 3 x 3 neighbourhood. Positions outside the
                // picture need no bounds check, because Image::getPixelAt returns a transparent
                // colour there.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        alpha = std::max (alpha, (int) picture
                                                     .getPixelAt ((int) std::floor ((float) x - box.getX()) + dx,
                                                                  (int) std::floor ((float) y - box.getY()) + dy)
                                                     .getAlpha());
                ASSERT_GT (alpha, 0) << "eye " << k << " changed outside its picture at (" << x << ", " << y << ")";
            }
    }
}

TEST (FacePainter, AMouthAtOneOrBeyondShowsTheLastFrameAlone)
{
    FaceUnderTest subject (0, 0.0f);
    auto& editor = *subject.editor;
    face::test::sceneAtRest (editor, 0);
    editor.face.mouthPos = 1.0f;
    const auto atOne = face::test::paintEditor (editor);
    // Past the end the position must act like 1, with no blend carried on beyond the last frame.
    editor.face.mouthPos = 1.7f;
    EXPECT_TRUE (face::test::compareImages (face::test::paintEditor (editor), atOne, 0).within());
    // Just below 1 the picture must still differ; otherwise the match above could come from a
    // mouth that ignores its position.
    editor.face.mouthPos = 0.97f;
    EXPECT_FALSE (face::test::compareImages (face::test::paintEditor (editor), atOne, 0).within());
}

TEST (FacePainter, InkShowsWhereThePageDrawingsLeaveTheWindowUncovered)
{
    // The window's paint against ink over everything under the face, for letter-boxed windows,
    // fractional content squares, screens of 1, 2 and 1.5 pixels per editor pixel and a dissolve.
    struct Case
    {
        int width, height;
        float scale;
        bool dissolving;
    };
    // A square window has no bars, a wide one has them at the sides and a tall one above and
    // below. The 757 x 611 window at 1.5 comes to 1135.5 x 916.5 pixels, so the image size has to
    // be rounded.
    const Case cases[] = { { 756, 756, 1.0f, false }, { 700, 560, 1.0f, false }, { 560, 701, 2.0f, false },
                           { 757, 611, 1.5f, false }, { 813, 640, 1.0f, true },  { 640, 813, 2.0f, true } };
    for (const auto& c : cases)
    {
        FaceUnderTest subject (2, 100.0f);
        auto& editor = *subject.editor;
        editor.setSize (c.width, c.height);
        if (c.dissolving)
            face::test::sceneDissolve (editor, 0, 2);
        else
            face::test::sceneWellAllPoolsBusy (editor);

        // Both pictures go through this one function with the same size and transform, so they can
        // differ only by the paint calls.
        const auto paintWith = [&] (const std::function<void (juce::Graphics&)>& paint)
        {
            // The image starts out transparent, so a spot that paint() leaves without ink stands
            // out against the reference.
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.width * c.scale),
                               juce::roundToInt ((float) c.height * c.scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            paint (g);
            return image;
        };
        const auto painted = paintWith ([&] (juce::Graphics& g) { editor.paint (g); });
        const auto expected = paintWith (
            [&] (juce::Graphics& g)
            {
                // Ink goes under the whole window here, whether or not the face covers it later.
                g.fillAll (rk::colours::ink);
                editor.paintFace (g);
            });
        const auto difference = face::test::compareImages (painted, expected, 0);
        EXPECT_TRUE (difference.within())
            << c.width << " x " << c.height << " window at scale " << c.scale << ": " << difference;
    }
}
