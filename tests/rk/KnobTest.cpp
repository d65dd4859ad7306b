/*
 * Exercises rk::Knob as a control bound to a parameter: layout, the switch between a plain and an
 * art presentation, the hover read-out, and values passing to and from the host. The fixture tests
 * share one knob on TestProcessor's "drive"; setArt with a TestArt bundle selects the
 * presentation, and mouse events are handed straight to the handlers. The last test compares
 * snapshots pixel by pixel, so that a picture kept from an earlier paint cannot pass for the
 * current value. In both fixtures the things a knob is given are declared before it and so outlive
 * it.
 */
#include "ControlTestSupport.h"

#include "rk/Fonts.h"
#include "rk/Knob.h"
#include "rk/LookAndFeel.h"

#include <gtest/gtest.h>

using rk::controltest::mouseEvent;
using rk::controltest::snapshot;
using rk::controltest::TestArt;
using rk::controltest::TestProcessor;

namespace
{

// One plain frame is enough where a test only needs an image to exist under a name; the same strip
// also serves as "panel".
juce::Image knobStrip() { return rk::controltest::makeStrip ({ juce::Colours::red }, 16, 16); }

struct KnobFixture : ::testing::Test
{
    // Declared before the knob, whose constructor takes its parameter tree: built first, destroyed
    // last.
    TestProcessor processor;
    rk::Knob knob{ processor.parameters, "drive", "Drive" };
};

// Angles are in radians. EXPECT_FLOAT_EQ allows only four units in the last place, so the expected
// values need full float precision.
void expectSweep (const juce::Slider& slider, float start, float end, bool stopAtEnd)
{
    const auto sweep = slider.getRotaryParameters();
    EXPECT_FLOAT_EQ (sweep.startAngleRadians, start);
    EXPECT_FLOAT_EQ (sweep.endAngleRadians, end);
    EXPECT_EQ (sweep.stopAtEnd, stopAtEnd);
}

} // namespace

TEST_F (KnobFixture, StartsInThePlainPresentation)
{
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
    EXPECT_EQ (knob.slider.getTitle(), "Drive");
    EXPECT_EQ (knob.slider.getDescription(), "Drive");

    EXPECT_EQ (knob.label.getText(), "Drive");
    EXPECT_EQ (knob.label.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (knob.label.getFont().getHeight(), 14.0f);
    // Neither the caption nor its children take clicks, so a press on the text goes on to whatever
    // lies behind it.
    EXPECT_EQ (rk::controltest::clicksTaken (knob.label), std::make_pair (false, false));
    EXPECT_TRUE (knob.label.isVisible());

    EXPECT_EQ (knob.valueWindow.getTitle(), "Drive");
    EXPECT_FALSE (knob.valueWindow.isVisible());
    EXPECT_EQ (rk::controltest::clicksTaken (knob.valueWindow), std::make_pair (false, false));
    // Slider, caption, then the read-out on top of both.
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.slider), 0);
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.label), 1);
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.valueWindow), 2);

    EXPECT_FALSE (knob.hasArt());
    EXPECT_FALSE (knob.hasHoverReadout());
}

