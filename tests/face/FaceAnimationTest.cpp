/*
 * Runs the editor's face one tick at a time on made-up inputs and checks what each tick leaves
 * behind: levels, hits, warmth, pupils, mouth, particle pools, repainted areas, window paints and
 * heap allocations. Each case starts from a fresh FaceUnderTest or brings the face to a known
 * state first, and most expected values come from the closed form of a decay or follower over
 * steps of a sixtieth of a second. The tests about pointer, minimising and painting put the editor
 * in a real X11 window, and some of them pump the message loop by hand between ticks.
 */
#include "FaceTickDriver.h"

#include "engine/AllocationCounter.h"
#include "face/Wobble.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>

namespace juce
{
// The message loop's own step (juce_events), for delivering the window's events without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace face::test;

constexpr float frameSeconds = 1.0f / 60.0f;

FaceInputs playing (float levelDb, int page = 0)
{
    FaceInputs in;
    in.levelDb = levelDb;
    in.page = page;
    return in;
}

// The level keeps its default here; a test that needs the last level still published sets it
// afterwards.
FaceInputs stopped (int page = 0)
{
    FaceInputs in;
    in.blocks = false;
    in.page = page;
    return in;
}

bool poolsEmpty (const FaceState& face)
{
    // Generic, because it is applied to five different pools; a pool counts as empty when none of
    // its entries is alive, whatever old data they hold.
    const auto empty = [] (const auto& pool)
    {
        for (const auto& p : pool)
            if (p.alive)
                return false;
        return true;
    };
    return empty (face.sparks) && empty (face.drops) && empty (face.flashes) && empty (face.spatter)
           && empty (face.embers);
}

/** Ticks a stopped face until it has made its last repaint, and a little longer. */
void settle (FaceUnderTest& t, const FaceInputs& in, int seconds = 30)
{
    // The default of 30 seconds makes 1800 ticks.
    for (int i = 0; i < seconds * 60; ++i)
        t.tick (in);
}

/** The eyes' centre of a page in editor pixels, from the layout. */
juce::Point<float> eyeCentre (FaceEditorProbe& editor, const char* page)
{
    const auto a = editor.toScreen (editor.designRect (juce::String ("eye") + page + "0")).getCentre();
    const auto b = editor.toScreen (editor.designRect (juce::String ("eye") + page + "1")).getCentre();
    return (a + b) * 0.5f;
}

//==============================================================================
TEST (FaceTick, FirstTickTakesASixtiethWhateverTheClock)
{
    FaceUnderTest t;
    t.editor->clockMs = 987654.0;
    // There is no earlier tick to measure from, so neither the large clock value nor the 5 s gap
    // may reach the face clock.
    t.tick (playing (-6.0f), 5000.0);
    EXPECT_EQ (t.editor->face.faceClock, frameSeconds);
}

TEST (FaceTick, TimeStepIsClampedToAMillisecondAndATenth)
{
    struct Case
    {
        double gapMs;
        float dt;
    };
    const Case cases[] = { { 2000.0, 0.1f }, { 0.2, 0.001f }, { 20.0, 0.02f }, { 100.0, 0.1f } };

    FaceUnderTest t;
    // The first tick has a fixed step whatever the gap, so it is spent before the cases are
    // measured.
    t.tick (playing (-6.0f));
    for (const auto& c : cases)
    {
        // Starting from zero makes the clock after one tick equal to that tick's step.
        t.editor->face.faceClock = 0.0f;
        t.tick (playing (-6.0f), c.gapMs);
        EXPECT_FLOAT_EQ (t.editor->face.faceClock, c.dt) << c.gapMs << " ms";
    }
}

TEST (FaceTick, PageChangeDissolvesOverTwoTicksAndEmptiesThePools)
{
    FaceUnderTest t;
    FaceInputs loud = playing (0.0f, 0);
    loud.drive = 90.0f;
    // One loud second fills the pools; without live particles the check that the page change
    // empties them would prove nothing.
    for (int i = 0; i < 60; ++i)
        t.tick (loud);
    ASSERT_FALSE (poolsEmpty (t.editor->face));

    loud.page = 1;
    t.tick (loud);
    // A reference, so the checks after later ticks read the current state and not a copy.
    const auto& face = t.editor->face;
    EXPECT_EQ (face.dissolveFromPage, 0);
    EXPECT_EQ (face.shownPage, 1);
    EXPECT_NEAR (face.dissolveProgress, frameSeconds / 0.03f, 1.0e-6f);
    EXPECT_NEAR (face.dissolveProgress, 0.556f, 0.001f);
    EXPECT_TRUE (poolsEmpty (face));

    t.tick (loud);
    // Two steps would add up to 1.11, so the progress is capped at exactly 1. The pools are still
    // empty on this tick.
    EXPECT_EQ (face.dissolveProgress, 1.0f);
    EXPECT_TRUE (poolsEmpty (face));

    // Afterwards the new page emits again.
    for (int i = 0; i < 30; ++i)
        t.tick (loud);
    EXPECT_FALSE (poolsEmpty (face));
}

TEST (FaceTick, TheSeventhTickWithoutABlockReadsSilence)
{
    FaceUnderTest t;
    const float levelDb = -10.0f;
    // The range from -48 to 0 dB maps to 0 to 1, so -10 dB gives 38/48, about 0.792.
    const float level01 = (levelDb + 48.0f) / 48.0f;
    for (int i = 0; i < 30; ++i)
        t.tick (playing (levelDb));

    auto in = stopped();
    in.levelDb = levelDb; // still published, as the processor leaves it
    for (int i = 1; i <= 6; ++i)
    {
        t.tick (in);
        EXPECT_FLOAT_EQ (t.editor->face.levelSlow, level01) << "unchanged tick " << i;
    }
    t.tick (in);
    // From the seventh tick the target is zero: the slow level falls at 4 per second to about
    // 0.741, the fast one with a 70 ms time constant to about 0.624.
    EXPECT_NEAR (t.editor->face.levelSlow, level01 * std::exp (-4.0f * frameSeconds), 1.0e-6f);
    EXPECT_NEAR (t.editor->face.levelFast, level01 * std::exp (-frameSeconds / 0.07f), 1.0e-6f);
}

TEST (FaceTick, AStepFromSilenceIsAHit)
{
    FaceUnderTest t;
    for (int i = 0; i < 10; ++i)
        t.tick (playing (-200.0f));
    // The input of -200 dB is held at a floor of -100 dB, which is where the smoothing below
    // starts.
    ASSERT_EQ (t.editor->face.smoothedDb, -100.0f);

    t.tick (playing (-10.0f));
    const auto& face = t.editor->face;
    // A hit sets both values to 1 and they already decay within the same tick, to about 0.870 and
    // 0.946. The smoothed level covers only 4.7 % of the 90 dB step, reaching about -95.8 dB.
    EXPECT_NEAR (face.hitFlash, std::exp (-frameSeconds / 0.12f), 1.0e-6f);
    EXPECT_NEAR (face.hitDecay, std::exp (-frameSeconds / 0.3f), 1.0e-6f);
    EXPECT_NEAR (face.smoothedDb, -100.0f + (1.0f - std::exp (-frameSeconds / 0.35f)) * 90.0f, 1.0e-3f);
}

TEST (FaceTick, AQuietStepIsNoHit)
{
    FaceUnderTest t;
    for (int i = 0; i < 10; ++i)
        t.tick (playing (-200.0f));
    // A jump of 75 dB from the floor, yet no hit: the size of the step alone does not decide it,
    // the level reached counts too.
    t.tick (playing (-25.0f));
    EXPECT_EQ (t.editor->face.hitFlash, 0.0f);
    EXPECT_EQ (t.editor->face.hitDecay, 0.0f);
}

TEST (FaceTick, WarmthShowsTheThermalStateOnRareAlone)
{
    struct Case
    {
        int page;
        float thermal;
        float warm;
    };
    // On page 0 a state of 0.005 shows as none while 0.02 passes unchanged; the other two pages
    // stay cold even at 0.7.
    const Case cases[] = {
        { 0, 0.005f, 0.0f }, { 0, 0.02f, 0.02f }, { 0, 0.7f, 0.7f }, { 1, 0.7f, 0.0f }, { 2, 0.7f, 0.0f }
    };
    for (const auto& c : cases)
    {
        // A new face for each case, so that no warmth is left over from the one before.
        FaceUnderTest t;
        auto in = playing (-12.0f, c.page);
        in.thermalMemory = c.thermal;
        t.tick (in);
        EXPECT_EQ (t.editor->face.warm, c.warm) << "page " << c.page << ", thermal " << c.thermal;
    }
}

TEST (FaceTick, IdleRareCoolsOffOverFourSeconds)
{
    FaceUnderTest t;
    auto in = playing (-12.0f);
    in.thermalMemory = 0.8f;
    t.tick (in);
    in.blocks = false;
    for (int i = 0; i < 6; ++i)
        t.tick (in);
    // Six ticks without a block still count as playing, so the warmth has not begun to fall. The
    // 60 ticks after them cool it by exp (-0.25), from 0.8 to about 0.623.
    EXPECT_FLOAT_EQ (t.editor->face.warm, 0.8f);
    for (int i = 0; i < 60; ++i)
        t.tick (in);
    EXPECT_NEAR (t.editor->face.warm, 0.8f * std::exp (-0.25f * 60.0f * frameSeconds), 1.0e-4f);
}

TEST (FaceTick, DriveMovedWithoutAudioRepaintsUntilTheMouthSettles)
{
    FaceUnderTest t;
    t.editor->setVisible (true);
    // The face must be at rest first, or repaints left over from its start would be taken for the
    // drive's.
    settle (t, stopped());
    auto in = stopped();
    in.drive = 50.0f;
    setParameter (t.processor, "drive", in.drive); // the knob's own repaint comes before the ticks
    // Installed after the parameter is set, so the knob's own repaint is not recorded.
    auto& recorder = RepaintRecorder::installOn (*t.editor);
    std::vector<int> repaintedTicks;
    for (int i = 0; i < 600; ++i)
    {
        recorder.areas.clear();
        t.tick (in);
        if (!recorder.areas.empty())
        {
            repaintedTicks.push_back (i);
            EXPECT_EQ (recorder.areas.size(), 1u);
            EXPECT_EQ (recorder.areas.front(), t.editor->contentSquare());
        }
    }

    // Full repaints from the tick of the change while the spring moves, then none at all.
    ASSERT_GE (repaintedTicks.size(), 2u);
    EXPECT_EQ (repaintedTicks.front(), 0);
    EXPECT_LT (repaintedTicks.back(), 120);
    // Exact equality: the spring ends on its target of 0.4 with no speed left, and does not just
    // creep towards it, which is what lets the repaints stop.
    EXPECT_EQ (t.editor->face.mouthPos, 0.8f * 0.5f);
    EXPECT_EQ (t.editor->face.mouthVel, 0.0f);
}

TEST (FaceTick, AFarPointerKeepsThePupilsInsideTheUnitDisc)
{
    FaceUnderTest t;
    OnScreen window (*t.editor);
    auto& editor = *t.editor;
    const juce::Point<float> offset (5000.0f, -3000.0f);
    aimPointerAt (editor, eyeCentre (editor, "Rare") + offset);

    // Five seconds is a hundred time constants of the 50 ms follower, so the pupils have arrived;
    // the bound is checked on the way there as well.
    for (int i = 0; i < 300; ++i)
    {
        t.tick (playing (-12.0f));
        EXPECT_LE (std::hypot (editor.face.pupilX, editor.face.pupilY), 1.0f + 1.0e-6f);
    }

    // Each axis saturates separately, so a far pointer gives nearly (1, -1), of length 1.41.
    // Dividing by the length brings it back to the rim, about (0.707, -0.707).
    const float reach = 140.0f * editor.editorScale();
    const float tx = std::tanh (offset.x / reach), ty = std::tanh (offset.y / reach);
    const float length = std::hypot (tx, ty);
    EXPECT_NEAR (editor.face.pupilX, tx / length, 1.0e-4f);
    EXPECT_NEAR (editor.face.pupilY, ty / length, 1.0e-4f);
}

TEST (FaceTick, ThePupilsFollowTheirTargetWithAFiftyMillisecondFollower)
{
    FaceUnderTest t;
    OnScreen window (*t.editor);
    auto& editor = *t.editor;
    // Half the reach of 140, so the target is tanh (0.5), about 0.462; one tick covers 28 % of it,
    // about 0.131.
    const juce::Point<float> offset (70.0f * editor.editorScale(), 0.0f);
    aimPointerAt (editor, eyeCentre (editor, "Rare") + offset);

    t.tick (playing (-12.0f));
    EXPECT_NEAR (editor.face.pupilX, std::tanh (0.5f) * (1.0f - std::exp (-frameSeconds / 0.05f)), 1.0e-3f);
    EXPECT_NEAR (editor.face.pupilY, 0.0f, 1.0e-3f);
}

TEST (FaceTick, AHiddenEditorsPupilsHold)
{
    FaceUnderTest t;
    auto& editor = *t.editor;
    editor.pointer = juce::Point<float> (4000.0f, 4000.0f);
    ASSERT_FALSE (editor.isShowing());

    for (int i = 0; i < 60; ++i)
        t.tick (playing (-6.0f));
    EXPECT_EQ (editor.face.pupilX, 0.0f);
    EXPECT_EQ (editor.face.pupilY, 0.0f);
    // Only the pupils hold: the level and the clock go on while the editor is hidden.
    EXPECT_GT (editor.face.levelSlow, 0.0f);
    EXPECT_GT (editor.face.faceClock, 0.0f);
}

/** Sets the window manager's WM_STATE of the component's window (1 normal, 3 iconic) from a
    connection of its own, as a window manager would, then lets the message loop take the window's
    events until the component is showing or not as that state says (for at most two seconds). */
bool setWindowManagerState (juce::Component& component, long state)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (component.getWindowHandle());
    const Atom wmState = XInternAtom (display, "WM_STATE", False);
    // Xlib takes 32-bit property data as an array of long, even where long has 64 bits. The second
    // element is the icon window, here none.
    const long data[2] = { state, 0 };
    XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (data), 2);
    // Makes the server handle the change before the wait below starts.
    XSync (display, False);
    XCloseDisplay (display);

    const bool showing = state != 3;
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    // Sleeps only when no message was pending, so queued events are taken without delay.
    while (component.isShowing() != showing && juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    return component.isShowing() == showing;
}

