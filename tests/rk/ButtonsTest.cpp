/*
 * Checks the art button, the radio button group bound to a choice parameter, and the property that
 * carries a parameter's index. Buttons are painted into an image and one pixel beside the text
 * tells which strip frame was drawn. Group tests run in both directions: a host change must switch
 * the right button on, and a click must reach the parameter as one gesture. The last test walks up
 * the parent chain, as an editor does to find the control under the mouse.
 */
#include "ControlTestSupport.h"

#include "rk/ButtonGroup.h"
#include "rk/ControlProperties.h"
#include "rk/Knob.h"

#include <gtest/gtest.h>

using rk::controltest::pixelAt;
using rk::controltest::snapshot;
using rk::controltest::TestArt;
using rk::controltest::TestProcessor;

namespace
{

// The position in this list is the frame number in the strips below, so the expected colour can be
// looked up by frame.
const std::vector<juce::Colour> frameColours{ juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                              juce::Colours::yellow };

// The colour beside the text area (which keeps 10% of the width free on either side).
juce::Colour besideText (rk::ArtButton& button, bool highlighted, bool down, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (button.getWidth() * scale),
                       juce::roundToInt (button.getHeight() * scale), true);
    juce::Graphics g (image);
    // The image is enlarged by the same factor as the drawing, so the button paints in its own
    // coordinates while the art sees a higher display scale.
    g.addTransform (juce::AffineTransform::scale (scale));
    button.paintButton (g, highlighted, down);
    // For a button 60 by 24 this samples x = 3, y = 12, inside the 6 pixels kept free of text.
    // Sampling under the text could hit a letter instead of the frame.
    return pixelAt (image, button.getWidth() * 0.05f, button.getHeight() * 0.5f, scale);
}

} // namespace

//==============================================================================
TEST (ArtButton, IsNamedAfterItsText)
{
    rk::ArtButton button ("Rare");
    EXPECT_EQ (button.getButtonText(), "Rare");
    EXPECT_EQ (button.getName(), "Rare");
    EXPECT_EQ (button.getTitle(), "Rare");
    EXPECT_EQ (button.getDescription(), "Rare");
}

TEST (ArtButton, StripFrameFollowsDownOnAndHover)
{
    // The frame count of 2 comes from the common document, so this strip has no hover frame.
    TestArt twoFrames;
    twoFrames.withCommon().withImage (
        "button", rk::controltest::makeStrip ({ frameColours.begin(), frameColours.begin() + 2 }, 10, 10));
    // The art document raises the count to 3, which makes the third frame available for hovering.
    TestArt threeFrames;
    threeFrames.withCommon()
        .withDocument ("art", R"({ "frames": { "button": 3 } })")
        .withImage ("button", rk::controltest::makeStrip ({ frameColours.begin(), frameColours.begin() + 3 }, 10, 10));

    // Down or on gives frame 1 and wins over hovering. Hovering gives frame 2 if there are three
    // frames and otherwise stays at frame 0, as the second row shows.
    const struct
    {
        TestArt* art;
        bool on, highlighted, down;
        int frame;
    } cases[] = { { &twoFrames, false, false, false, 0 },  { &twoFrames, false, true, false, 0 },
                  { &twoFrames, false, false, true, 1 },   { &twoFrames, true, false, false, 1 },
                  { &threeFrames, false, true, false, 2 }, { &threeFrames, false, true, true, 1 },
                  { &threeFrames, true, true, false, 1 },  { &threeFrames, false, false, false, 0 } };

    for (const auto& c : cases)
    {
        for (float scale : { 1.0f, 2.0f, 3.0f })
        {
            SCOPED_TRACE (juce::String ("on ") + (c.on ? "1" : "0") + " highlighted " + (c.highlighted ? "1" : "0")
                          + " down " + (c.down ? "1" : "0"));
            rk::ArtButton button ("Rare");
            button.setArt (&c.art->bundle());
            // Sent without notification, since only the look of the state matters here.
            button.setToggleState (c.on, juce::dontSendNotification);
            button.setSize (60, 24);
            EXPECT_EQ (besideText (button, c.highlighted, c.down, scale), frameColours[(size_t) c.frame]);
        }
    }
}

TEST (ArtButton, WordFrameLabelsTheButtonWhenTheWordsStripIsThere)
{
    TestArt art;
    art.withCommon()
        .withImage ("button", rk::controltest::makeStrip ({ juce::Colours::black, juce::Colours::white }, 10, 10))
        .withImage ("words", rk::controltest::makeStrip (frameColours, 10, 10));

    rk::ArtButton button ("Well");
    button.setArt (&art.bundle());
    button.setSize (60, 24);
    // Index 2 of 4 is the third frame of the words strip, which is blue. The button strip is black
    // and white, so blue can only come from the words.
    button.setWord (2, 4);
    EXPECT_EQ (besideText (button, false, false), juce::Colours::blue);

    // No word chosen, or a strip without the "words" image: the button frame with the text.
    for (auto [index, count] : { std::pair{ -1, 4 }, std::pair{ 2, 0 } })
    {
        // A negative index and a count of zero each switch the word off, even after a valid word
        // was set on the same button.
        button.setWord (index, count);
        EXPECT_NE (besideText (button, false, false), juce::Colours::blue);
    }
}

