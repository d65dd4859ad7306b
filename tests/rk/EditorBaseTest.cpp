/*
 * Exercises the editor base class through a probe editor: how a fixed design is scaled and centred
 * in the window, which areas and layers follow from the art, and how the first size is chosen. Art
 * sets with flat, distinct colours are generated per test, so one pixel read from a painted editor
 * tells which layer is on top. Expected rectangles are written out as numbers rather than
 * recomputed. The last tests cover the AAX parameter lookup and the lifetime of the decoded
 * pictures, which editors on the same art share through one cache.
 */
#include "rk/EditorBase.h"

#include "rk/Colours.h"
#include "rk/ControlProperties.h"
#include "rk/Knob.h"

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using rk::test::ProbeEditor;

const juce::Colour panelColour{ 0xff336699 };
const juce::Colour letteringColour{ 0xff00ff00 };
// The mark and the ground of the tile share no colour channel, so even a darkened mark is
// recognisable by its blue of 0.
const juce::Colour tileMark{ 0xffff0000 };
const juce::Colour tileGround{ 0xff0000ff };

/** Which pictures a test resource set holds, and its art.json (none when empty). */
struct ArtSpec
{
    // The tests fill these by position, so the order of the flags matters: panel, lettering,
    // backdrop, logo, then the JSON.
    bool panel = false, lettering = false, backdrop = false, logo = false;
    std::string artJson;
};

// Builds the set under the resource names the editor looks up, with a _png or _json ending. The
// caller owns the result and declares it before its editors, so the set is destroyed after them.
std::unique_ptr<rk::test::ArtTestSet> makeArt (const ArtSpec& spec)
{
    auto set = std::make_unique<rk::test::ArtTestSet>();

    if (spec.panel)
        set->add ("panel_png", rk::test::makePng (560, 560, panelColour));

    if (spec.lettering)
    {
        // Transparent but for a square in the middle.
        juce::Image lettering (juce::Image::ARGB, 560, 560, true);
        // The square covers 260 to 299, which includes the design's centre at 280 but leaves the
        // corners to the panel below.
        lettering.clear ({ 260, 260, 40, 40 }, letteringColour);
        set->add ("lettering_png", rk::test::makePng (lettering));
    }

    if (spec.backdrop)
    {
        // A 4 x 4 tile marked at its top-left pixel, so the tiling grid can be read back.
        juce::Image tile (juce::Image::ARGB, 4, 4, true);
        tile.clear (tile.getBounds(), tileGround);
        tile.setPixelAt (0, 0, tileMark);
        set->add ("backdrop_png", rk::test::makePng (tile));
    }

    if (spec.logo)
        set->add ("logo_png", rk::test::makePng (48, 48, juce::Colour (0xffcc2222)));

    if (!spec.artJson.empty())
        set->add ("art_json", spec.artJson);

    return set;
}

// GoogleTest builds a new fixture for each test, so no parameter value carries over. The wrapper
// type is undefined here; tests that depend on the plug-in format create their own processor.
class EditorBaseTest : public ::testing::Test
{
protected:
    std::unique_ptr<rk::test::TwoParameterProcessor> processor =
        rk::test::TwoParameterProcessor::createAs (juce::AudioProcessor::wrapperType_Undefined);
};

//==============================================================================
struct LetterBoxCase
{
    int designWidth, designHeight, width, height;
    juce::Rectangle<int> expected;
};

TEST_F (EditorBaseTest, LetterBoxesTheDesignCentredWithMarginsThatDifferByAtMostOnePixel)
{
    // The smaller of the two ratios sets the scale. For 757 by 600 that is 600 / 560, which leaves
    // 157 pixels of width: 78 go left and 79 right. A 400 by 300 design in 1000 by 1000 scales by
    // 2.5 to 1000 by 750, with 125 above and below.
    const LetterBoxCase cases[] = {
        { 560, 560, 756, 756, { 0, 0, 756, 756 } },     // exact aspect: filled completely
        { 560, 560, 1512, 756, { 378, 0, 756, 756 } },  // twice as wide
        { 560, 560, 757, 600, { 78, 0, 600, 600 } },    // wide, odd margin total
        { 560, 560, 600, 901, { 0, 150, 600, 600 } },   // tall, odd margin total
        { 400, 300, 1000, 1000, { 0, 125, 1000, 750 } } // tall window, landscape design
    };

    for (const auto& c : cases)
    {
        ProbeEditor editor (*processor, c.designWidth, c.designHeight);
        editor.setSize (c.width, c.height);
        const auto area = editor.designArea();

        EXPECT_EQ (area, c.expected) << c.width << "x" << c.height;
        EXPECT_LE (std::abs ((c.width - area.getRight()) - area.getX()), 1);
        EXPECT_LE (std::abs ((c.height - area.getBottom()) - area.getY()), 1);
        // The scale is read back from the whole-pixel area, so drawing at that scale fills the
        // area's width exactly.
        EXPECT_FLOAT_EQ (editor.editorScale(), (float) area.getWidth() / (float) c.designWidth);
    }
}

