/*
 * Drives the real editor through a probe subclass and checks what it builds, where it puts its
 * controls and how page changes reach them. Each test makes a processor, then an editor on the
 * compiled-in art or on an altered or tiny in-memory set, and reads the editor's own fields. The
 * page parameter is the centre: host changes and word clicks both go into it, and the toggle
 * states and the selector follow from it. With the Well drawing missing, the editor takes a
 * fallback layout instead.
 */
#include "FaceArtVariants.h"
#include "FaceEditorProbe.h"

#include "rk/ControlProperties.h"

#include "rk/ArtTestSet.h"
#include "rk/ControlTestSupport.h"
#include "rk/EditorTestSupport.h"

#include <gtest/gtest.h>

using face::test::FaceEditorProbe;

namespace juce
{
// The message loop's own step (juce_events), for delivering posted messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Changes the page the way host automation does: the value is set with no begin or end of a
// gesture around it, which the automation test relies on. The parameter takes a 0..1 value, so the
// page number (0 to 2) is converted first.
void setPage (CharrelProcessor& processor, int page)
{
    auto* parameter = processor.parameters.getParameter ("page");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) page));
}

// The states come in button order: Rare, Medium, Well.
std::vector<bool> toggleStates (FaceEditorProbe& editor)
{
    std::vector<bool> states;
    for (auto& button : editor.wordButtons)
        states.push_back (button.getToggleState());
    return states;
}

/** Counts the click messages of the buttons it listens to. */
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

/** A click as the button receives it from a user or an accessibility client: `triggerClick` posts
    it, the message loop delivers it (here by hand, as modal loops are off). */
void click (juce::Button& button)
{
    button.triggerClick();
    // With true the call returns false on an empty queue instead of waiting, so the loop delivers
    // all pending messages, including those posted by the handlers it runs, and then ends.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace

TEST (FaceEditor, BuildsTheFaceFromTheCompiledInArt)
{
    // Declared before the editor so that it outlives it: locals are destroyed in reverse order,
    // and the editor works on this processor.
    CharrelProcessor processor;
    FaceEditorProbe editor (processor);

    ASSERT_TRUE (editor.hasFace());
    EXPECT_TRUE (editor.animator.isTimerRunning());
    // Integer division: 1000 / 60 is 16 ms.
    EXPECT_EQ (editor.animator.getTimerInterval(), 1000 / 60);

    EXPECT_EQ (editor.face.mouthFrameCount, 12);
    // The three entries stand for Rare, Medium and Well in that order; Well has no drips.
    EXPECT_EQ (editor.face.crackleSpotCount, (std::array<int, 3>{ 40, 40, 40 }));
    EXPECT_EQ (editor.face.emberSpotCount, (std::array<int, 3>{ 36, 36, 36 }));
    EXPECT_EQ (editor.face.dripCount, (std::array<int, 3>{ 7, 11, 0 }));

    for (auto* image : { &editor.face.dissolveNoise, &editor.face.dissolveMask })
    {
        EXPECT_EQ (image->getFormat(), juce::Image::SingleChannel);
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 140, 140));
    }
    // The noise took the generator's first 1130 values; the emitters go on from the 1131st.
    juce::Random reference (3342);
    // Equal seeds give equal sequences, so one draw more or less while the editor is built makes
    // the next values differ.
    for (int i = 0; i < 1130; ++i)
        reference.nextFloat();
    EXPECT_EQ (editor.face.random.nextInt(), reference.nextInt());

    const int pageIndex = processor.parameters.getParameter ("page")->getParameterIndex();
    const char* words[] = { "Rare", "Medium", "Well" };
    for (int i = 0; i < 3; ++i)
    {
        auto& button = editor.wordButtons[(size_t) i];
        SCOPED_TRACE (words[i]);
        EXPECT_EQ (button.getParentComponent(), &editor);
        EXPECT_TRUE (button.isVisible());
        EXPECT_EQ (button.getName(), words[i]);
        EXPECT_EQ (button.getTitle(), words[i]);
        EXPECT_TRUE (button.getDescription().startsWith (juce::String (words[i]) + ": "));
        EXPECT_EQ (button.getRadioGroupId(), 3342);
        // A click does not flip the button by itself; the lit word changes when the parameter
        // does.
        EXPECT_FALSE (button.getClickingTogglesState());
        EXPECT_EQ ((int) button.getProperties()[rk::controlParameterIndexId()], pageIndex);
    }
    EXPECT_EQ (toggleStates (editor), (std::vector<bool>{ true, false, false }));

    EXPECT_EQ (editor.driveKnob.getParentComponent(), &editor);
    EXPECT_EQ (editor.blendKnob.getParentComponent(), &editor);
    // In face mode the selector and the heat light exist and keep their items and titles, but are
    // not added to the editor. The fallback layout is where they become its children.
    EXPECT_EQ (editor.pageSelector.getParentComponent(), nullptr);
    EXPECT_EQ (editor.heatLight.getParentComponent(), nullptr);
    EXPECT_EQ (editor.pageSelector.getNumItems(), 3);
    EXPECT_EQ (editor.pageSelector.getItemText (2), "Well");
    EXPECT_EQ ((int) editor.pageSelector.getProperties()[rk::controlParameterIndexId()], pageIndex);
    EXPECT_EQ (editor.heatLight.getTitle(), "Heat");
    EXPECT_EQ (editor.heatLight.getDescription(), "How much the stage is currently adding.");
}