TEST (ArtButton, DrawsAsATextButtonWithoutTheButtonStrip)
{
    TestArt noButton;
    noButton.withCommon();
    // A null bundle and a bundle without the strip must both lead to the same plain drawing.
    for (auto* art : { static_cast<rk::ArtBundle*> (nullptr), &noButton.bundle() })
    {
        rk::ArtButton button ("Rare");
        button.setArt (art);
        button.setSize (60, 24);
        // The sampled point lies outside the text, so a visible pixel there means that a button
        // background was painted and not just the label.
        for (float scale : { 1.0f, 2.0f, 3.0f })
            EXPECT_GT (besideText (button, true, false, scale).getAlpha(), 0);
    }
}

//==============================================================================
TEST (ButtonGroup, BuildsOneNamedRadioButtonPerChoice)
{
    TestProcessor processor;
    rk::ButtonGroup group (processor.parameters, "page", "Page");
    EXPECT_EQ (group.getTitle(), "Page");
    EXPECT_EQ (group.getDescription(), "Page");
    EXPECT_TRUE (group.isFocusContainer());
    // The group is a focus container, which keeps its buttons together for accessibility, but it
    // does not confine keyboard focus to itself.
    EXPECT_FALSE (group.isKeyboardFocusContainer());

    const char* choices[] = { "Rare", "Medium", "Well" };
    // Neighbouring buttons are joined: the first connects on its right, the last on its left and
    // the middle one on both sides.
    const int edges[] = { juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft };
    ASSERT_EQ (group.getNumButtons(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* button = group.getButton (i);
        EXPECT_EQ (button->getButtonText(), choices[i]);
        EXPECT_EQ (button->getTitle(), choices[i]);
        // The description adds the group's name, because "Rare" alone does not tell which control
        // the button belongs to.
        EXPECT_EQ (button->getDescription(), juce::String ("Page: ") + choices[i]);
        EXPECT_TRUE (button->getClickingTogglesState());
        // JUCE switches off the other buttons with the same radio id and the same parent, so both
        // this and the parent check below matter.
        EXPECT_EQ (button->getRadioGroupId(), group.getRadioGroupId());
        EXPECT_EQ (button->getConnectedEdgeFlags(), edges[i]);
        EXPECT_EQ (button->getParentComponent(), &group);
        EXPECT_TRUE (button->isVisible());
    }

    group.setHelpText ("Which circuit.");
    EXPECT_EQ (group.getHelpText(), "Which circuit.");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (group.getButton (i)->getHelpText(), "Which circuit.");
}

TEST (ButtonGroup, EveryGroupTakesAFreshRadioGroupIdAndAnEmptyOneNone)
{
    TestProcessor processor;
    rk::ButtonGroup first (processor.parameters, "page", "Page");
    rk::ButtonGroup unknown (processor.parameters, "nothing", "Nothing");
    rk::ButtonGroup second (processor.parameters, "mode", "Mode");

    EXPECT_GE (first.getRadioGroupId(), 39680);
    EXPECT_EQ (unknown.getRadioGroupId(), 0);
    // The empty group was built between these two but used no number, so the ids are still
    // consecutive.
    EXPECT_EQ (second.getRadioGroupId(), first.getRadioGroupId() + 1);
}

TEST (ButtonGroup, UnknownParameterGivesAnEmptyGroup)
{
    TestProcessor processor;
    TestArt art;
    rk::ButtonGroup group (processor.parameters, "nothing", "Nothing");
    group.setSize (300, 40);
    // These calls have no buttons to act on and must pass without effect; the help text is still
    // kept by the group itself.
    group.setArt (&art.bundle());
    group.setHelpText ("Help");
    group.setVertical (true);
    EXPECT_EQ (group.getNumButtons(), 0);
    EXPECT_EQ (group.getNumChildComponents(), 0);
    // The missing property is what tells a reader that no parameter is bound.
    EXPECT_FALSE (group.getProperties().contains (rk::controlParameterIndexId()));
    EXPECT_EQ (group.getHelpText(), "Help");
}

TEST (ButtonGroup, SharesTheWholeLengthOutWithTheRemainderLast)
{
    TestProcessor processor;
    rk::ButtonGroup group (processor.parameters, "page", "Page");

    // A group taller than wide stacks its buttons even with the vertical flag off, and the flag
    // forces stacking in a wide one. The length is divided in whole pixels and the last button
    // takes the rest: 100 gives 33, 33 and 34, and 40 gives 13, 13 and 14.
    const struct
    {
        int width, height;
        bool vertical;
        juce::Rectangle<int> expected[3];
    } cases[] = {
        { 300, 40, false, { { 0, 0, 100, 40 }, { 100, 0, 100, 40 }, { 200, 0, 100, 40 } } },
        { 40, 300, false, { { 0, 0, 40, 100 }, { 0, 100, 40, 100 }, { 0, 200, 40, 100 } } },
        { 100, 40, false, { { 0, 0, 33, 40 }, { 33, 0, 33, 40 }, { 66, 0, 34, 40 } } },
        { 300, 40, true, { { 0, 0, 300, 13 }, { 0, 13, 300, 13 }, { 0, 26, 300, 14 } } },
    };

    for (const auto& c : cases)
    {
        group.setVertical (c.vertical);
        // Each case has a different size from the one before, so JUCE lays the group out again
        // every time.
        group.setSize (c.width, c.height);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (group.getButton (i)->getBounds(), c.expected[i])
                << c.width << "x" << c.height << " button " << i;
    }
}

TEST (ButtonGroup, FollowsTheParameterFromTheHost)
{
    TestProcessor processor;
    // Set before the group exists, to show that the group reads the current value when it is built
    // and does not wait for a change.
    processor.setFromHost ("page", 1.0f);
    rk::ButtonGroup group (processor.parameters, "page", "Page");

    // Gives one digit per button, so a wrong button being on and two being on at once both show.
    auto onButtons = [&]
    {
        juce::String on;
        for (int i = 0; i < group.getNumButtons(); ++i)
            on << (group.getButton (i)->getToggleState() ? "1" : "0");
        return on;
    };

    EXPECT_EQ (onButtons(), "010");
    processor.setFromHost ("page", 2.0f);
    EXPECT_EQ (onButtons(), "001");
    // Values between choices go to the nearest one: 1.4 selects index 1 and 1.6 selects index 2.
    processor.setFromHost ("page", 1.4f);
    EXPECT_EQ (onButtons(), "010");
    processor.setFromHost ("page", 1.6f);
    EXPECT_EQ (onButtons(), "001");
    processor.setFromHost ("page", 0.0f);
    EXPECT_EQ (onButtons(), "100");
}

TEST (ButtonGroup, AClickSetsTheParameterAsOneCompleteGesture)
{
    TestProcessor processor;
    rk::ButtonGroup group (processor.parameters, "page", "Page");
    // Created after the group, so whatever happens while the group is being built is not recorded.
    rk::controltest::ParameterRecorder recorder (processor.parameters, "page");

    // What a click on a radio button that toggles its state does once it has been hit.
    group.getButton (2)->setToggleState (true, juce::sendNotification);

    EXPECT_FLOAT_EQ (processor.valueOf ("page"), 2.0f);
    // Turning one radio button on also turns another off. A single recorded value shows that the
    // button going off does not write to the parameter as well.
    ASSERT_EQ (recorder.values.size(), 1u);
    EXPECT_FLOAT_EQ (recorder.values[0], 2.0f);
    // True is the start of a gesture and false its end. The value has to fall between them, so
    // that a host records the click as one edit.
    EXPECT_EQ (recorder.gestures, (std::vector<bool>{ true, false }));
    EXPECT_EQ (recorder.valuesOutsideGesture, 0);
    EXPECT_FALSE (group.getButton (0)->getToggleState());
    EXPECT_TRUE (group.getButton (2)->getToggleState());

    // A click on the button that is already on only sends its click message: no new gesture.
    group.getButton (2)->onClick();
    // Still the start and end from the first click.
    EXPECT_EQ (recorder.gestures.size(), 2u);
}

//==============================================================================
TEST (ControlParameterIndex, OneKeyCarriesTheParameterIndexUpTheParentChain)
{
    // The same address both times means one shared identifier, so the code that sets the property
    // and the code that reads it use the same key.
    EXPECT_EQ (&rk::controlParameterIndexId(), &rk::controlParameterIndexId());
    EXPECT_EQ (rk::controlParameterIndexId().toString(), "rkControlParameterIndex");

    TestProcessor processor;
    rk::Knob knob (processor.parameters, "drive", "Drive");
    rk::ButtonGroup group (processor.parameters, "page", "Page");
    rk::Knob unbound (processor.parameters, "nothing", "Nothing");

    // An absent property also converts to 0, which is a valid index here. That is why the unbound
    // knob is checked with contains() and not by its value.
    EXPECT_EQ ((int) knob.getProperties()[rk::controlParameterIndexId()], 0);
    EXPECT_EQ ((int) group.getProperties()[rk::controlParameterIndexId()], 1);
    EXPECT_FALSE (unbound.getProperties().contains (rk::controlParameterIndexId()));

    // The editor looks from the pressed part upwards: a group's button and a knob's caption find
    // their control's index.
    auto indexAbove = [] (juce::Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (c->getProperties().contains (rk::controlParameterIndexId()))
                return (int) c->getProperties()[rk::controlParameterIndexId()];
        return -1;
    };
    EXPECT_EQ (indexAbove (group.getButton (2)), 1);
    // The caption and the slider do not need the property themselves, as long as the knob is above
    // them in the parent chain.
    EXPECT_EQ (indexAbove (&knob.label), 0);
    EXPECT_EQ (indexAbove (&knob.slider), 0);
}
