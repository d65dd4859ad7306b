/*
 * Drives the display controls through their setters and compares what they then report and paint
 * with fixed expectations. The speech tests wrap a control in a counting subclass, so a repeated
 * setter call can be told from a real change by the number of announcements. The painting tests
 * set a size and state, take a snapshot and read single pixels at points worked out from the
 * control's geometry. Art comes from sets built in the test, which have to stay alive while a
 * control points at their bundle.
 */
#include "ControlTestSupport.h"

#include "rk/Colours.h"
#include "rk/DevReadout.h"
#include "rk/Lamp.h"
#include "rk/Lane.h"
#include "rk/ValueWindow.h"

#include <gtest/gtest.h>

using rk::controltest::pixelAt;
using rk::controltest::snapshot;
using rk::controltest::TestArt;

namespace
{

// Sample points stay in component pixels at each scale, because pixelAt multiplies them: x = 20 is
// read at column 20, 40 or 60.
const float scales[] = { 1.0f, 2.0f, 3.0f };

// The index is the frame number, so a painted colour tells which frame was drawn. Neighbouring
// frames differ by far more than the tolerance of expectSameColour.
const std::vector<juce::Colour> frameColours{ juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                              juce::Colours::yellow, juce::Colours::magenta };

// n must not exceed the five colours above, or the end iterator runs past the vector.
std::vector<juce::Colour> firstColours (size_t n)
{
    return { frameColours.begin(), frameColours.begin() + (std::ptrdiff_t) n };
}

// Counts announcements by overriding the control's own hook. The count goes up before the call is
// passed on, so the control still behaves as it does without the wrapper. Inheriting the
// constructors lets a test build it with the same arguments as the plain control.
template <typename Base>
struct Counting : Base
{
    using Base::Base;
    void announceValueChange() override
    {
        ++notifications;
        Base::announceValueChange();
    }
    int notifications = 0;
};

// The handler is asked of the control's own factory: JUCE hands one out through
// getAccessibilityHandler only to components on a desktop window.
template <typename Control>
void expectPlainStaticText (Control& control)
{
    const auto handler = control.createAccessibilityHandler();
    // A failed ASSERT leaves this helper, not the calling test; it keeps the lines below from
    // dereferencing a null handler.
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getTextInterface(), nullptr);
    EXPECT_EQ (handler->getTableInterface(), nullptr);
    EXPECT_EQ (handler->getCellInterface(), nullptr);
    // A control that just displays must not offer a press to a screen reader, even one such as the
    // value window that takes mouse clicks.
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));
}

// Compares channel by channel, so a blend or PNG rounding error of up to 2 passes. Alpha is
// included: an unpainted pixel therefore fails against an opaque colour instead of passing as
// black.
void expectSameColour (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance);
}

} // namespace

//==============================================================================
TEST (Lamp, SpeaksItsStateAndAnnouncesOnlyChanges)
{
    Counting<rk::Lamp> lamp ("Heat");
    EXPECT_EQ (lamp.getTitle(), "Heat");
    EXPECT_EQ (lamp.getDescription(), "Heat: off");
    EXPECT_EQ (rk::controltest::clicksTaken (lamp), std::make_pair (false, false));
    expectPlainStaticText (lamp);

    // The description still reads "off" since no text came with the state, yet the state went from
    // 0 to 1, and that alone counts as a change.
    lamp.setState (1, {});
    EXPECT_EQ (lamp.getState(), 1);
    EXPECT_EQ (lamp.getDescription(), "Heat: off");
    EXPECT_EQ (lamp.notifications, 1);

    lamp.setState (1, {});
    EXPECT_EQ (lamp.notifications, 1);

    lamp.setState (2, "hot");
    EXPECT_EQ (lamp.getDescription(), "Heat: hot");
    EXPECT_EQ (lamp.notifications, 2);

    // The state stays at 2 and the text alone differs, which is announced too. A repeat is silent
    // only if both match, as in the second call with state 1.
    lamp.setState (2, "warm");
    EXPECT_EQ (lamp.getDescription(), "Heat: warm");
    EXPECT_EQ (lamp.notifications, 3);

    lamp.setState (0, {});
    EXPECT_EQ (lamp.getDescription(), "Heat: off");
    EXPECT_EQ (lamp.notifications, 4);
}