// The knobs sit at their manifest rectangles (or the built-in ones) rounded to screen pixels, then
// grow by 6 screen pixels on every side whatever the window's size.
TEST (FaceEditor, KnobBoundsWithAndWithoutTheManifestEntry)
{
    // Only the layout entry goes; the knob's picture stays in the set.
    const auto withoutKnob =
        face::test::faceArtVariant ({}, [] (juce::DynamicObject& layout) { layout.removeProperty ("knob"); });
    struct Case
    {
        bool manifestKnob;
        int side;
        juce::Rectangle<int> drive, blend, well;
    };
    // Position and size are rounded separately, then the knobs grow. Drive at 560: (234, 89.31,
    // 71.45) rounds to (234, 89, 71), and 6 more on each side gives (228, 83, 83). At 1120 it is
    // doubled first: (468, 178.62, 142.9) becomes (468, 179, 143), then (462, 173, 155). The
    // built-in side of 71.5 rounds to 72, hence 84 at 560, while its double, 143, matches the
    // manifest's. The word buttons are rounded but not grown.
    const Case cases[] = {
        // knob (234, 89.31, 71.45), blend (329.12, 254.55, 35.73), wellHit (362, 473.37, 116.11, 51.36)
        { true, 560, { 228, 83, 83, 83 }, { 323, 249, 48, 48 }, { 362, 473, 116, 51 } },
        { true, 1120, { 462, 173, 155, 155 }, { 652, 503, 83, 83 }, { 724, 947, 232, 103 } },
        // the built-in (234, 89.3, 71.5)
        { false, 560, { 228, 83, 84, 84 }, { 323, 249, 48, 48 }, { 362, 473, 116, 51 } },
        { false, 1120, { 462, 173, 155, 155 }, { 652, 503, 83, 83 }, { 724, 947, 232, 103 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.manifestKnob ? "manifest knob, " : "built-in knob, ") + juce::String (c.side));
        CharrelProcessor processor;
        auto editor = c.manifestKnob ? std::make_unique<FaceEditorProbe> (processor)
                                     : std::make_unique<FaceEditorProbe> (processor, withoutKnob->source());
        ASSERT_TRUE (editor->hasFace());
        // Confirms that the altered set really lacks the entry; otherwise the built-in rows would
        // just repeat the manifest ones.
        EXPECT_EQ (editor->art.manifest.hasRect ("knob"), c.manifestKnob);
        editor->setSize (c.side, c.side);
        EXPECT_EQ (editor->driveKnob.getBounds(), c.drive);
        EXPECT_EQ (editor->blendKnob.getBounds(), c.blend);
        EXPECT_EQ (editor->wordButtons[2].getBounds(), c.well);
    }
}

TEST (FaceEditor, HostAutomationTurnsTheWordOnWithoutAClick)
{
    CharrelProcessor processor;
    FaceEditorProbe editor (processor);
    ClickCounter clicks;
    for (auto& button : editor.wordButtons)
        button.addListener (&clicks);
    // The counter sees button clicks and the recorder sees parameter gestures, so a page change
    // sent back as if the user had made it would show in one of them.
    rk::controltest::ParameterRecorder recorder (processor.parameters, "page");

    setPage (processor, 2);
    EXPECT_EQ (toggleStates (editor), (std::vector<bool>{ false, false, true }));
    setPage (processor, 0);
    EXPECT_EQ (toggleStates (editor), (std::vector<bool>{ true, false, false }));
    EXPECT_EQ (clicks.clicks, 0);
    EXPECT_TRUE (recorder.gestures.empty());
    // Selector ids are the page number plus one, because a combo box uses id 0 for no selection.
    EXPECT_EQ (editor.pageSelector.getSelectedId(), 1);

    // The counter is declared after the editor and so is destroyed before it; the buttons must
    // drop their pointers to it first.
    for (auto& button : editor.wordButtons)
        button.removeListener (&clicks);
}