TEST_F (KnobFixture, LaysOutCaptionSliderAndReadout)
{
    // The slider gets what the 18-pixel caption leaves. The read-out figures fit a window 0.62 as
    // wide and 0.24 as high as the slider, centred, starting 0.6 of the way down: a slider of 80 x
    // 80 gives 49.6 and 19.2, rounded to 50 and 19, at y 48. At 60 x 10 the caption takes the
    // whole height and the other two shrink to none instead of going negative.
    const struct
    {
        int width, height;
        bool labelVisible;
        juce::Rectangle<int> label, slider, window;
    } cases[] = {
        { 100, 118, true, { 0, 0, 100, 18 }, { 0, 18, 100, 100 }, { 19, 78, 62, 24 } },
        { 80, 80, false, {}, { 0, 0, 80, 80 }, { 15, 48, 50, 19 } },
        { 60, 10, true, { 0, 0, 60, 10 }, { 0, 10, 60, 0 }, { 11, 10, 37, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        knob.setLabelVisible (c.labelVisible);
        knob.setSize (c.width, c.height);
        // The bounds of a hidden caption are left open, so the row without a label has an empty
        // rectangle that is not compared.
        if (c.labelVisible)
        {
            EXPECT_EQ (knob.label.getBounds(), c.label);
        }
        EXPECT_EQ (knob.slider.getBounds(), c.slider);
        EXPECT_EQ (knob.valueWindow.getBounds(), c.window);
    }
}

TEST_F (KnobFixture, ArtChoosesTheArtPresentationAndTheManifestSweep)
{
    TestArt art;
    art.withCommon().withImage ("knob", knobStrip());

    knob.setArt (&art.bundle(), "knob");
    EXPECT_TRUE (knob.hasArt());
    EXPECT_EQ (knob.slider.getProperties()["rkKnobArt"].toString(), "knob");
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.label.isVisible());
    // Nothing has called setShowValueOnHover yet, so the read-out is wanted by default and needs
    // only the art.
    EXPECT_TRUE (knob.hasHoverReadout());
    EXPECT_FALSE (knob.slider.getProperties().contains ("rkKnobMargin"));
    // -150 to 150 degrees, moved up by a full turn so that the start is not negative.
    expectSweep (knob.slider, 3.6651917f, 8.901179f, true);

    // The art image missing: back to the plain presentation; the sweep stays.
    knob.setArt (&art.bundle(), "blend");
    EXPECT_FALSE (knob.hasArt());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
    EXPECT_TRUE (knob.label.isVisible());
    EXPECT_FALSE (knob.hasHoverReadout());
    // The same angles as before: -2.61799 and 2.61799 plus a full turn of 6.28319 give about
    // 3.66519 and 8.90118.
    expectSweep (knob.slider, 3.6651917f, 8.901179f, true);
}

TEST_F (KnobFixture, PanelArtHidesTheCaption)
{
    TestArt art;
    art.withCommon().withImage ("knob", knobStrip()).withImage ("panel", knobStrip());

    // The size is set before the art and not touched again, so setArt itself has to redo the
    // layout when the caption goes or comes back.
    knob.setSize (100, 118);
    knob.setArt (&art.bundle(), "knob");
    EXPECT_FALSE (knob.label.isVisible());
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 118));

    // A null bundle means no art even though a name is still given; the caption takes its 18
    // pixels back from the slider.
    knob.setArt (nullptr, "knob");
    EXPECT_TRUE (knob.label.isVisible());
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 100));
}

TEST_F (KnobFixture, SweepIsKeptWhenTheManifestGivesNoUsableOne)
{
    // Read before any art is set, as the sweep that each manifest below must leave in place.
    const auto original = knob.slider.getRotaryParameters();
    // Equal ends, a missing end, and an end below the start, which the manifest raises to the
    // start and so turns into equal ends too. None of them spans an angle the knob could turn
    // through.
    const char* manifests[] = {
        R"({ "knob": { "startDegrees": 30, "endDegrees": 30 } })",
        R"({ "knob": { "startDegrees": -150 } })",
        R"({ "knob": { "startDegrees": 90, "endDegrees": 45 } })",
    };

    for (auto* manifest : manifests)
    {
        SCOPED_TRACE (manifest);
        TestArt art;
        // The common document is left out on purpose: documents are merged path by path, so its
        // endDegrees of 150 would complete the second manifest and make it usable.
        art.withDocument ("art", manifest).withImage ("knob", knobStrip());
        knob.setArt (&art.bundle(), "knob");
        EXPECT_TRUE (knob.hasArt());
        expectSweep (knob.slider, original.startAngleRadians, original.endAngleRadians, original.stopAtEnd);
    }
}