TEST (FaceTick, AMinimisedWindowsPupilsHoldAndFollowAgainOnceItIsRestored)
{
    // The window manager minimises the window by its WM_STATE: the editor is then not showing.
    FaceUnderTest t;
    OnScreen window (*t.editor);
    auto& editor = *t.editor;
    // No tick has run yet, so the pupils are still at zero and any movement while minimised would
    // show.
    aimPointerAt (editor, eyeCentre (editor, "Rare") + juce::Point<float> (70.0f * editor.editorScale(), 0.0f));
    ASSERT_TRUE (editor.isShowing());

    ASSERT_TRUE (setWindowManagerState (editor, 3)) << "the minimised window still shows";
    for (int i = 0; i < 10; ++i)
        t.tick (playing (-12.0f));
    EXPECT_EQ (editor.face.pupilX, 0.0f);

    ASSERT_TRUE (setWindowManagerState (editor, 1)) << "the restored window does not show";
    t.tick (playing (-12.0f));
    EXPECT_GT (editor.face.pupilX, 0.0f);
}

TEST (FaceTick, AtRestOnlyAMovingPointerRepaintsAndOnlyTheEyes)
{
    for (int page = 0; page < 3; ++page)
    {
        FaceUnderTest t;
        OnScreen window (*t.editor);
        auto& editor = *t.editor;
        const char* word = page == 0 ? "Rare" : page == 1 ? "Medium" : "Well";
        const auto centre = eyeCentre (editor, word);
        aimPointerAt (editor, centre);

        auto in = playing (-3.0f, page);
        for (int i = 0; i < 120; ++i)
            t.tick (in);
        in = stopped (page);
        settle (t, in);

        auto& recorder = RepaintRecorder::installOn (editor);
        for (int i = 0; i < 600; ++i)
            t.tick (in);
        EXPECT_TRUE (recorder.areas.empty()) << word << ": still pointer";

        const auto eye0 = editor.toScreen (editor.designRect (juce::String ("eye") + word + "0"));
        const auto eye1 = editor.toScreen (editor.designRect (juce::String ("eye") + word + "1"));
        const auto box = eye0.getUnion (eye1);
        // Two pixels wider on each side than both eyes together, then rounded outwards to whole
        // pixels; a repaint has to match this area exactly.
        const juce::Rectangle<float> grown (box.getX() - 2.0f, box.getY() - 2.0f, box.getWidth() + 4.0f,
                                            box.getHeight() + 4.0f);
        const auto eyeArea = grown.getSmallestIntegerContainer();

        int repaints = 0;
        for (int i = 0; i < 120; ++i)
        {
            // A tenth of a radian per tick takes the pointer almost twice round the eyes at a
            // radius of 200 pixels.
            const float angle = 0.1f * (float) i;
            aimPointerAt (editor, centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * 200.0f);
            recorder.areas.clear();
            t.tick (in);
            for (const auto& area : recorder.areas)
                EXPECT_EQ (area, eyeArea) << word;
            repaints += (int) recorder.areas.size();
        }
        EXPECT_GT (repaints, 100) << word << ": moving pointer";
    }
}