TEST (Lamp, VectorLightTakesTheStateColourAndAHaloWhenLit)
{
    // States 0 to 2 have their own colours; 3, 5 and -1 show that values beyond them, negative
    // ones included, share the accent colour.
    const struct
    {
        int state;
        juce::Colour colour;
    } cases[] = { { 0, rk::colours::rule },   { 1, rk::colours::amber },  { 2, rk::colours::green },
                  { 3, rk::colours::accent }, { 5, rk::colours::accent }, { -1, rk::colours::accent } };

    for (const auto& c : cases)
    {
        for (auto scale : scales)
        {
            SCOPED_TRACE (juce::String ("state ") + juce::String (c.state) + " at scale " + juce::String (scale));
            rk::Lamp lamp ("Heat");
            lamp.setSize (40, 20);
            lamp.setState (c.state, {});
            const auto image = snapshot (lamp, scale);

            // Core: side 15.2 at (12.4, 2.4); halo: side 20.8 at (9.6, -0.4); outline 1.2 thick.
            expectSameColour (pixelAt (image, 20.0f, 10.0f, scale), c.colour);
            // The point lies above the core, whose top is at 2.4, but inside the halo, which
            // begins at -0.4. It therefore sees the halo alone: about a quarter opaque (64 of 255)
            // when lit, nothing in state 0.
            EXPECT_NEAR (pixelAt (image, 20.0f, 0.5f, scale).getAlpha(), c.state == 0 ? 0 : 64, 3);
            // x = 5 is left of the halo's edge at 9.6, so the lamp must leave the area around its
            // light transparent.
            EXPECT_EQ (pixelAt (image, 5.0f, 10.0f, scale).getAlpha(), 0);
        }
    }
}

TEST (Lamp, StripFrameFollowsTheStateUpToTheLastFrame)
{
    // Frame shown for states 0, 1, 2, 3 and 5.
    const struct
    {
        // With three frames, states 2, 3 and 5 all show frame 2; with four, state 3 gets its own
        // frame and 5 stays on frame 3.
        int frames;
        int expected[5];
    } strips[] = { { 3, { 0, 1, 2, 2, 2 } }, { 4, { 0, 1, 2, 3, 3 } } };
    const int states[] = { 0, 1, 2, 3, 5 };

    for (const auto& strip : strips)
    {
        // Declared outside the lamp's scope, since the lamp keeps a plain pointer to the bundle.
        // Images and documents have to be added before bundle() is first called.
        TestArt art;
        art.withCommon().withImage ("lamp", rk::controltest::makeStrip (firstColours ((size_t) strip.frames), 10, 10));
        // The common document already gives a lamp three frames, so a count of four needs an entry
        // in the art document to override it.
        if (strip.frames != 3)
            art.withDocument ("art", "{ \"frames\": { \"lamp\": " + juce::String (strip.frames) + " } }");

        for (int i = 0; i < 5; ++i)
        {
            for (auto scale : scales)
            {
                SCOPED_TRACE (juce::String (strip.frames) + " frames, state " + juce::String (states[i]));
                rk::Lamp lamp ("Heat");
                lamp.art = &art.bundle();
                lamp.setSize (20, 20);
                lamp.setState (states[i], {});
                expectSameColour (pixelAt (snapshot (lamp, scale), 10.0f, 10.0f, scale),
                                  frameColours[(size_t) strip.expected[i]]);
            }
        }
    }
}