// A click on a word: one complete gesture to that page, or
// nothing when the page is already that one; the toggle states come from the parameter alone.
TEST (FaceEditor, AClickOnAWordIsOneGestureAndOnTheCurrentOneNone)
{
    CharrelProcessor processor;
    FaceEditorProbe editor (processor);
    editor.setSize (560, 560);

    // In `gestures` true is a begin and false an end; `values` are plain page numbers, not 0..1.
    struct Case
    {
        int word;
        std::vector<bool> gestures;
        std::vector<float> values;
        int pageAfter;
    };
    // The rows share one editor and run in order, each starting on the page the last one left: the
    // second moves from Rare to Well, so the third clicks the current word and must record
    // nothing.
    const Case cases[] = {
        { 0, {}, {}, 0 },
        { 2, { true, false }, { 2.0f }, 2 },
        { 2, {}, {}, 2 },
        { 1, { true, false }, { 1.0f }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("word " + juce::String (c.word));
        // A new recorder for each row, so that it holds this click's events alone.
        rk::controltest::ParameterRecorder recorder (processor.parameters, "page");
        click (editor.wordButtons[(size_t) c.word]);
        EXPECT_EQ (recorder.gestures, c.gestures);
        EXPECT_EQ (recorder.values, c.values);
        EXPECT_EQ (recorder.valuesOutsideGesture, 0);
        EXPECT_EQ (editor.currentPage(), c.pageAfter);
        std::vector<bool> expected (3, false);
        expected[(size_t) c.pageAfter] = true;
        EXPECT_EQ (toggleStates (editor), expected);
    }
}

// Each count stops at the first name missing: a missing frame, or a layout point with fewer than
// four values.
TEST (FaceEditor, CountsEndAtTheFirstGap)
{
    rk::test::ArtTestSet set;
    set.add ("common_json", rk::test::commonJson());
    // crackleSpotWell5 has three values, so Well counts 0 to 4, which is five, and the complete
    // crackleSpotWell6 is not reached. emberSpotMedium1 has no spot 0 before it, so Medium counts
    // none.
    set.add ("art_json", R"({ "layout": {
        "crackleSpotWell0": [1, 1, 1, 1], "crackleSpotWell1": [1, 1, 1, 1], "crackleSpotWell2": [1, 1, 1, 1],
        "crackleSpotWell3": [1, 1, 1, 1], "crackleSpotWell4": [1, 1, 1, 1], "crackleSpotWell5": [1, 1, 1],
        "crackleSpotWell6": [1, 1, 1, 1], "emberSpotRare0": [2, 2, 2, 2], "emberSpotRare1": [2, 2, 2, 2],
        "emberSpotMedium1": [2, 2, 2, 2] } })");
    const auto tile = rk::test::makePng (4, 4, juce::Colours::grey);
    // mouthRare3 is missing, so the mouth count is 3 in spite of mouthRare4, and mouthMedium3 does
    // not fill the gap. dripWell1 without dripWell0 counts as none. The page drawings are there to
    // keep the editor out of its fallback.
    for (const char* name : { "panel", "pageMedium", "pageWell", "mouthRare0", "mouthRare1", "mouthRare2", "mouthRare4",
                              "mouthMedium3", "dripMedium0", "dripMedium1", "dripWell1" })
        set.add (std::string (name) + "_1x_png", tile);

    CharrelProcessor processor;
    FaceEditorProbe editor (processor, set.source());
    ASSERT_TRUE (editor.hasFace());
    EXPECT_EQ (editor.face.mouthFrameCount, 3);
    EXPECT_EQ (editor.face.crackleSpotCount, (std::array<int, 3>{ 0, 0, 5 }));
    EXPECT_EQ (editor.face.emberSpotCount, (std::array<int, 3>{ 2, 0, 0 }));
    EXPECT_EQ (editor.face.dripCount, (std::array<int, 3>{ 0, 2, 0 }));
}

