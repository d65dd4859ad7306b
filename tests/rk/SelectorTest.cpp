/*
 * These tests press the selector by calling its mouse handler directly and then read the
 * selection, the popup state or rendered pixels, so no window or real mouse is needed. In stepping
 * mode a left press moves to the next item; other presses, or a selector without items, are left
 * to the combo box behaviour. The drawing tests give it film strips with one flat colour per frame
 * and compare the centre pixel at several display scales. Where no strip can be drawn, the
 * ordinary combo box face has to appear.
 */
#include "ControlTestSupport.h"

#include "rk/Colours.h"
#include "rk/Selector.h"

#include <gtest/gtest.h>

using rk::controltest::mouseEvent;
using rk::controltest::pixelAt;
using rk::controltest::snapshot;
using rk::controltest::TestArt;

namespace
{

// Every entry is opaque and different, so one pixel identifies the frame. Tests that need three
// frames take the first three entries.
const std::vector<juce::Colour> frameColours{ juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                              juce::Colours::yellow, juce::Colours::magenta };

// Items are called A, B, C and so on. Their ids start at 1 because JUCE reserves 0 for no
// selection.
void addItems (rk::Selector& selector, int count)
{
    for (int i = 0; i < count; ++i)
        selector.addItem (juce::String::charToString ((juce::juce_wchar) ('A' + i)), i + 1);
}

void press (rk::Selector& selector, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    selector.mouseDown (mouseEvent (selector, { 5.0f, 5.0f }, mods));
}

} // namespace

TEST (Selector, IsNamedForAssistiveTechnologyOnly)
{
    rk::Selector selector ("Page", rk::Selector::steppingMode);
    EXPECT_TRUE (selector.getName().isEmpty());
    EXPECT_EQ (selector.getTitle(), "Page");
    EXPECT_EQ (selector.getDescription(), "Page");
}

TEST (Selector, SteppingPressSelectsTheNextItemAndWraps)
{
    rk::Selector selector ("Page", rk::Selector::steppingMode);
    selector.setSize (120, 30);
    addItems (selector, 3);
    int changes = 0;
    // The counter is read straight after each press with no message loop in between, so the change
    // has to be notified synchronously.
    selector.onChange = [&] { ++changes; };

    // Selecting silently keeps this setup step out of the count.
    selector.setSelectedItemIndex (1, juce::dontSendNotification);
    press (selector);
    EXPECT_EQ (selector.getSelectedItemIndex(), 2);
    EXPECT_EQ (changes, 1);
    press (selector);
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (selector.isPopupActive());
}

TEST (Selector, SteppingPressWithNothingSelectedSelectsTheFirstItem)
{
    rk::Selector selector ("Page", rk::Selector::steppingMode);
    addItems (selector, 3);
    // With nothing selected the index is -1, so stepping by one lands on 0.
    press (selector);
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
}

TEST (Selector, SteppingPressThroughAnAttachmentSetsTheParameterAsOneGesture)
{
    rk::controltest::TestProcessor processor;
    rk::Selector selector ("Page", rk::Selector::steppingMode);
    // The items have to be there before the attachment is constructed, because it selects the
    // parameter's current value at that point. The attachment is declared after the selector so
    // that it is destroyed first.
    selector.addItemList (processor.parameters.getParameter ("page")->getAllValueStrings(), 1);
    juce::AudioProcessorValueTreeState::ComboBoxAttachment attachment (processor.parameters, "page", selector);
    rk::controltest::ParameterRecorder recorder (processor.parameters, "page");

    processor.setFromHost ("page", 2.0f);
    EXPECT_EQ (selector.getSelectedItemIndex(), 2);
    // Dropping whatever the host change recorded leaves only the gestures made by presses.
    recorder.gestures.clear();

    press (selector);
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_FLOAT_EQ (processor.valueOf ("page"), 0.0f);
    // True marks the start of a gesture and false its end, so one press must give exactly one
    // pair. The second press brings the total to four.
    EXPECT_EQ (recorder.gestures, (std::vector<bool>{ true, false }));

    press (selector);
    EXPECT_FLOAT_EQ (processor.valueOf ("page"), 1.0f);
    EXPECT_EQ (recorder.gestures.size(), 4u);
}