TEST_F (KnobFixture, HoverReadoutNeedsArtAndTheOwnersWish)
{
    TestArt art;
    art.withCommon().withImage ("knob", knobStrip());
    knob.setSize (100, 118);

    // The wish alone is not enough: without art, entering the knob shows nothing.
    knob.setShowValueOnHover (true);
    EXPECT_FALSE (knob.hasHoverReadout());
    knob.mouseEnter (mouseEvent (knob, { 50.0f, 50.0f }));
    EXPECT_FALSE (knob.valueWindow.isVisible());

    knob.setArt (&art.bundle(), "knob");
    EXPECT_TRUE (knob.hasHoverReadout());

    knob.mouseEnter (mouseEvent (knob, { 50.0f, 50.0f }));
    EXPECT_TRUE (knob.valueWindow.isVisible());
    const auto text = knob.slider.getTextFromValue (knob.slider.getValue());
    EXPECT_EQ (knob.valueWindow.getText(), text);
    EXPECT_EQ (knob.valueWindow.getDescription(), "Drive: " + text);

    // The pointer is not over the knob any more (no mouse source is): the read-out goes.
    knob.mouseExit (mouseEvent (knob, { 500.0f, 500.0f }));
    EXPECT_FALSE (knob.valueWindow.isVisible());

    // Opens the read-out again, so that withdrawing the wish is tested on a visible window, which
    // must close at once and not wait for the pointer to leave.
    knob.mouseEnter (mouseEvent (knob, { 50.0f, 50.0f }));
    knob.setShowValueOnHover (false);
    EXPECT_FALSE (knob.hasHoverReadout());
    EXPECT_FALSE (knob.valueWindow.isVisible());
    knob.mouseEnter (mouseEvent (knob, { 50.0f, 50.0f }));
    EXPECT_FALSE (knob.valueWindow.isVisible());

    // The wish is remembered across art changes.
    knob.setArt (&art.bundle(), "knob");
    EXPECT_FALSE (knob.hasHoverReadout());
}

TEST_F (KnobFixture, ReadoutFollowsValueChangesWhileHidden)
{
    TestArt art;
    art.withCommon().withImage ("knob", knobStrip());
    knob.setArt (&art.bundle(), "knob");
    ASSERT_FALSE (knob.valueWindow.isVisible());

    // No message loop runs between this call and the checks, so slider and read-out have to be up
    // to date when it returns.
    processor.setFromHost ("drive", 42.0f);
    EXPECT_FALSE (knob.valueWindow.isVisible());
    const auto text = processor.parameters.getParameter ("drive")->getCurrentValueAsText();
    // Only the start is compared, which leaves room for anything the slider's own text adds after
    // the parameter's.
    EXPECT_TRUE (knob.valueWindow.getText().startsWith (text));
    EXPECT_EQ (knob.valueWindow.getDescription(), "Drive: " + knob.valueWindow.getText());

    // Without the hover read-out the window is left alone.
    knob.setArt (nullptr, "knob");
    processor.setFromHost ("drive", 10.0f);
    // The parameter is at 10 now, yet the window still holds the text for 42, because without art
    // it is no longer refreshed.
    EXPECT_TRUE (knob.valueWindow.getText().startsWith (text));
}

TEST_F (KnobFixture, FollowsTheHostAndSendsCompleteGesturesForDrags)
{
    processor.setFromHost ("drive", 42.0f);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 42.0);

    // Created after the host's change, so it records nothing but the drag.
    rk::controltest::ParameterRecorder recorder (processor.parameters, "drive");
    knob.setSize (100, 118);

    // A vertical drag upwards turns the knob up.
    const juce::Point<float> start{ 50.0f, 60.0f };
    // The shared mouseEvent helper takes the event's own position as the place of the press and
    // never marks a drag. A drag needs the press position kept at start while the pointer moves,
    // and the flag set.
    auto drag = [&] (juce::Point<float> to, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to,
                                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f,
                                 0.0f, 0.0f, 0.0f, &knob.slider, &knob.slider, now, start, now, 1, dragged);
    };
    knob.slider.mouseDown (drag (start, false));
    // Component y grows downwards, so going from 60 to 40 and then 20 is an upward drag.
    knob.slider.mouseDrag (drag ({ 50.0f, 40.0f }, true));
    knob.slider.mouseDrag (drag ({ 50.0f, 20.0f }, true));
    knob.slider.mouseUp (drag ({ 50.0f, 20.0f }, true));

    EXPECT_GT (processor.valueOf ("drive"), 42.0f);
    EXPECT_FLOAT_EQ (processor.valueOf ("drive"), (float) knob.slider.getValue());
    // Without at least one recorded value, the count of values outside a gesture would be zero for
    // no reason.
    ASSERT_FALSE (recorder.values.empty());
    // One start and one end for the whole drag, although it moved twice, with every value arriving
    // between them.
    EXPECT_EQ (recorder.gestures, (std::vector<bool>{ true, false }));
    EXPECT_EQ (recorder.valuesOutsideGesture, 0);
}