TEST_F (EditorBaseTest, ADesignSizeThatIsNotPositiveUsesTheWholeEditorAtScaleOne)
{
    // One side of zero is enough to make the aspect ratio meaningless, so the design is ignored
    // altogether instead of dividing by it.
    ProbeEditor editor (*processor, 0, 560);
    editor.setSize (300, 200);

    EXPECT_EQ (editor.designArea(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_FLOAT_EQ (editor.editorScale(), 1.0f);
}

TEST_F (EditorBaseTest, LayoutRectanglesRoundHalvesToEven)
{
    const auto art = makeArt ({ false, false, false, false, R"({ "layout": { "knob": [10, 21, 30, 41] } })" });
    ProbeEditor editor (*processor, art->source());
    editor.setSize (560, 280); // scale 0.5, design area from x = 140

    ASSERT_FLOAT_EQ (editor.editorScale(), 0.5f);
    // 0.5, 1.5, 2.5 and 3.5 round to 0, 2, 2 and 4.
    EXPECT_EQ (editor.layoutRect ("missing", { 1.0f, 3.0f, 5.0f, 7.0f }), juce::Rectangle<int> (140, 2, 2, 4));
    // The manifest's entry wins over the fallback: 5, 10.5, 15 and 20.5.
    EXPECT_EQ (editor.layoutRect ("knob", { 1.0f, 3.0f, 5.0f, 7.0f }), juce::Rectangle<int> (145, 10, 15, 20));
}

struct AreaCase
{
    const char* what;
    ArtSpec spec;
    juce::Rectangle<int> content, logo;
};

TEST_F (EditorBaseTest, ContentAndLogoAreasFollowThePanelArtAndTheManifest)
{
    const char* withContent = R"({ "layout": { "content": [0, 0, 560, 560] } })";
    const char* withLogo = R"({ "layout": { "logo": [500, 10, 40, 41] } })";
    // Both keep a margin of 12. Under the plain header the content starts at 30 + 12 = 42 and is
    // 560 - 42 - 12 = 506 high; with a panel and no manifest entry it starts at 30 and is 518
    // high.
    const juce::Rectangle<int> underHeader{ 12, 42, 536, 506 }, panelFallback{ 12, 30, 536, 518 };
    // A 24-pixel square against the right margin, 560 - 12 - 24 = 524, and centred in the 30-pixel
    // header, (30 - 24) / 2 = 3.
    const juce::Rectangle<int> logoCorner{ 524, 3, 24, 24 };

    // The two manifest entries differ: a content rectangle is followed with or without a panel,
    // while a logo rectangle counts only when panel art is present.
    const AreaCase cases[] = {
        { "no art", {}, underHeader, logoCorner },
        { "panel", { true, false, false, false, "" }, panelFallback, logoCorner },
        { "panel and content", { true, false, false, false, withContent }, { 0, 0, 560, 560 }, logoCorner },
        { "content without panel", { false, false, false, false, withContent }, { 0, 0, 560, 560 }, logoCorner },
        { "panel and logo", { true, false, false, false, withLogo }, panelFallback, { 500, 10, 40, 41 } },
        { "logo without panel", { false, false, false, false, withLogo }, underHeader, logoCorner },
    };

    for (const auto& c : cases)
    {
        const auto art = makeArt (c.spec);
        ProbeEditor editor (*processor, art->source());
        editor.setSize (560, 560);

        EXPECT_EQ (editor.contentArea(), c.content) << c.what;
        EXPECT_EQ (editor.logoArea(), c.logo) << c.what;
        // Checks the area the probe noted as well, so the layout and contentArea() cannot drift
        // apart.
        EXPECT_EQ (editor.lastContent, c.content) << c.what;
    }
}

TEST_F (EditorBaseTest, FallbackAreasScaleWithTheEditor)
{
    ProbeEditor editor (*processor, 560, 560);
    // The content area is put together from rounded parts: x is 50 + 16, y is 40 + 16, the width
    // 756 - 32 = 724 and the height 756 - 56 - 16 = 684. Scaling the finished height instead, 506
    // x 1.35 = 683.1, would be one pixel short.
    editor.setSize (856, 756); // design area (50, 0, 756, 756), scale 1.35

    // Header strip 40.5 -> 40, margin 16.2 -> 16; logo at 707.4 -> 707, 4.05 -> 4, side 32.4 -> 32.
    EXPECT_EQ (editor.contentArea(), juce::Rectangle<int> (66, 56, 724, 684));
    // The design area's left edge of 50 is added after rounding: 50 + 707 = 757.
    EXPECT_EQ (editor.logoArea(), juce::Rectangle<int> (757, 4, 32, 32));
}

//==============================================================================
struct BackdropCase
{
    int width, height;
    bool vignette;
};

TEST_F (EditorBaseTest, BackdropTilesTheMarginsAndDarkensThemOnlyBeyondTwoPercentMoreDiagonal)
{
    const auto art = makeArt ({ true, true, true, false, "" });

    // The ratio is the window's diagonal over that of the design area, 792 pixels in these cases.
    // The second and third sit on either side of the 2 percent limit.
    const BackdropCase cases[] = {
        { 560, 570, false }, // diagonal ratio 1.009
        { 578, 560, false }, // 1.016
        { 600, 560, true },  // 1.036
        { 1120, 560, true }, // twice as wide
    };

    for (const auto& c : cases)
    {
        ProbeEditor editor (*processor, art->source());
        editor.setSize (c.width, c.height);
        const auto image = rk::test::paintedBy (editor);
        const auto corner = image.getPixelAt (0, 0);
        const auto centre = editor.designArea().getCentre();

        if (c.vignette)
        {
            // Transparent out to the design area's half diagonal, then rising linearly to black at
            // alpha 77 at the window's half diagonal; read at the corner pixel's centre.
            const double inner = 0.5 * std::hypot (editor.designArea().getWidth(), editor.designArea().getHeight());
            const double outer = 0.5 * std::hypot (c.width, c.height);
            const double atCorner = std::hypot (0.5 * c.width - 0.5, 0.5 * c.height - 0.5);
            // For 600 by 560 the inner radius is 396.0, the outer 410.4 and the corner pixel's
            // centre 409.7 away, so alpha is about 73. Black at that alpha over a red of 255
            // leaves 255 - 73 = 182.
            const double alpha = 77.0 * (atCorner - inner) / (outer - inner);
            EXPECT_NEAR (corner.getRed(), 255.0 - alpha, 3.0) << c.width << "x" << c.height;
            // Blue would be above zero if the corner showed the tile's ground, so this confirms
            // that the darkened pixel is the mark.
            EXPECT_EQ (corner.getBlue(), 0);
        }
        else
        {
            // An exact match: even a faint vignette would fail.
            EXPECT_EQ (corner, tileMark) << c.width << "x" << c.height;
        }

        // The design area stays clear: panel, then lettering over it.
        EXPECT_EQ (image.getPixelAt (editor.designArea().getX() + 2, editor.designArea().getY() + 2), panelColour);
        // Green at the centre needs the lettering drawn after the panel, as the panel is opaque
        // there.
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), letteringColour);
    }

    // The tile is anchored at the editor's origin.
    ProbeEditor editor (*processor, art->source());
    // The design area starts at y = 5, so the margins are rows 0 to 4 and 565 to 569, and the
    // points below lie in them. Marks are expected where both coordinates are multiples of 4; a
    // grid anchored at the design area would be shifted by 5 rows.
    editor.setSize (560, 570);
    const auto image = rk::test::paintedBy (editor);

    for (const auto& p : { juce::Point<int> (4, 4), { 8, 0 }, { 0, 568 }, { 556, 568 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), tileMark) << p.toString();

    // One pixel to the right of a mark the ground has to show, which rules out a stretched or
    // enlarged tile.
    for (const auto& p : { juce::Point<int> (5, 4), { 1, 568 }, { 557, 568 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), tileGround) << p.toString();
}

// The backdrop is in the set but there are no margins, so both extreme corners must already belong
// to the panel.
TEST_F (EditorBaseTest, AnExactWindowIsCoveredByThePanelWithoutVignette)
{
    const auto art = makeArt ({ true, false, true, false, "" });
    ProbeEditor editor (*processor, art->source());
    editor.setSize (560, 560);
    const auto image = rk::test::paintedBy (editor);

    for (const auto& p : { juce::Point<int> (0, 0), { 559, 559 }, { 280, 280 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), panelColour);
}

//==============================================================================
/** The right-most column in the rows above y that is not plain ink; -1 if there is none. */
int rightmostInk (const juce::Image& image, int rowsAbove)
{
    // Scans columns from the right and stops at the first hit. Any pixel that is not exactly ink
    // counts, including the soft edges of text. Callers pass 30 to leave out the rule drawn in row
    // 30.
    for (int x = image.getWidth(); --x >= 0;)
        for (int y = 0; y < rowsAbove; ++y)
            if (image.getPixelAt (x, y) != rk::colours::ink)
                return x;

    return -1;
}

// The mirror of the search above. Its -1 fails the lower bound of 12 in the callers, so a header
// without text cannot pass.
int leftmostInk (const juce::Image& image, int rowsAbove)
{
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < rowsAbove; ++y)
            if (image.getPixelAt (x, y) != rk::colours::ink)
                return x;

    return -1;
}

TEST_F (EditorBaseTest, PlainHeaderKeepsTheVersionClearOfAVisibleBadge)
{
    const auto logoOnly = makeArt ({ false, false, false, true, "" });

    {
        ProbeEditor editor (*processor, 560, 560);
        editor.setSize (560, 560);
        // A visible badge would shorten the header box and make the numbers below wrong, so the
        // test stops here if there is one.
        ASSERT_FALSE (editor.logoBadge.isVisible());
        const auto image = rk::test::paintedBy (editor);

        // Name from the left margin, version up to the right margin, the rule under the 30-pixel box.
        EXPECT_GE (leftmostInk (image, 30), 12);
        // Text begins at the margin of 12, and the slack up to 20 allows for the blank space that
        // a font puts beside its first letter.
        EXPECT_LT (leftmostInk (image, 30), 20);
        EXPECT_GT (rightmostInk (image, 30), 530);
        EXPECT_LT (rightmostInk (image, 30), 548);
        // The rule covers x = 12 to 547, the width of 560 less a margin of 12 on both sides; 11
        // and 548 check that it stops there.
        EXPECT_EQ (image.getPixelAt (12, 30), rk::colours::rule);
        EXPECT_EQ (image.getPixelAt (547, 30), rk::colours::rule);
        EXPECT_EQ (image.getPixelAt (548, 30), rk::colours::ink);
        EXPECT_EQ (image.getPixelAt (11, 30), rk::colours::ink);
    }

    {
        ProbeEditor editor (*processor, logoOnly->source());
        editor.setSize (560, 560);
        ASSERT_TRUE (editor.logoBadge.isVisible());
        // The box has to end at 524 - 6 = 518, so the numbers below depend on this position.
        ASSERT_EQ (editor.logoBadge.getBounds(), juce::Rectangle<int> (524, 3, 24, 24));
        const auto image = rk::test::paintedBy (editor);

        // The box now ends 6 pixels before the badge.
        EXPECT_GE (leftmostInk (image, 30), 12);
        EXPECT_LT (leftmostInk (image, 30), 20);
        EXPECT_GT (rightmostInk (image, 30), 500);
        // The badge starts at 524, so this bound also relies on the painted image not including
        // it; otherwise its pixels would be the right-most.
        EXPECT_LT (rightmostInk (image, 30), 518);
        EXPECT_EQ (image.getPixelAt (517, 30), rk::colours::rule);
        EXPECT_EQ (image.getPixelAt (518, 30), rk::colours::ink);
    }
}

//==============================================================================
struct DisplayCase
{
    // One rectangle per display to consider; the list may be empty.
    std::vector<juce::Rectangle<int>> usableAreas;
    float scale;
    int firstSide; // of a 560 x 560 design
};

TEST (EditorBaseScale, FirstSizeScaleFromTheUsableDisplayAreas)
{
    // The results fit a first side of 70 percent of the usable height or 90 percent of the width,
    // held to scales from 1 to 1.5. A height of 1080 gives 756 / 560 = 1.35; 720 would give 0.9
    // and is raised to 1; 2160 would give 2.7 and is lowered to 1.5. In the width-limited case 700
    // comes from one display and 1200 from the other: 630 / 560 = 1.125.
    const DisplayCase cases[] = {
        { { { 0, 0, 1920, 1080 } }, 1.35f, 756 },
        { { { 0, 0, 1280, 720 } }, 1.0f, 560 },
        { { { 0, 0, 3840, 2160 } }, 1.5f, 840 },
        // Primary and pointer display differ: the smaller width and the smaller height count.
        { { { 0, 0, 3840, 2160 }, { 3840, 0, 1920, 1080 } }, 1.35f, 756 },
        { { { 0, 0, 1920, 1080 }, { 1920, 0, 1280, 720 } }, 1.0f, 560 },
        { { { 0, 0, 1920, 1200 }, { 1920, 0, 700, 2000 } }, 1.125f, 630 }, // width-limited
        // Areas without width or height do not count; none at all gives 1.5.
        { { { 0, 0, 0, 1080 }, { 0, 0, 1920, 1080 } }, 1.35f, 756 },
        { { { 0, 0, 1920, 0 } }, 1.5f, 840 },
        { {}, 1.5f, 840 },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::Rectangle<int>> areas;

        for (const auto& area : c.usableAreas)
            areas.add (area);

        // The areas are passed in and no editor is built, so these cases run on a machine without
        // a display.
        const float scale = rk::EditorBase::scaleForUsableAreas (560, 560, areas);
        EXPECT_FLOAT_EQ (scale, c.scale);
        EXPECT_EQ (juce::roundToInt (560.0f * scale), c.firstSide);
    }

    // With a design side of zero or less there is nothing to scale, so the answer is 1 whatever
    // the displays offer.
    EXPECT_FLOAT_EQ (rk::EditorBase::scaleForUsableAreas (0, 560, { juce::Rectangle<int> (0, 0, 1920, 1080) }), 1.0f);
    EXPECT_FLOAT_EQ (rk::EditorBase::defaultScaleFor (560, -1), 1.0f);
}

TEST_F (EditorBaseTest, FirstSizeOnTheRealDisplayAndResizeLimits)
{
    if (!rk::test::hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run with a 1920x1080 screen)";

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    ASSERT_NE (displays.getPrimaryDisplay(), nullptr);
    // The expected 756 follows from a height of 1080, so another screen stops the test here
    // instead of failing further down.
    ASSERT_EQ (displays.getPrimaryDisplay()->userArea, juce::Rectangle<int> (0, 0, 1920, 1080))
        << "the first size below is that of a 1920x1080 screen";

    ProbeEditor editor (*processor, 560, 560);
    editor.applyDefaultSize();

    EXPECT_EQ (editor.getWidth(), 756);
    EXPECT_EQ (editor.getHeight(), 756);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_GE (editor.layouts, 1);
    EXPECT_EQ (editor.lastContent, editor.contentArea());

    // The design size is the smallest window allowed, so the user cannot shrink the editor below
    // scale 1.
    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 560);
    EXPECT_EQ (limits->getMinimumHeight(), 560);
    EXPECT_EQ (limits->getMaximumWidth(), 6000);
    EXPECT_EQ (limits->getMaximumHeight(), 6000);

    for (const auto& asked : { juce::Rectangle<int> (0, 0, 100, 100), { 0, 0, 9000, 9000 } })
    {
        auto bounds = asked;
        // checkBounds changes the rectangle in place, hence the copy. The flags describe a drag of
        // the bottom right corner, and the 20000-pixel limits are wide enough that just the size
        // limits act: 100 becomes 560 and 9000 becomes 6000.
        limits->checkBounds (bounds, editor.getBounds(), { 0, 0, 20000, 20000 }, false, false, true, true);
        EXPECT_EQ (bounds.getWidth(), juce::jlimit (560, 6000, asked.getWidth()));
        EXPECT_EQ (bounds.getHeight(), juce::jlimit (560, 6000, asked.getHeight()));
    }
}

//==============================================================================
TEST_F (EditorBaseTest, ConstructionInstallsTheLookAndFeelAndAHiddenBadge)
{
    const auto art = makeArt ({ true, false, false, true, "" });
    ProbeEditor editor (*processor, art->source());

    EXPECT_EQ (&editor.getLookAndFeel(), &editor.lookAndFeel);
    EXPECT_EQ (editor.lookAndFeel.art, &editor.art);
    EXPECT_EQ (editor.logoBadge.art, &editor.art);
    EXPECT_EQ (editor.logoBadge.getName(), "Tamsel");
    EXPECT_EQ (editor.logoBadge.getTitle(), "Tamsel");
    EXPECT_EQ (editor.logoBadge.getParentComponent(), &editor);
    EXPECT_FALSE (editor.logoBadge.isVisible());
    EXPECT_TRUE (editor.isOpaque());
    EXPECT_EQ (editor.aboutPanel, nullptr);
    // Construction neither sets a size nor runs a layout. The badge stays hidden until the first
    // setSize, although its picture is already in the set.
    EXPECT_EQ (editor.getWidth(), 0);
    EXPECT_EQ (editor.layouts, 0);
    EXPECT_FALSE (editor.isTimerRunning());

    editor.setSize (1120, 1120);
    EXPECT_TRUE (editor.logoBadge.isVisible());
    // The art follows the editor's scale, here 1120 / 560.
    EXPECT_FLOAT_EQ (editor.art.scale, 2.0f);

    // The timer only stops itself.
    editor.startTimer (1000);
    // Calling the callback directly avoids waiting for the message loop.
    editor.timerCallback();
    EXPECT_FALSE (editor.isTimerRunning());
}

//==============================================================================
TEST_F (EditorBaseTest, ControlMappingIsMinusOneOutsideAax)
{
    for (auto type : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                       juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto host = rk::test::TwoParameterProcessor::createAs (type);
        ProbeEditor editor (*host, 560, 560);
        juce::Component control;
        // The property is set on purpose: -1 must come from the wrapper type, not from a missing
        // index.
        control.getProperties().set (rk::controlParameterIndexId(), 1);
        editor.addAndMakeVisible (control);

        EXPECT_EQ (editor.getControlParameterIndex (control), -1) << (int) type;
    }
}

TEST_F (EditorBaseTest, ControlMappingInsideAaxWalksUpToTheControl)
{
    auto host = rk::test::TwoParameterProcessor::createAs (juce::AudioProcessor::wrapperType_AAX);
    // Without the AAX type the lookup gives -1 everywhere, so the checks below would fail for the
    // wrong reason.
    ASSERT_EQ (host->wrapperType, juce::AudioProcessor::wrapperType_AAX);

    ProbeEditor editor (*host, 560, 560);
    juce::Component control, plain;
    juce::Label caption;
    control.getProperties().set (rk::controlParameterIndexId(), 1);
    // The caption has no property of its own, so its index of 1 can only come from its parent.
    control.addAndMakeVisible (caption);
    editor.addAndMakeVisible (control);
    editor.addAndMakeVisible (plain);

    EXPECT_EQ (editor.getControlParameterIndex (caption), 1);
    EXPECT_EQ (editor.getControlParameterIndex (control), 1);
    EXPECT_EQ (editor.getControlParameterIndex (plain), -1);

    // A press on a knob's caption or slider maps to the knob's parameter.
    rk::Knob drive (host->parameters, "drive", "Drive"), blend (host->parameters, "blend", "Blend");
    editor.addAndMakeVisible (drive);
    editor.addAndMakeVisible (blend);
    // The indices follow the processor's parameter order, drive 0 and blend 1. The caption and the
    // slider are both parts of the knob and have to lead to the same parameter.
    EXPECT_EQ (editor.getControlParameterIndex (drive.label), 0);
    EXPECT_EQ (editor.getControlParameterIndex (blend.label), 1);
    EXPECT_EQ (editor.getControlParameterIndex (blend.slider), 1);

    // The walk stops below the editor: a property on the editor itself does not count.
    editor.getProperties().set (rk::controlParameterIndexId(), 0);
    EXPECT_EQ (editor.getControlParameterIndex (plain), -1);
    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);
}