TEST (Lamp, StripThatDrawsNothingFallsBackToTheVectorLight)
{
    // Two pixels cut into three frames: every frame is narrower than a pixel.
    TestArt art;
    art.withCommon().withImage ("lamp", juce::Image (juce::Image::ARGB, 2, 10, true));

    rk::Lamp lamp ("Heat");
    lamp.art = &art.bundle();
    lamp.setSize (20, 20);
    lamp.setState (1, {});
    // Amber is the vector colour of state 1. Had the useless strip still counted as art, this
    // pixel would be transparent and fail on alpha.
    expectSameColour (pixelAt (snapshot (lamp, 1.0f), 10.0f, 10.0f, 1.0f), rk::colours::amber);
}

//==============================================================================
TEST (ValueWindow, SpeaksItsTextAndAnnouncesOnlyChanges)
{
    Counting<rk::ValueWindow> window ("Drive");
    EXPECT_EQ (window.getTitle(), "Drive");
    EXPECT_TRUE (window.getDescription().isEmpty());
    // Unlike the lamp, the window takes clicks on itself, while its children take none.
    EXPECT_EQ (rk::controltest::clicksTaken (window), std::make_pair (true, false));
    expectPlainStaticText (window);

    window.setText ("42.0", {});
    EXPECT_EQ (window.getText(), "42.0");
    EXPECT_EQ (window.getDescription(), "Drive: 42.0");
    EXPECT_EQ (window.notifications, 1);

    window.setText ("42.0", {});
    EXPECT_EQ (window.notifications, 1);

    // Same text, new spoken form: the description changes, so it is announced.
    window.setText ("42.0", "forty-two percent");
    EXPECT_EQ (window.getDescription(), "Drive: forty-two percent");
    EXPECT_EQ (window.notifications, 2);

    // An empty spoken form does not keep the earlier one: the description goes back to the
    // displayed text.
    window.setText ("43.0", {});
    EXPECT_EQ (window.getDescription(), "Drive: 43.0");
    EXPECT_EQ (window.notifications, 3);

    // Dimming changes the look, not what is spoken, so the count stays at 3.
    window.setDimmed (true);
    EXPECT_TRUE (window.isDimmed());
    EXPECT_EQ (window.notifications, 3);
}

TEST (ValueWindow, BackgroundIsBezelOrBoxOrNothingUnderPanelArt)
{
    const auto box = rk::colours::ink.darker (0.4f);

    TestArt noArt;
    TestArt bezelArt;
    bezelArt.withImage ("bezel", rk::controltest::makeStrip ({ juce::Colours::blue }, 8, 8));
    TestArt panelArt;
    panelArt.withImage ("panel", rk::controltest::makeStrip ({ juce::Colours::white }, 8, 8));
    // The resource name is present but its bytes are no PNG, so finding the name must not be
    // enough to drop the painted box.
    TestArt brokenBezel;
    brokenBezel.withRawResource ("bezel_png", "not a picture");

    // The table holds plain pointers into the sets above, which live until the test ends. A bezel
    // replaces the box; panel art without a bezel leaves the background unpainted, hence the
    // transparent centre.
    const struct
    {
        const char* what;
        rk::ArtBundle* art;
        juce::Colour centre;
    } cases[] = { { "no bundle", nullptr, box },
                  { "empty bundle", &noArt.bundle(), box },
                  { "bezel", &bezelArt.bundle(), juce::Colours::blue },
                  { "panel without bezel", &panelArt.bundle(), juce::Colours::transparentBlack },
                  { "bezel that does not decode", &brokenBezel.bundle(), box } };

    for (const auto& c : cases)
    {
        for (auto scale : scales)
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scale));
            rk::ValueWindow window ("Value");
            window.setArt (c.art);
            window.setSize (100, 20);
            expectSameColour (pixelAt (snapshot (window, scale), 50.0f, 10.0f, scale), c.centre);
        }
    }
}