TEST (Knob, UnknownParameterLeavesAWorkingUnboundSlider)
{
    // TestProcessor has no parameter "nothing", so the slider has to be usable, and keep its
    // value, with nothing to attach to.
    TestProcessor processor;
    rk::Knob knob (processor.parameters, "nothing", "Nothing");
    knob.slider.setValue (5.0);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 5.0);
}

TEST (Knob, DrawsInBothPresentationsAtEveryScale)
{
    TestProcessor processor;
    TestArt art;
    art.withCommon().withImage ("knob", knobStrip());
    TestArt panelArt;
    panelArt.withCommon().withImage ("knob", knobStrip()).withImage ("panel", knobStrip());

    rk::LookAndFeel lookAndFeel;
    // Three bundles, with and without the framework's look-and-feel, at three scales make 18
    // snapshots. Only their validity is checked, so this shows that painting runs through, not
    // what it draws. The cast gives the list one common pointer type, which a bare nullptr would
    // prevent.
    for (auto* bundle : { static_cast<rk::ArtBundle*> (nullptr), &art.bundle(), &panelArt.bundle() })
    {
        for (bool framework : { false, true })
        {
            lookAndFeel.art = bundle;
            rk::Knob knob (processor.parameters, "drive", "Drive");
            if (framework)
                knob.setLookAndFeel (&lookAndFeel);
            knob.setSize (100, 118);
            knob.setArt (bundle, "knob");
            // Opens the read-out where there is art, so that it is painted as well.
            knob.mouseEnter (mouseEvent (knob, { 50.0f, 50.0f }));
            for (float scale : { 1.0f, 2.0f, 3.0f })
                EXPECT_TRUE (snapshot (knob, scale).isValid());
            knob.setLookAndFeel (nullptr);
        }
    }
}

namespace
{
/** A picture that shows which way it is turned: a disc with a bright mark at twelve o'clock. */
juce::Image turningPicture()
{
    juce::Image picture (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colours::darkslategrey);
    g.fillEllipse (2.0f, 2.0f, 60.0f, 60.0f);
    g.setColour (juce::Colours::orange);
    // The mark is 6 wide from x 29, so it is centred on the middle of the 64-pixel picture, and a
    // turn in either direction moves it.
    g.fillRect (29.0f, 4.0f, 6.0f, 24.0f);
    return picture;
}

/** A knob drawn through its own look-and-feel and art, which keep what they kept of its picture. */
struct ArtKnob
{
    explicit ArtKnob (TestProcessor& processor) : knob (processor.parameters, "drive", "Drive")
    {
        // The image has to be added before the first call of bundle(), which builds the set once
        // and does not see later additions.
        art.withCommon().withImage ("knob", turningPicture());
        lookAndFeel.art = &art.bundle();
        knob.setLookAndFeel (&lookAndFeel);
        knob.setArt (&art.bundle(), "knob");
        knob.setBounds (0, 0, 84, 84);
    }

    ~ArtKnob() { knob.setLookAndFeel (nullptr); }

    // The order matters: the knob is destroyed first, then the look-and-feel, and last the art
    // whose bundle both were given.
    TestArt art;
    rk::LookAndFeel lookAndFeel;
    rk::Knob knob;
};

/** Pixels that differ between two paints, and the largest step of a channel among them. */
std::pair<int, int> difference (const juce::Image& a, const juce::Image& b)
{
    // The loops run over the size of the first image, so the two should be equally large. Pixels
    // are compared exactly, with no tolerance.
    int pixels = 0, largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (p == q)
                continue;
            ++pixels;
            largest = juce::jmax (largest, std::abs ((int) p.getAlpha() - (int) q.getAlpha()),
                                  std::abs ((int) p.getRed() - (int) q.getRed()),
                                  std::abs ((int) p.getGreen() - (int) q.getGreen()));
            // Blue has a step of its own because jmax takes at most four values.
            largest = juce::jmax (largest, std::abs ((int) p.getBlue() - (int) q.getBlue()));
        }
    return { pixels, largest };
}
} // namespace