//==============================================================================
/** Notes when a decoded picture's pixel data is destroyed. */
struct PixelDataWatch : juce::ImagePixelData::Listener
{
    void imageDataChanged (juce::ImagePixelData*) override {}
    // Sets a flag and leaves the pixel data alone, since it is already being destroyed.
    void imageDataBeingDeleted (juce::ImagePixelData*) override { deleted = true; }
    bool deleted = false;
};

TEST_F (EditorBaseTest, TheLastEditorFreesTheCacheAndEveryDecodedPicture)
{
    const auto art = makeArt ({ true, false, true, true, "" });
    // Declared outside the block that owns the editors, so the watches still exist when the pixel
    // data calls them on its way out.
    PixelDataWatch panelWatch, backdropWatch;
    // A weak pointer lets the test see the cache disappear without keeping it alive itself.
    std::weak_ptr<rk::ArtStoreCache> cache;

    {
        auto first = std::make_unique<ProbeEditor> (*processor, art->source());
        ProbeEditor second (*processor, art->source());
        // Two editors on the same source share one cache and one store, so a picture decoded for
        // one is there for the other.
        EXPECT_EQ (first->artCache, second.artCache);
        EXPECT_EQ (first->art.store, second.art.store);

        first->setSize (560, 560);
        EXPECT_FALSE (first->art.panel->entries[0].image.isValid()); // nothing decoded before drawing
        rk::test::paintedBy (*first);
        ASSERT_TRUE (first->art.panel->entries[0].image.isValid());
        // Taken by reference: a juce::Image copy would share the pixel data and keep it alive, and
        // the deletion below would never be seen. The backdrop is decoded by this paint even
        // though the panel covers the whole window.
        const auto& backdrop = first->art.findImage ("backdrop")->entries[0].image;
        ASSERT_TRUE (backdrop.isValid());
        first->art.panel->entries[0].image.getPixelData()->listeners.add (&panelWatch);
        backdrop.getPixelData()->listeners.add (&backdropWatch);
        cache = first->artCache;

        // The second editor still holds the cache, so closing the first must free nothing.
        first.reset();
        EXPECT_FALSE (cache.expired());
        EXPECT_FALSE (panelWatch.deleted || backdropWatch.deleted);
    }

    // The block's end destroyed the second editor, the last owner, and the cache and both pictures
    // have to go with it.
    EXPECT_TRUE (cache.expired());
    EXPECT_TRUE (panelWatch.deleted);
    EXPECT_TRUE (backdropWatch.deleted);

    // A new editor builds a new cache and decodes again at its first paint.
    ProbeEditor next (*processor, art->source());
    next.setSize (560, 560);
    EXPECT_FALSE (next.art.panel->entries[0].image.isValid());
    rk::test::paintedBy (next);
    EXPECT_TRUE (next.art.panel->entries[0].image.isValid());
}

TEST_F (EditorBaseTest, PurgeFreesTheDecodedPicturesAndCallsTheHook)
{
    const auto art = makeArt ({ true, false, true, false, "" });
    ProbeEditor editor (*processor, art->source());
    // 40 pixels wider than the design, so there are margins for the backdrop to fill.
    editor.setSize (600, 560);
    rk::test::paintedBy (editor);
    ASSERT_TRUE (editor.art.panel->entries[0].image.isValid());

    editor.purgeArtImages();

    EXPECT_EQ (editor.purges, 1);
    // The entries themselves survive the purge and lose just their decoded images, which is what
    // allows the next paint to decode them again.
    EXPECT_FALSE (editor.art.panel->entries[0].image.isValid());
    EXPECT_FALSE (editor.art.findImage ("backdrop")->entries[0].image.isValid());
    // (300, 280) is the centre of the design area, which starts at x = 20. This set has no
    // lettering, so the panel shows there.
    EXPECT_EQ (rk::test::paintedBy (editor).getPixelAt (300, 280), panelColour); // decoded again
}
} // namespace
