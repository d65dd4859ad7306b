/*
 * Paints small made-up faces and reads back single pixels to learn which layers were drawn and how
 * strongly. A test collects pictures and layout entries in a TestFace; opening it turns them into
 * PNG and JSON resources, builds a processor and an editor from these and puts the editor at rest
 * on one page. The test then writes animation state straight into the editor's face and paints
 * again. The art has to be complete before Open is constructed, because the resources are made
 * once, there.
 */
#include "rk/ArtTestSet.h"
#include "tests/face/FaceScenes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// The painter's rules on a made-up face: flat-coloured layers placed where a test wants them, so
// that a pixel says which layer was drawn and how strongly.
namespace
{
using face::test::FaceEditorProbe;

// Opaque, and shared with no other picture in these tests, so an exact match at a pixel means
// nothing visible was painted over the page there.
const juce::Colour pageColour (40, 40, 40);

/** Layers (one picture each, at 1x) and layout entries of a test face, made into a resource set. */
class TestFace
{
public:
    TestFace()
    {
        // The pages get an empty rectangle, so layer() stores their pictures without a layout
        // entry.
        for (const char* page : { "panel", "pageMedium", "pageWell" })
            layer (page, juce::Rectangle<float>(), solid (560, 560, pageColour));
    }

    /** A layer with its layout rectangle (none when empty) and its picture. */
    TestFace& layer (const std::string& name, juce::Rectangle<float> rect, const juce::Image& picture)
    {
        pictures[name] = picture;
        // A rectangle with zero width or height counts as empty, so an anchor point can't be given
        // here; it has to go through entry().
        if (!rect.isEmpty())
            entry (name, rect);
        return *this;
    }

    /** A layout entry; a point when the size is 0. */
    TestFace& entry (const std::string& name, juce::Rectangle<float> rect)
    {
        // Zero-sized rectangles are kept here, unlike in layer(), because for an anchor only the
        // position matters.
        layout[name] = rect;
        return *this;
    }

