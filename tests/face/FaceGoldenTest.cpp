#include "face/FaceFrame.h"
#include "tests/face/AllLanes.h"
#include "tests/face/FaceScenes.h"
#include "tests/face/ImageComparison.h"

#include <gtest/gtest.h>

#include <functional>

// The face as the window shows it, painted headless at display scales 1 and 2 and compared with
// the committed pictures in tests/face/golden/. Each picture is the whole 560-pixel face at scale 1
// and a close-up of the part that moves at scale 2.
//
// To take new references after a deliberate change of the art or the painting:
//   CHARREL_UPDATE_GOLDEN=1 build/tests/charrel_face_tests --gtest_filter='FaceGolden*'
//   tools/face-golden-sheet.sh
// (the second line redraws the contact sheet in docs/).
namespace
{
using face::test::FaceEditorProbe;

// Channel steps a pixel may be off: the renderer is exact on one machine; this leaves room for a
// different rounding in another build of the same code, never for a layer moved or missing.
constexpr int tolerance = 3;

struct GoldenCase
{
    const char* name;
    int page;
    float drivePercent;
    std::function<void (FaceEditorProbe&)> scene;
    float scale;
    /** The part compared, in design pixels. */
    juce::Rectangle<int> crop;
};

const juce::Rectangle<int> wholeFace{ 0, 0, 560, 560 };
const juce::Rectangle<int> eyesAndMouth{ 70, 150, 190, 160 };

std::function<void (FaceEditorProbe&)> atRest (int page)
{
    return [page] (FaceEditorProbe& editor) { face::test::sceneAtRest (editor, page); };
}

const GoldenCase goldenCases[] = {
    { "rare-rest-1x", 0, 50.0f, atRest (0), 1.0f, wholeFace },
    { "medium-rest-1x", 1, 50.0f, atRest (1), 1.0f, wholeFace },
    { "well-rest-1x", 2, 50.0f, atRest (2), 1.0f, wholeFace },
    { "rare-rest-2x", 0, 50.0f, atRest (0), 2.0f, eyesAndMouth },
    { "medium-rest-2x", 1, 50.0f, atRest (1), 2.0f, { 40, 0, 300, 90 } },
    { "well-rest-2x", 2, 50.0f, atRest (2), 2.0f, eyesAndMouth },
    { "dissolve-rare-to-medium-1x", 1, 50.0f, [] (FaceEditorProbe& e) { face::test::sceneDissolve (e, 0, 1); }, 1.0f,
      wholeFace },
    { "dissolve-medium-to-well-2x",
      2,
      50.0f,
      [] (FaceEditorProbe& e) { face::test::sceneDissolve (e, 1, 2); },
      2.0f,
      { 0, 280, 280, 200 } },
    { "rare-hot-1x", 0, 80.0f, face::test::sceneHotRare, 1.0f, wholeFace },
    { "rare-hot-2x", 0, 80.0f, face::test::sceneHotRare, 2.0f, { 20, 340, 300, 140 } },
    { "medium-valve-drops-1x", 1, 60.0f, face::test::sceneMediumValveAndDrops, 1.0f, wholeFace },
    { "medium-valve-drops-2x", 1, 60.0f, face::test::sceneMediumValveAndDrops, 2.0f, { 60, 370, 300, 90 } },
    { "well-flames-sparks-1x", 2, 100.0f, face::test::sceneWellFlamesSparks, 1.0f, wholeFace },
    { "well-flames-sparks-2x", 2, 100.0f, face::test::sceneWellFlamesSparks, 2.0f, { 330, 150, 220, 270 } },
};

juce::File goldenFolder() { return juce::File (CHARREL_SOURCE_DIR).getChildFile ("tests/face/golden"); }

bool updating() { return juce::SystemStats::getEnvironmentVariable ("CHARREL_UPDATE_GOLDEN", {}).isNotEmpty(); }

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

class FaceGolden : public ::testing::TestWithParam<GoldenCase>
{
};
} // namespace