TEST (FaceTick, TheWindowPaintsATicksRepaintBeforeTheTickReturns)
{
    // The window's own refresh may come just before the tick in the same message: the tick's
    // repaint must not wait for the refresh after that one.
    FaceUnderTest t;
    OnScreen window (*t.editor);
    auto& editor = *t.editor;
    ASSERT_TRUE (editor.isShowing());
    // Between ticks the window's events come in, among them the X server's word that it has
    // copied the last frame: until then the window paints nothing new, and a tick finds its
    // frame kept for the next refresh.
    const auto takeEvents = []
    {
        const auto end = juce::Time::getMillisecondCounter() + 30;
        while (juce::Time::getMillisecondCounter() < end)
            if (!juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    };
    // How many of `ticks` ticks painted the window before they returned.
    const auto paintedWithin = [&] (const FaceInputs& in, int ticks)
    {
        int painted = 0;
        for (int i = 0; i < ticks; ++i)
        {
            takeEvents();
            // The count is read after the events are taken, so paints they caused are not credited
            // to the tick.
            const auto before = editor.paintsSoFar;
            t.tick (in);
            painted += editor.paintsSoFar > before ? 1 : 0;
        }
        return painted;
    };

    // A new window's first frames may take the server longer.
    paintedWithin (playing (-6.0f), 5);
    // Three of the 30 ticks may miss, for frames the server has not finished copying in time.
    EXPECT_GE (paintedWithin (playing (-6.0f), 30), 27);

    // Once the face is at rest and the pointer still, a tick paints nothing.
    settle (t, stopped());
    EXPECT_EQ (paintedWithin (stopped(), 10), 0);
}

TEST (FaceTick, APlayingFaceAllocatesNothingPerTick)
{
    for (int page = 0; page < 3; ++page)
    {
        FaceUnderTest t;
        t.editor->setVisible (true);
        t.editor->pointer = juce::Point<float> (300.0f, 200.0f);
        FaceInputs hot = playing (-1.0f, page);
        hot.drive = 95.0f;
        hot.heat = 0.9f;
        hot.thermalMemory = 0.8f;
        hot.gridBlocking = 0.7f;
        hot.slewBiteRate = 0.9f;
        // Two seconds of warm-up stay outside the count, which begins where the scope is made.
        for (int i = 0; i < 120; ++i)
            t.tick (hot);

        AllocationCounter::Scope scope;
        for (int i = 0; i < 300; ++i)
        {
            // Every twentieth tick drops to -30 dB and the next jumps back by 29 dB, so the count
            // covers sudden level changes too.
            hot.levelDb = i % 20 == 0 ? -30.0f : -1.0f;
            t.tick (hot);
        }
        EXPECT_EQ (scope.count(), 0) << "page " << page;
    }
}

TEST (FaceTick, WobbleIsTheSumOfItsThreeSines)
{
    struct Case
    {
        float t, phase, speed;
    };
    const Case cases[] = { { 0.0f, 0.0f, 9.0f }, { 1.25f, 3.3f, 9.0f }, { 7.0f, -2.0f, 0.5f } };
    for (const auto& c : cases)
    {
        // Worked out in double as the reference. The weights 0.5, 0.3 and 0.2 add up to 1, so the
        // sum stays within -1 and 1; the first case has every sine at zero.
        const double u = (double) c.t * c.speed, p = c.phase;
        const double expected = 0.5 * std::sin (1.7 * p + 1.31 * u) + 0.3 * std::sin (2.93 * u + 0.61 * p)
                                + 0.2 * std::sin (5.27 * u + 2.31 * p);
        EXPECT_NEAR (wobble (c.t, c.phase, c.speed), expected, 1.0e-5);
    }
}
} // namespace