// A knob painted again and again, as the face repaints it on every frame, and turned by the host
// between two paints shows the new value at the very next paint, and keeps showing it; so after
// a change of scale. The references are a second knob of its own art at each value and scale:
// its first paint draws the turned picture afresh, its third copies what it kept of it.
TEST (Knob, APaintAfterAValueOrScaleChangeShowsTheKnobAsItIsNow)
{
    // Two processors, so that setting up a reference never moves the subject: its value changes
    // only through its own processor.
    TestProcessor subjectProcessor, referenceProcessor;
    // Lives through the whole test, so anything it keeps between paints can go stale, while the
    // reference knob is new in every check.
    ArtKnob subject (subjectProcessor);

    // Which reference the subject's paint must equal. Both are needed because a copy of a kept
    // picture need not match a freshly turned one pixel for pixel.
    enum class Expect
    {
        drawnAfresh,
        copied,
        either
    };
    const auto expectShows = [&] (float value, float scale, Expect expect, const char* when)
    {
        // Set before the reference knob exists, so its first paint is already at this value.
        referenceProcessor.setFromHost ("drive", value);
        ArtKnob fresh (referenceProcessor);
        const auto drawn = snapshot (fresh.knob, scale);
        // Painted only to bring the reference to its third paint; the result is not used.
        snapshot (fresh.knob, scale);
        const auto copied = snapshot (fresh.knob, scale);
        // The subject is painted exactly once per call. The calls below therefore count its
        // paints: the first after a turn is "just turned", the next three are "held".
        const auto painted = snapshot (subject.knob, scale);
        const bool isDrawn = difference (painted, drawn).first == 0;
        const bool isCopied = difference (painted, copied).first == 0;
        EXPECT_TRUE (expect == Expect::drawnAfresh ? isDrawn
                     : expect == Expect::copied    ? isCopied
                                                   : isDrawn || isCopied)
            << when << ", value " << value << ", scale " << scale;
        return painted;
    };

    for (const float scale : { 1.0f, 2.0f })
    {
        subjectProcessor.setFromHost ("drive", 20.0f);
        // The first paint at a new scale may match either reference; from the second on only the
        // copy will do.
        expectShows (20.0f, scale, Expect::either, "steady");
        juce::Image before;
        for (int paint = 0; paint < 3; ++paint)
            before = expectShows (20.0f, scale, Expect::copied, "steady");

        // Turned by automation: every value is shown at the paint after it.
        for (const float value : { 20.1f, 55.0f, 90.0f })
        {
            // The step to 20.1 is the smallest the parameter can take: 0.1 of 100 over a 300
            // degree sweep, a turn of 0.3 degrees. Even that must show at once.
            subjectProcessor.setFromHost ("drive", value);
            const auto after = expectShows (value, scale, Expect::drawnAfresh, "just turned");
            // The picture in before is the last held paint, so the steps compared are 20 to 20.1,
            // 20.1 to 55 and 55 to 90.
            EXPECT_GT (difference (before, after).first, 20) << "the knob turns visibly from 20 to " << value;
            for (int paint = 0; paint < 3; ++paint)
                before = expectShows (value, scale, Expect::copied, "held");
        }
    }

    // Back and forth between the scales with the value held, as a window moved between screens:
    // a rotation kept at a scale is copied again when the knob comes back to it.
    for (const float scale : { 1.0f, 2.0f, 1.0f, 1.5f, 2.0f })
    {
        // The value is still 90 from the loop above, which painted it at scales 1 and 2 but not at
        // 1.5. The first paint may thus be a copy or a fresh drawing, and both are accepted.
        expectShows (90.0f, scale, Expect::either, "scale changed");
        for (int paint = 0; paint < 3; ++paint)
            expectShows (90.0f, scale, Expect::copied, "scale held");
    }
}