TEST (FaceEditor, FallsBackWithoutTheWellDrawing)
{
    // The base name carries no scale, so this drops the drawing at every size.
    const auto withoutWell = face::test::faceArtVariant ([] (const juce::String& base) { return base == "pageWell"; });
    CharrelProcessor processor;
    FaceEditorProbe editor (processor, withoutWell->source());
    ASSERT_FALSE (editor.hasFace());

    for (juce::Component* shown : { (juce::Component*) &editor.driveKnob, (juce::Component*) &editor.blendKnob,
                                    (juce::Component*) &editor.pageSelector, (juce::Component*) &editor.heatLight })
    {
        EXPECT_EQ (shown->getParentComponent(), &editor) << shown->getName();
        EXPECT_TRUE (shown->isVisible()) << shown->getName();
    }
    for (auto& button : editor.wordButtons)
        EXPECT_EQ (button.getParentComponent(), nullptr);
    EXPECT_FALSE (editor.animator.isTimerRunning());
    // The probe replaces the pointer source only where the editor has set one, so an empty one
    // here means the fallback set none.
    EXPECT_FALSE (editor.pointerSource);
    EXPECT_FALSE (editor.face.dissolveNoise.isValid());
    EXPECT_FALSE (editor.face.dissolveMask.isValid());
    EXPECT_EQ (editor.face.mouthFrameCount, 0);

    editor.setSize (560, 560);
    // The light and the selector are centred across the window: 256 + 24 and 60 + 220 are both
    // 280, half of 560.
    EXPECT_EQ (editor.heatLight.getBounds(), juce::Rectangle<int> (256, 352, 48, 48));
    EXPECT_EQ (editor.pageSelector.getBounds(), juce::Rectangle<int> (60, 424, 440, 50));
    EXPECT_EQ (editor.driveKnob.getBounds(), juce::Rectangle<int> (234, 89, 71, 71)) << "the manifest's, not grown";

    // The editor's own paint is the framework's backdrop alone: the same picture as a bare base
    // editor on the same art draws.
    rk::test::ProbeEditor base (processor, withoutWell->source());
    base.setSize (560, 560);
    const auto painted = rk::test::paintedBy (editor);
    const auto reference = rk::test::paintedBy (base);
    int differing = 0;
    for (int y = 0; y < 560; ++y)
        for (int x = 0; x < 560; ++x)
            differing += painted.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
    // Differing pixels are counted and checked once, so a mismatch gives one number rather than up
    // to 313,600 failures.
    EXPECT_EQ (differing, 0);
}

TEST (FaceEditor, OpensOnMediumWithoutADissolve)
{
    CharrelProcessor processor;
    // The page and the drive are set before the editor exists, so it has to read them while it is
    // built rather than hear of a change.
    setPage (processor, 1);
    processor.parameters.getParameter ("drive")->setValueNotifyingHost (0.5f);

    FaceEditorProbe editor (processor);
    EXPECT_EQ (editor.face.shownPage, 1);
    // Equal pages with the progress at 1 mean a finished dissolve, so nothing fades in from Rare
    // on opening.
    EXPECT_EQ (editor.face.dissolveFromPage, 1);
    EXPECT_EQ (editor.face.dissolveProgress, 1.0f);
    EXPECT_EQ (toggleStates (editor), (std::vector<bool>{ false, true, false }));
    EXPECT_EQ (editor.pageSelector.getSelectedId(), 2);
    EXPECT_FLOAT_EQ (editor.face.lastDrive, 0.5f);
    // The mouth's position and its painted copy start at the value that belongs to this drive, not
    // at zero.
    EXPECT_FLOAT_EQ (editor.face.mouthPos, 0.4f);
    EXPECT_FLOAT_EQ (editor.face.paintedMouthPos, 0.4f);
}

TEST (FaceEditor, HoverReadoutOnBlendOnly)
{
    CharrelProcessor processor;
    FaceEditorProbe editor (processor);
    editor.setSize (560, 560);

    struct Case
    {
        rk::Knob& knob;
        bool readout;
    };
    for (const auto& c : { Case{ editor.driveKnob, false }, Case{ editor.blendKnob, true } })
    {
        SCOPED_TRACE (c.knob.getName());
        EXPECT_TRUE (c.knob.hasArt());
        EXPECT_EQ (c.knob.hasHoverReadout(), c.readout);
        // The enter event is handed straight to the knob, so the test does not depend on where the
        // real pointer is.
        c.knob.mouseEnter (rk::controltest::mouseEvent (c.knob, c.knob.getLocalBounds().getCentre().toFloat()));
        // The flag above is the setting; this checks its effect, that hovering opens the value
        // window on Blend and leaves it hidden on Drive.
        EXPECT_EQ (c.knob.valueWindow.isVisible(), c.readout);
    }
}