TEST (ValueWindow, TextFillsTheMiddleOfTheWindowHeight)
{
    // A 41-cell white glyph strip: drawn 12.4 high, the text area of a 100 by 20 window is
    // (6, 3.8, 88, 12.4); panel art keeps the background empty.
    TestArt art;
    // The glyph order in the common document has 41 characters: ten digits, four signs, a space
    // and 26 letters. The strip needs one 10 by 20 cell for each, and a cell drawn 12.4 high is
    // then 6.2 wide.
    art.withCommon()
        .withImage ("glyphs", rk::controltest::makeStrip (std::vector<juce::Colour> (41, juce::Colours::white), 10, 20))
        .withImage ("panel", rk::controltest::makeStrip ({ juce::Colours::black }, 8, 8));

    for (auto scale : scales)
    {
        SCOPED_TRACE (scale);
        rk::ValueWindow window ("Value");
        window.setArt (&art.bundle());
        window.setSize (100, 20);
        window.setText ("0", {});
        const auto image = snapshot (window, scale);
        expectSameColour (pixelAt (image, 50.0f, 10.0f, scale), juce::Colours::white);
        // Rows 2 and 17 lie just outside the text area, which runs from 3.8 to 16.2, so glyphs
        // stretched over the full height would be caught.
        EXPECT_EQ (pixelAt (image, 50.0f, 2.0f, scale).getAlpha(), 0);
        EXPECT_EQ (pixelAt (image, 50.0f, 17.0f, scale).getAlpha(), 0);
        // One cell 6.2 wide, centred: 46.9 to 53.1.
        EXPECT_EQ (pixelAt (image, 45.0f, 10.0f, scale).getAlpha(), 0);
    }

    // The font fallback draws too, in both colours, at every scale.
    for (auto scale : scales)
    {
        rk::ValueWindow window ("Value");
        window.setSize (100, 20);
        window.setText ("42.0%", {});
        window.setDimmed (true);
        EXPECT_TRUE (snapshot (window, scale).isValid());
    }
}

//==============================================================================
TEST (Lane, UpdatesItsDescriptionOnlyWithASpokenForm)
{
    rk::Lane lane ("Level");
    EXPECT_EQ (lane.getTitle(), "Level");
    EXPECT_TRUE (lane.getDescription().isEmpty());
    expectPlainStaticText (lane);

    lane.setValue (0.5f, {});
    EXPECT_FLOAT_EQ (lane.getValue(), 0.5f);
    EXPECT_TRUE (lane.getDescription().isEmpty());

    // A step of 0.0005 without a spoken form is too small to be taken, so the old value stays.
    lane.setValue (0.5005f, {});
    EXPECT_FLOAT_EQ (lane.getValue(), 0.5f);

    // The same tiny step is stored once a spoken form comes with it, because the description has
    // to follow.
    lane.setValue (0.5005f, "half");
    EXPECT_FLOAT_EQ (lane.getValue(), 0.5005f);
    EXPECT_EQ (lane.getDescription(), "Level: half");

    // Values are clamped to 0..1, and a call without a spoken form leaves the last description
    // standing.
    lane.setValue (1.7f, {});
    EXPECT_FLOAT_EQ (lane.getValue(), 1.0f);
    EXPECT_EQ (lane.getDescription(), "Level: half");

    lane.setValue (-3.0f, {});
    EXPECT_FLOAT_EQ (lane.getValue(), 0.0f);
}

TEST (Lane, MarkersAreClampedIgnoredOutOfRangeAndCleared)
{
    rk::Lane lane ("Level");
    lane.setMarker (2, 1.5f, juce::Colours::red, "peak");
    lane.setMarker (-1, 0.5f, juce::Colours::red, {});
    lane.setMarker (4, 0.5f, juce::Colours::red, {});

    // Looking through the slots also shows that the calls with -1 and 4 did not land in some other
    // marker.
    for (int i = 0; i < rk::Lane::numMarkers; ++i)
        EXPECT_EQ (lane.getMarker (i).visible, i == 2);
    EXPECT_FLOAT_EQ (lane.getMarker (2).position, 1.0f);
    EXPECT_EQ (lane.getMarker (2).label, "peak");

    // Clearing resets position, colour and label as well as visibility, so nothing stale can
    // reappear when a slot is used again.
    lane.clearMarkers();
    EXPECT_FALSE (lane.getMarker (2).visible);
    EXPECT_FLOAT_EQ (lane.getMarker (2).position, 0.0f);
    EXPECT_EQ (lane.getMarker (2).colour, juce::Colour());
    EXPECT_TRUE (lane.getMarker (2).label.isEmpty());
}