TEST (Selector, OtherPressesGetTheComboBoxHandling)
{
    {
        SCOPED_TRACE ("right button in stepping mode: no step");
        rk::Selector selector ("Page", rk::Selector::steppingMode);
        addItems (selector, 3);
        selector.setSelectedItemIndex (1, juce::dontSendNotification);
        press (selector, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (selector.getSelectedItemIndex(), 1);
    }
    {
        SCOPED_TRACE ("stepping mode without items: the menu is asked for");
        rk::Selector selector ("Page", rk::Selector::steppingMode);
        // There is no item to step to, so the press falls through to the menu instead of being
        // swallowed.
        press (selector);
        EXPECT_EQ (selector.getSelectedItemIndex(), -1);
        EXPECT_TRUE (selector.isPopupActive());
    }
    {
        SCOPED_TRACE ("menu mode: the menu is asked for, the selection kept");
        // Zero sets no mode flag, which gives the ordinary drop-down behaviour.
        rk::Selector selector ("Page", 0);
        addItems (selector, 3);
        selector.setSelectedItemIndex (1, juce::dontSendNotification);
        press (selector);
        EXPECT_EQ (selector.getSelectedItemIndex(), 1);
        EXPECT_TRUE (selector.isPopupActive());
    }
}

TEST (Selector, ArtHidesTheBoxTextAndIsCheckedByName)
{
    TestArt art;
    art.withCommon().withImage (
        "selector", rk::controltest::makeStrip ({ frameColours.begin(), frameColours.begin() + 3 }, 10, 10));

    rk::Selector selector ("Page", rk::Selector::steppingMode);
    EXPECT_FALSE (selector.hasArt());

    // The strip takes the place of the text, so the text colour turns transparent to keep the box
    // from writing over it.
    selector.setArt (&art.bundle(), "selector");
    EXPECT_TRUE (selector.hasArt());
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), juce::Colours::transparentBlack);

    // The bundle is valid but has no picture under this name, so the text colour has to come back
    // as well.
    selector.setArt (&art.bundle(), "pageStrip");
    EXPECT_FALSE (selector.hasArt());
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), rk::colours::cream);

    selector.setArt (nullptr, "selector");
    EXPECT_FALSE (selector.hasArt());
}

TEST (Selector, StripFrameFollowsTheSelection)
{
    // The shared manifest cuts "selector" into 3 frames; without an entry the items count.
    TestArt threeFrames;
    threeFrames.withCommon().withImage (
        "selector", rk::controltest::makeStrip ({ frameColours.begin(), frameColours.begin() + 3 }, 10, 10));
    // No shared art is added here, so the frame count must come from the items: 50 pixels across 5
    // items gives frames 10 wide.
    TestArt noEntry;
    noEntry.withImage ("selector", rk::controltest::makeStrip (frameColours, 10, 10));

    // No selection shows frame 0. A selection beyond the strip stays on its last frame: index 4
    // with three frames shows frame 2.
    const struct
    {
        TestArt* art;
        int items;
        int selected;
        int frame;
    } cases[] = { { &threeFrames, 3, 2, 2 },
                  { &threeFrames, 3, -1, 0 },
                  { &threeFrames, 5, 4, 2 },
                  { &noEntry, 5, 3, 3 },
                  { &noEntry, 5, -1, 0 } };

    for (const auto& c : cases)
    {
        for (float scale : { 1.0f, 2.0f, 3.0f })
        {
            SCOPED_TRACE (juce::String (c.items) + " items, selected " + juce::String (c.selected));
            rk::Selector selector ("Page", rk::Selector::steppingMode);
            addItems (selector, c.items);
            selector.setSelectedItemIndex (c.selected, juce::dontSendNotification);
            selector.setArt (&c.art->bundle(), "selector");
            selector.setSize (60, 20);
            EXPECT_EQ (pixelAt (snapshot (selector, scale), 30.0f, 10.0f, scale), frameColours[(size_t) c.frame]);
        }
    }
}

TEST (Selector, DrawsAsAComboBoxWithoutArtOrWhenTheStripDrawsNothing)
{
    TestArt tooNarrow;
    // Three frames cut from a width of 2 pixels come out 0 pixels wide, so this picture exists but
    // cannot be drawn.
    tooNarrow.withCommon().withImage ("selector", juce::Image (juce::Image::ARGB, 2, 10, true));

    // The cast gives both list entries the same pointer type; a bare nullptr would stop the loop's
    // list type from being deduced.
    for (auto* art : { static_cast<rk::ArtBundle*> (nullptr), &tooNarrow.bundle() })
    {
        for (float scale : { 1.0f, 2.0f, 3.0f })
        {
            rk::Selector selector ("Page", rk::Selector::steppingMode);
            addItems (selector, 3);
            selector.setSelectedItemIndex (0, juce::dontSendNotification);
            selector.setArt (art, "selector");
            selector.setSize (120, 30);
            const auto image = snapshot (selector, scale);
            // The combo box's own face is opaque where the strip would have been transparent.
            EXPECT_GT (pixelAt (image, 60.0f, 15.0f, scale).getAlpha(), 0);
        }
    }
}