TEST_P (FaceGolden, MatchesTheReference)
{
    const auto& golden = GetParam();
    face::test::FaceUnderTest subject (golden.page, golden.drivePercent);
    auto& editor = *subject.editor;
    golden.scene (editor);

    const auto window = face::test::renderWindow (editor, golden.scale);
    const auto crop = (golden.crop.toFloat() * golden.scale).toNearestInt();
    const auto actual = window.getClippedImage (crop).createCopy();

    const auto reference = goldenFolder().getChildFile (juce::String (golden.name) + ".png");
    if (updating())
    {
        ASSERT_TRUE (writePng (actual, reference)) << reference.getFullPathName();
        std::cout << "wrote " << reference.getFullPathName() << "\n";
        return;
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << "no reference picture at " << reference.getFullPathName()
                                     << " (CHARREL_UPDATE_GOLDEN=1 takes one)";

    const auto difference = face::test::compareImages (actual, expected, tolerance);
    if (!difference.within())
    {
        const auto written = juce::File (CHARREL_FACE_TEST_OUTPUT_DIR)
                                 .getChildFile ("golden-actual")
                                 .getChildFile (juce::String (golden.name) + ".png");
        writePng (actual, written);
        ADD_FAILURE() << golden.name << ": " << difference << " (crop origin " << crop.getX() << ", " << crop.getY()
                      << " in the " << golden.scale << "x window); the painted picture is in "
                      << written.getFullPathName();
    }
}

INSTANTIATE_TEST_SUITE_P (Faces, FaceGolden, ::testing::ValuesIn (goldenCases),
                          [] (const ::testing::TestParamInfo<GoldenCase>& testInfo)
                          {
                              auto name = juce::String (testInfo.param.name).replaceCharacter ('-', '_');
                              return name.toStdString();
                          });

// The frame's painter against the reference painter (every layer drawn with juce::Graphics), on
// every scene of the pictures above at display scales 1 and 2 and two in between, over the whole
// window: resampling through pixman may round a step or so away from the renderer, never more than
// a few steps and hardly anywhere.
TEST (FaceFramePainter, StaysWithinThreeStepsOfTheReferencePainterAlmostEverywhereAndTwelveEverywhere)
{
    for (const auto& golden : goldenCases)
        for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
        {
            face::test::FaceUnderTest subject (golden.page, golden.drivePercent);
            auto& editor = *subject.editor;
            golden.scene (editor);
            ASSERT_TRUE (editor.compositeInFrame);
            const auto framed = face::test::renderWindow (editor, scale);
            editor.compositeInFrame = false;
            const auto reference = face::test::renderWindow (editor, scale);

            const auto near = face::test::compareImages (framed, reference, 3);
            const auto everywhere = face::test::compareImages (framed, reference, 12);
            const int pixels = framed.getWidth() * framed.getHeight();
            EXPECT_LE (near.pixelsOver, pixels / 1000) << golden.name << " at scale " << scale << ": " << near;
            EXPECT_TRUE (everywhere.within()) << golden.name << " at scale " << scale << ": " << everywhere;
            // The painter did go through the frame.
            EXPECT_GT (near.largest, 0) << golden.name << " at scale " << scale;
        }
}

// The frame's four-pixel SSE2 paths, taken where the processor has no AVX2, and its eight-pixel AVX2
// paths, taken where it has no AVX-512, give the pixels of its widest paths to the bit, on every
// scene of the pictures above at display scales 1, 1.5 and 2 over the whole window.
TEST (FaceFramePainter, EveryWidthOfThePixelLoopsPaintsThePixelsOfTheWidest)
{
    const auto widest = FaceFrame::useLanes (PixelLanes::sixteen);
    if (widest == PixelLanes::four)
        GTEST_SKIP() << "the processor has no AVX2: the SSE2 paths are the ones every test runs";
    for (const auto& golden : goldenCases)
        for (const float scale : { 1.0f, 1.5f, 2.0f })
        {
            face::test::FaceUnderTest subject (golden.page, golden.drivePercent);
            auto& editor = *subject.editor;
            golden.scene (editor);
            // Painted twice first, so that every paint compared copies the knobs' kept rotations.
            for (int i = 0; i < 2; ++i)
                face::test::renderWindow (editor, scale);
            const auto wide = face::test::renderWindow (editor, scale);
            for (const auto lanes : face::test::allLanes)
            {
                if (lanes >= widest)
                    continue;
                FaceFrame::useLanes (lanes);
                const auto narrower = face::test::renderWindow (editor, scale);
                FaceFrame::useLanes (PixelLanes::sixteen);
                const auto difference = face::test::compareImages (narrower, wide, 0);
                EXPECT_TRUE (difference.within())
                    << golden.name << " at scale " << scale << face::test::lanesNamed (lanes) << ": " << difference;
            }
        }
}