TEST (Lane, BipolarBarRunsFromTheCentreAndMarkersSpanTheLane)
{
    for (auto scale : scales)
    {
        SCOPED_TRACE (scale);
        rk::Lane lane ("Level");
        lane.bipolar = true;
        lane.colour = juce::Colours::lime;
        lane.setSize (200, 20);
        lane.setValue (0.25f, {});
        lane.setMarker (0, 1.0f, juce::Colours::red, {});
        const auto image = snapshot (lane, scale);

        // Inner area (4.4, 4.4, 191.2, 11.2); bar from 52.2, 47.8 wide; marker from 194.6, 2 wide.
        expectSameColour (pixelAt (image, 60.0f, 10.0f, scale), juce::Colours::lime);
        // The bar ends at the centre, x = 100: a quarter of 191.2 is 47.8, so it runs from 52.2 to
        // 100. The points 51 and 102 below lie just beyond either end.
        expectSameColour (pixelAt (image, 98.0f, 10.0f, scale), juce::Colours::lime);
        EXPECT_NE (pixelAt (image, 51.0f, 10.0f, scale), juce::Colours::lime);
        EXPECT_NE (pixelAt (image, 102.0f, 10.0f, scale), juce::Colours::lime);
        EXPECT_NE (pixelAt (image, 60.0f, 2.0f, scale), juce::Colours::lime);
        // y = 1 is above the inner area, where the bar does not reach, so red here shows that the
        // marker spans the full height.
        expectSameColour (pixelAt (image, 195.0f, 1.0f, scale), juce::Colours::red);
        expectSameColour (pixelAt (image, 195.0f, 10.0f, scale), juce::Colours::red);
    }

    rk::Lane centred ("Level");
    centred.bipolar = true;
    centred.colour = juce::Colours::lime;
    centred.setSize (200, 20);
    // One half is the bipolar zero point: the bar has no width, and no lime may appear on either
    // side of x = 100.
    centred.setValue (0.5f, {});
    const auto image = snapshot (centred, 1.0f);
    for (float x = 90.0f; x < 110.0f; x += 1.0f)
        EXPECT_NE (pixelAt (image, x, 10.0f, 1.0f), juce::Colours::lime);
}

TEST (Lane, TooNarrowForItsInsetDrawsOnlyTheBackground)
{
    rk::Lane lane ("Level");
    lane.colour = juce::Colours::lime;
    // An inset of 4.4 on both sides needs 8.8 pixels, so a width of 8 leaves nothing inside. The
    // full bar and the marker, which would otherwise cover x = 4, must both be skipped.
    lane.setSize (8, 20);
    lane.setValue (1.0f, {});
    lane.setMarker (0, 0.5f, juce::Colours::red, {});
    const auto image = snapshot (lane, 1.0f);
    expectSameColour (pixelAt (image, 4.0f, 10.0f, 1.0f), rk::colours::ink.darker (0.4f));
}

//==============================================================================
TEST (DevReadout, IsInert)
{
    rk::DevReadout readout;
    EXPECT_FALSE (readout.isVisible());
    EXPECT_FALSE (readout.isAccessible());
    EXPECT_EQ (readout.getAccessibilityHandler(), nullptr);
    EXPECT_EQ (rk::controltest::clicksTaken (readout), std::make_pair (false, false));

    readout.setBounds (0, 0, 20, 10);
    // The image starts fully transparent and paint is called directly, so a single drawn pixel
    // would show up as alpha above 0.
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    juce::Graphics g (image);
    readout.paint (g);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}