    static juce::Image solid (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // The corners stay transparent: in a disc of side 40, pixel (1, 1) is about 26 from the
    // centre, beyond the radius of 20. That gives a test pixels inside the box but outside the
    // shape.
    static juce::Image disc (int side, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillEllipse (0.0f, 0.0f, (float) side, (float) side);
        return image;
    }

    /** The processor and an editor on this art at 560 x 560, on `page`. */
    struct Open
    {
        // build() fills the set and returns the source made from it. Page and drive are set on the
        // processor before the editor is created, so the editor finds them at construction.
        Open (const TestFace& art, int page, float drivePercent) : source (art.build (set))
        {
            face::test::setPlainValue (processor, "page", (float) page);
            face::test::setPlainValue (processor, "drive", drivePercent);
            editor = std::make_unique<FaceEditorProbe> (processor, source);
            // The same size as the design in the JSON, so layout coordinates are also pixel
            // coordinates in the painted image.
            editor->setSize (560, 560);
            face::test::sceneAtRest (*editor, page);
        }
        // The editor refers to the processor and must be destroyed before it.
        ~Open() { editor.reset(); }

        // Paints the whole editor on each call, so the result reflects the state at that moment.
        // To read many pixels of one state, paint once and keep the image.
        juce::Colour pixel (int x, int y) { return face::test::paintEditor (*editor).getPixelAt (x, y); }

        // The order of these members matters: the set must exist before source is built from it,
        // and the processor before the editor.
        rk::test::ArtTestSet set;
        rk::ArtSource source;
        CharrelProcessor processor;
        std::unique_ptr<FaceEditorProbe> editor;
    };

private:
    rk::ArtSource build (rk::test::ArtTestSet& set) const
    {
        juce::String json ("{ \"design\": { \"width\": 560, \"height\": 560 }, \"layout\": {");
        // JSON allows no trailing comma, so the comma is written in front of all entries but the
        // first.
        bool first = true;
        for (const auto& [name, r] : layout)
        {
            json << (first ? "" : ",") << "\n\"" << name << "\": [" << r.getX() << ", " << r.getY() << ", "
                 << r.getWidth() << ", " << r.getHeight() << "]";
            first = false;
        }
        json << "} }";
        set.add ("art_json", json.toStdString());
        // The resource name is the layer name plus a scale suffix: flameWell0 is stored as
        // flameWell01x_png.
        for (const auto& [name, picture] : pictures)
            set.add (name + "1x_png", rk::test::makePng (picture));
        return set.source();
    }

    std::map<std::string, juce::Image> pictures;
    std::map<std::string, juce::Rectangle<float>> layout;
};

// The comparison is exact, so a faint blend over the page already counts as something drawn.
bool isPage (juce::Colour c) { return c == pageColour; }
} // namespace

TEST (FacePainterArt, CableEndsWithinAPixelDrawThePatchButNoCable)
{
    // The far end is 0.5 right and 0.5 below the root in the first round, about 0.71 pixels away,
    // and 160 pixels below it in the second.
    for (const float farY : { 70.5f, 230.0f })
    {
        TestFace art;
        art.layer ("behindRare", { 400, 20, 100, 220 }, TestFace::solid (100, 220, juce::Colours::red))
            .layer ("cableRare", { 450, 60, 20, 170 }, TestFace::solid (20, 170, juce::Colours::lime))
            .entry ("cableRootRare", { 460, 70, 0, 0 })
            .entry ("cableFarRare", { 460.5f, farY, 0, 0 });
        TestFace::Open open (art, 0, 100.0f);
        open.editor->face.levelSlow = 1.0f;
        open.editor->face.faceClock = 1.3f;

        const auto painted = face::test::paintEditor (*open.editor);
        // Inside the patch but left of the cable, whose picture starts at x 450.
        EXPECT_EQ (painted.getPixelAt (410, 200), juce::Colour (juce::Colours::red)) << "the patch is drawn";
        int green = 0;
        // The scan covers exactly the patch. Red has no green and the page has 40, so a green
        // above 200 can only come from the cable. A cable 20 wide and 160 long covers about 3200
        // pixels, well over the 2000 asked for.
        for (int y = 20; y < 240; ++y)
            for (int x = 400; x < 500; ++x)
                green += painted.getPixelAt (x, y).getGreen() > 200 ? 1 : 0;
        if (farY < 71.0f)
            EXPECT_EQ (green, 0) << "root and far end within a pixel: no cable";
        else
            EXPECT_GT (green, 2000) << "a cable of length: it is drawn";
    }
}

TEST (FacePainterArt, FlamesStopAtTheFirstMissingPicture)
{
    TestFace art;
    // Each base is the bottom centre of its picture, here 100 + 40 / 2 = 120 and 300 + 60 = 360.
    // The pixels read below lie 20 above the bases.
    art.layer ("flameWell0", { 100, 300, 40, 60 }, TestFace::solid (40, 60, juce::Colours::orange))
        .layer ("flameWell2", { 300, 300, 40, 60 }, TestFace::solid (40, 60, juce::Colours::cyan))
        .entry ("flameBaseWell0", { 120, 360, 0, 0 })
        .entry ("flameBaseWell2", { 320, 360, 0, 0 });
    TestFace::Open open (art, 2, 50.0f);
    open.editor->face.levelSlow = 1.0f;

    EXPECT_EQ (open.pixel (120, 340), juce::Colour (juce::Colours::orange));
    EXPECT_TRUE (isPage (open.pixel (320, 340))) << "flame 2 comes after the gap at 1";
}

TEST (FacePainterArt, APupilLargerThanItsEyeIsCutToTheEyesShape)
{
    TestFace art;
    // The pupil overhangs the eye by 5 pixels on each side.
    art.layer ("eyeRare0", { 100, 100, 40, 40 }, TestFace::disc (40, juce::Colours::white))
        .layer ("pupilRare0", { 95, 95, 50, 50 }, TestFace::solid (50, 50, juce::Colours::blue));
    TestFace::Open open (art, 0, 50.0f);

    const auto painted = face::test::paintEditor (*open.editor);
    EXPECT_EQ (painted.getPixelAt (120, 120), juce::Colour (juce::Colours::blue));
    // The first three points are inside the eye's box but off its disc, so clipping to the box
    // alone would fail. The last two are outside the box but under the pupil picture, so no
    // clipping at all would fail too.
    for (const auto& [x, y] : { std::pair (101, 101), std::pair (138, 101), std::pair (101, 138), std::pair (97, 120),
                                std::pair (120, 143) })
        EXPECT_TRUE (isPage (painted.getPixelAt (x, y))) << "outside the eye at (" << x << ", " << y << ")";
}

TEST (FacePainterArt, AHitContractsPupilsByAtMostFifteenPercentOnWellThirtyElsewhere)
{
    // Returns the pupil's painted area in pixels. The pupil lies well inside the 60-pixel eye, so
    // the eye's edge takes nothing from it.
    const auto pupilPixels = [] (int page, float hitDecay)
    {
        TestFace art;
        const juce::String word (page == 2 ? "Well" : "Rare");
        art.layer (("eye" + word + "0").toStdString(), { 100, 100, 60, 60 },
                   TestFace::solid (60, 60, juce::Colours::white))
            .layer (("pupil" + word + "0").toStdString(), { 120, 120, 20, 20 },
                    TestFace::solid (20, 20, juce::Colours::blue));
        TestFace::Open open (art, page, 50.0f);
        open.editor->face.hitDecay = hitDecay;
        const auto painted = face::test::paintEditor (*open.editor);
        // White has full red and blue has none, so a pixel adds 0 for eye, 1 for pupil and a
        // fraction on a blended edge. Counting whole pixels would lose those fractions.
        float coverage = 0.0f;
        for (int y = 100; y < 160; ++y)
            for (int x = 100; x < 160; ++x)
                coverage += 1.0f - (float) painted.getPixelAt (x, y).getRed() / 255.0f;
        return coverage;
    };

    // The full pupil is 20 x 20 = 400. A full hit leaves 20 x 0.85 = 17 a side on Well, area 289,
    // and 20 x 0.7 = 14 on Rare, area 196.
    EXPECT_NEAR (pupilPixels (0, 0.0f), 400.0f, 2.0f);
    EXPECT_NEAR (pupilPixels (2, 1.0f), 17.0f * 17.0f, 2.0f);
    EXPECT_NEAR (pupilPixels (0, 1.0f), 14.0f * 14.0f, 2.0f);
}

TEST (FacePainterArt, TheWarmMouthShowsOnRareOnly)
{
    TestFace art;
    // The mouth's place is one entry per page; the numbered frames below are added without
    // rectangles of their own.
    art.entry ("mouthRare", { 100, 300, 100, 50 }).entry ("mouthMedium", { 100, 300, 100, 50 });
    art.layer ("mouthRare0", {}, TestFace::solid (100, 50, juce::Colours::white))
        .layer ("mouthMedium0", {}, TestFace::solid (100, 50, juce::Colours::white))
        .layer ("mouthWarm0", {}, TestFace::solid (100, 50, juce::Colours::red));
    for (const int page : { 0, 1 })
    {
        TestFace::Open open (art, page, 50.0f);
        ASSERT_EQ (open.editor->face.mouthFrameCount, 1);
        open.editor->face.warm = 1.0f;
        // Red at 0.85 over white leaves a green of 255 x 0.15, about 38, under the limit of 60.
        const auto mouth = open.pixel (150, 325);
        if (page == 0)
            EXPECT_LT (mouth.getGreen(), 60) << "Rare: the warm mouth at 0.85 over the mouth";
        else
            EXPECT_EQ (mouth, juce::Colour (juce::Colours::white)) << "Medium: no warm mouth";
    }
}

TEST (FacePainterArt, SmokeAtRestIsTheStillWispAndFullSmokeOnlyThePuffs)
{
    TestFace art;
    const auto grey = juce::Colour (200, 200, 200);
    art.layer ("smokeMedium0", { 200, 200, 40, 40 }, TestFace::solid (40, 40, grey))
        .layer ("smokeRare0", { 200, 200, 40, 40 }, TestFace::solid (40, 40, grey));
    {
        TestFace::Open open (art, 1, 50.0f);
        EXPECT_EQ (open.pixel (220, 238), grey) << "at rest the wisp shows whole";
        EXPECT_TRUE (isPage (open.pixel (220, 190))) << "and no puff above it";

        // Puffs at a half, five sixths and a sixth of their rise: none reaches the wisp's bottom.
        open.editor->face.smoke = 1.0f;
        // The puffs are a third of a cycle apart and wrap at 1: 0.5, then 0.5 + 1/3 = 5/6, then
        // 0.5 + 2/3 = 7/6, which wraps to 1/6.
        open.editor->face.smokePhase = 0.5f;
        EXPECT_TRUE (isPage (open.pixel (220, 238))) << "at full smoke the still wisp is gone";
        EXPECT_FALSE (isPage (open.pixel (220, 190))) << "a puff has risen above it";
    }
    // The art does hold a smokeRare0 at this spot, so a clear page shows that the painter leaves
    // smoke out on Rare, not that a picture was lacking.
    TestFace::Open rare (art, 0, 50.0f);
    EXPECT_TRUE (isPage (rare.pixel (220, 220))) << "no smoke on Rare";
}

TEST (FacePainterArt, ParticlesFollowTheirLives)
{
    TestFace art;
    art.layer ("spark0", { 0, 0, 10, 10 }, TestFace::solid (10, 10, juce::Colours::white));
    TestFace::Open open (art, 2, 50.0f);
    auto& face = open.editor->face;

    // A spark is opaque for the first half of its life and gone at its end.
    face::test::spawn (face.sparks[0], 280.0f, 280.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ (open.pixel (280, 280), juce::Colour (juce::Colours::white));
    // Half-strength white over the page would be about 148, which is why 200 is a fair upper limit
    // for a fading spark.
    face.sparks[0].age = 0.75f;
    const auto fading = open.pixel (280, 280);
    EXPECT_FALSE (isPage (fading));
    EXPECT_LT (fading.getRed(), 200);
    face.sparks[0].age = 1.0f;
    EXPECT_TRUE (isPage (open.pixel (280, 280)));
    // Freed so that it can't colour the pixel the flash checks read next.
    face.sparks[0].alive = false;

    // A flash is a disc up to 0.6 of its life, then a ring of radius R that leaves its centre.
    face::test::spawn (face.flashes[0], 280.0f, 280.0f, 0.59f, 1.0f, 1.0f);
    EXPECT_FALSE (isPage (open.pixel (280, 280)));
    // With a life of 1 the age is also the fraction of life, so 0.59 and 0.6 sit on either side of
    // the change from disc to ring.
    face.flashes[0].age = 0.6f;
    EXPECT_TRUE (isPage (open.pixel (280, 280)));
    EXPECT_FALSE (isPage (open.pixel (283, 280))) << "the ring at radius 3";
    face.flashes[0].alive = false;

    // Embers and spatter wait while their age is 0 or below.
    for (auto* pool : { &face.embers[0], &face.spatter[0] })
    {
        // Age 0 exactly is the edge case: the particle is alive but still must not be painted.
        face::test::spawn (*pool, 280.0f, 280.0f, 0.0f, 1.0f, 2.0f);
        EXPECT_TRUE (isPage (open.pixel (280, 280)));
        pool->age = 0.3f;
        EXPECT_FALSE (isPage (open.pixel (280, 280)));
        pool->alive = false;
    }
}
