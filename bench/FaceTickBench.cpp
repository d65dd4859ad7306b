// Prints what the face's 60 Hz tick costs: heap allocations per tick on a playing face, the time per
// tick (wall and CPU) while playing hot on each page with busy pools, and, with the real editor in a
// window (run under Xvfb), the paint calls a second of a face played hot at its first size and at
// twice its pixels, and the paint calls a resting face causes with the pointer still and moving.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/FaceTickBench [--no-window]

#include "tests/engine/AllocationCounter.h"
#include "tests/face/FaceTickDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using face::test::FaceEditorProbe;
using face::test::setParameter;

// Indexed by the value given to the "page" parameter, so the order matters: 0 is Rare, 2 is Well.
// The names also go into eyeName, where page 1 and eye 0 make "eyeMedium0", so changing one
// changes which design rectangle is looked up.
const char* const pageNames[] = { "Rare", "Medium", "Well" };
// About 16.67 ms. The headless run adds this to the editor's clock before a tick, so 2000 ticks
// cover 33.3 s of face time however fast the loop runs.
constexpr double tickMs = 1000.0 / 60.0;

/** Publishes one hot block: loud, driven, warm, blocking and slew-limited, with a hit now and then. */
void publishHotBlock (CharrelProcessor& processor, int i)
{
    processor.heat = 0.9f;
    // One block in 20 drops to 0.05 and the next returns to 0.9, so at 60 blocks a second there is
    // a jump in level three times a second. The pattern needs a caller that passes a rising i.
    processor.outputLevel = i % 20 == 0 ? 0.05f : 0.9f;
    processor.thermalMemory = 0.8f;
    // Cycles through seven steps, from 0.3 at i = 0 to 0.3 + 0.6 * 6 / 7, about 0.81, at i = 6.
    // Seven and twenty share no factor, so the pair of patterns repeats only after 140 blocks.
    processor.gridBlocking = 0.3f + 0.6f * (float) (i % 7) / 7.0f;
    processor.slewBiteRate = 0.9f;
    // The peaks are raised from the fields just written, so these calls must follow the
    // assignments above.
    processor.outputPeak.raise (processor.outputLevel);
    processor.gridPeak.raise (processor.gridBlocking);
    // The length of a 512-sample block at 48 kHz, about 10.7 ms.
    processor.blockSeconds = 512.0f / 48000.0f;
    // Counted up last, once the block's values are in place. When the callers stop publishing, the
    // counter stands still, which is how the resting phases begin.
    ++processor.blockCounter;
}

template <typename Pool>
void fillFreeSlots (Pool& pool)
{
    for (auto& p : pool)
    {
        // Particles the face emitted itself are left as they are; only dead slots are taken, so a
        // second call on a full pool changes nothing.
        if (p.alive)
            continue;
        // Starting from a default particle clears whatever the slot's last user left. The life of
        // a million is far above the length of a run, be it counted as 2000 ticks, 33.3 s or
        // 33,333 ms.
        p = FaceParticle();
        p.life = 1.0e6f;
        p.alive = true;
    }
}

void fillAllPools (FaceState& face)
{
    fillFreeSlots (face.sparks);
    fillFreeSlots (face.drops);
    fillFreeSlots (face.flashes);
    fillFreeSlots (face.spatter);
    fillFreeSlots (face.embers);
}

double threadCpuSeconds()
{
    // Reads the CPU time of the calling thread, so time spent waiting or preempted is left out.
    // Only the difference of two readings on the same thread means anything.
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct TickCost
{
    // Both start far above any real cost so that the first run's figures replace them in std::min.
    double wallUs = 1.0e30, cpuUs = 1.0e30;
    // A sum over all runs, unlike the times, which are minima: an allocation in a single run must
    // still show.
    long allocations = 0;
    int live = 0;
};

/** The fastest of several runs of hot ticks on one page; `fullPools` keeps every slot alive. */
TickCost measureHotTicks (int page, bool fullPools)
{
    // Declared before the editor, which is built on it, so that it is destroyed after it.
    CharrelProcessor processor;
    FaceEditorProbe editor (processor);
    // Ticks must come only from the loops below; the editor's own timer would add ticks that the
    // divisor does not count.
    editor.animator.stopTimer();
    editor.setVisible (true);
    editor.pointer = juce::Point<float> (400.0f, 300.0f);
    setParameter (processor, "page", (float) page);
    setParameter (processor, "drive", 95.0f);

    // Runs on through the warm-up and all the runs, so the block pattern and counter carry on
    // without a restart between them.
    int block = 0;
    // The block is published and the clock moved before the tick, so that the tick finds both new.
    // The cost of publishing is therefore part of the measured time.
    const auto hotTick = [&]
    {
        publishHotBlock (processor, block++);
        editor.clockMs += tickMs;
        editor.tick();
    };
    // Four seconds of face time, uncounted, so that pools and levels have filled and first-use
    // allocations are over before measuring.
    for (int i = 0; i < 240; ++i)
        hotTick();

    TickCost cost;
    // main repeats these two numbers in its heading and as the divisor for allocations per tick;
    // change them together.
    constexpr int runs = 9, ticksPerRun = 2000;
    for (int run = 0; run < runs; ++run)
    {
        // Topped up before every run, since slots may have come free in the last one, and ahead of
        // the allocation scope and the clocks so that filling is not measured.
        if (fullPools)
            fillAllPools (editor.face);
        AllocationCounter::Scope allocations;
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        for (int i = 0; i < ticksPerRun; ++i)
            hotTick();
        const double cpu = threadCpuSeconds() - cpuStart;
        const std::chrono::duration<double, std::micro> wall = std::chrono::steady_clock::now() - wallStart;
        // The minimum drops runs disturbed by other work on the machine. Wall and CPU minima are
        // taken separately and may come from different runs.
        cost.wallUs = std::min (cost.wallUs, wall.count() / ticksPerRun);
        cost.cpuUs = std::min (cost.cpuUs, 1.0e6 * cpu / ticksPerRun);
        cost.allocations += allocations.count();
    }
    // A snapshot after the last run, not an average.
    cost.live = face::test::liveParticles (editor.face);
    return cost;
}

//==============================================================================
/** The real editor, ticking on the real clock from its own timer, counting its paint calls and,
    apart from them, the repaints its ticks ask for (through the component's cached-image hook, which
    lets every request through to the window). */
class CountingEditor : public FaceEditorProbe
{
public:
    explicit CountingEditor (CharrelProcessor& p) : FaceEditorProbe (p)
    {
        // Replaces the animator's callback so that a timer tick still does its work through
        // tick(), but with its allocations counted and inTick raised around it. Paints and repaint
        // requests that arrive in between are credited to the tick by that flag.
        animator.callback = [this]
        {
            AllocationCounter::Scope scope;
            inTick = true;
            tick();
            inTick = false;
            tickAllocations += scope.count();
            ++ticks;
        };
        // The component takes ownership of the hook, so it is not deleted here.
        setCachedComponentImage (new RequestCounter (*this));
    }

    // Real time in place of the clock that measureHotTicks steps by hand, and the same clock that
    // Script times its phases with.
    double nowMs() const override { return juce::Time::getMillisecondCounterHiRes(); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        // Keyed by the clip's text, so paints of the same area share one entry, and the counts add
        // up to paints.
        ++areas[g.getClipBounds().toString().toStdString()];
        // Opened after the map entry is made, so that this class's own string and node stay out of
        // the paint's figure.
        AllocationCounter::Scope scope;
        FaceEditorProbe::paint (g);
        // A tick has the window paint what it repainted before it returns.
        if (inTick)
            tickPaintAllocations += scope.count();
    }

    // Called between phases, on the message thread and outside a tick, so inTick needs no reset.
    void resetCounts()
    {
        paints = 0;
        ticks = 0;
        tickAllocations = tickPaintAllocations = 0;
        tickRequests = 0;
        areas.clear();
    }

    int paints = 0, ticks = 0, tickRequests = 0;
    // The paint figure is a part of the tick figure, not an addition to it: a paint made during a
    // tick runs inside the tick's scope as well.
    long tickAllocations = 0, tickPaintAllocations = 0;
    std::map<std::string, int> areas;

private:
    struct RequestCounter : juce::CachedComponentImage
    {
        explicit RequestCounter (CountingEditor& e) : editor (e) {}
        // JUCE calls this for a component drawn by its parent. The editor is itself the desktop
        // window and is painted directly, so leaving this empty loses no drawing; it would show
        // nothing as a child.
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return count(); }
        bool invalidate (const juce::Rectangle<int>&) override { return count(); }
        void releaseResources() override {}
        bool count()
        {
            // Requests made outside a tick, such as those from opening the window, pass through
            // uncounted.
            editor.tickRequests += editor.inTick ? 1 : 0;
            return true;
        }
        CountingEditor& editor;
    };

    bool inTick = false;
};

/** Runs timed phases on the message loop: each phase calls its step at 60 Hz for its length. */
class Script : private juce::Timer
{
public:
    // Either function may be empty. A phase of 0 seconds never calls its step: the first timer
    // callback that reaches it runs atEnd and moves on, which makes it a one-off action in the
    // sequence.
    struct Phase
    {
        double seconds;
        std::function<void()> step;
        std::function<void()> atEnd;
    };

    explicit Script (std::vector<Phase> p) : phases (std::move (p)) {}

    // Blocks until the last phase has ended. There must be at least one phase, because
    // timerCallback indexes the list before it compares against its size.
    void run()
    {
        phaseStart = juce::Time::getMillisecondCounterHiRes();
        startTimerHz (60);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

private:
    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        auto& phase = phases[current];
        if (now - phaseStart >= phase.seconds * 1000.0)
        {
            if (phase.atEnd)
                phase.atEnd();
            // Uses the time read on entry, so time spent in atEnd counts towards the next phase:
            // after a 300 ms atEnd, a 2 s phase has about 1.7 s left.
            phaseStart = now;
            if (++current == phases.size())
            {
                // The timer must stop here, as current is now one past the end and another
                // callback would index outside the list.
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
            return;
        }
        if (phase.step)
            phase.step();
    }

    std::vector<Phase> phases;
    size_t current = 0;
    double phaseStart = 0.0;
};

void printAreas (const CountingEditor& editor)
{
    // The map sorts by text, so the areas come in string order, with "10 ..." before "2 ...".
    for (const auto& [area, count] : editor.areas)
        std::printf ("      %5d x  (%s)\n", count, area.c_str());
}

/** Allocations inside the three JUCE calls a tick makes on a window: the tick's own code makes none
    (see the headless figures), so whatever a tick allocates on screen is the window system's. */
void printPeerAllocations (CountingEditor& editor, juce::Rectangle<int> area)
{
    // Each call gets its own scope, and its count is read before the scope closes, so the three
    // figures do not mix.
    long counts[3]{};
    {
        AllocationCounter::Scope scope;
        juce::ignoreUnused (editor.isShowing());
        counts[0] = scope.count();
    }
    {
        AllocationCounter::Scope scope;
        juce::ignoreUnused (editor.getLocalPoint (nullptr, juce::Point<float> (100.0f, 100.0f)));
        counts[1] = scope.count();
    }
    {
        AllocationCounter::Scope scope;
        editor.repaint (area);
        counts[2] = scope.count();
    }
    std::printf ("         allocations in JUCE's window calls: isShowing %ld, getLocalPoint %ld, repaint %ld\n",
                 counts[0], counts[1], counts[2]);
}

/** One page's session in a window: play, stop, settle, then count with the pointer still and
    moving. Appends its phases to `phases`; the editor lives from the first phase to the last. */
struct RestingSession
{
    explicit RestingSession (int pageIndex) : page (pageIndex) {}

    juce::String eyeName (int i) const { return juce::String ("eye") + pageNames[page] + juce::String (i); }

    void open()
    {
        // Built when the session's turn comes rather than in the constructor, so only one
        // session's window is open at a time.
        processor = std::make_unique<CharrelProcessor>();
        editor = std::make_unique<CountingEditor> (*processor);
        setParameter (*processor, "page", (float) page);
        setParameter (*processor, "drive", 60.0f);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The midpoint between the two eyes' centres: (100, 50) and (140, 50) give (120, 50). It
        // is in the editor's own coordinates, which is why localPointToGlobal is applied to it
        // below.
        eyes = (editor->toScreen (editor->designRect (eyeName (0))).getCentre()
                + editor->toScreen (editor->designRect (eyeName (1))).getCentre())
               * 0.5f;
        // The pointer is held in global coordinates, so this has to wait until the editor is on
        // the desktop and has a position. The offset puts it 170 pixels from the eyes' midpoint.
        editor->pointer = editor->localPointToGlobal (eyes + juce::Point<float> (150.0f, 80.0f));
        editor->resetCounts();
    }

    // The lambdas keep this, so the session must stay at the same address until the script has
    // run.
    void addPhases (std::vector<Script::Phase>& phases)
    {
        phases.push_back ({ 0.0, {}, [this] { open(); } });
        phases.push_back ({ playSeconds, [this] { publishHotBlock (*processor, block++); },
                            [this]
                            {
                                std::printf ("  %-6s playing,                 %2.0f s: %5d ticks, %3d paint calls, %ld "
                                             "allocations in the ticks (%ld in the editor's paints they have "
                                             "the window make)\n",
                                             pageNames[page], playSeconds, editor->ticks, editor->paints,
                                             editor->tickAllocations, editor->tickPaintAllocations);
                            } });
        // With no step, no more blocks are published. Resetting at the end keeps what the face
        // paints while settling out of the resting figures.
        phases.push_back ({ settleSeconds, {}, [this] { editor->resetCounts(); } });
        phases.push_back ({ stillSeconds,
                            {},
                            [this]
                            {
                                std::printf ("  %-6s at rest, pointer still,  %2.0f s: %5d ticks, %3d paint calls, %3d "
                                             "repaints asked for by the ticks\n",
                                             pageNames[page], stillSeconds, editor->ticks, editor->paints,
                                             editor->tickRequests);
                                printAreas (*editor);
                                editor->resetCounts();
                            } });
        phases.push_back ({ movingSeconds,
                            [this]
                            {
                                // 0.05 radians at 60 Hz over 5 s is 15 radians, about 2.4 turns
                                // around the eyes, moving some 11 pixels a step on the 220 pixel
                                // circle.
                                angle += 0.05f;
                                editor->pointer = editor->localPointToGlobal (
                                    eyes + juce::Point<float> (std::cos (angle), std::sin (angle)) * 220.0f);
                            },
                            [this]
                            {
                                // Both eyes' rectangles joined, grown by 2 pixels and rounded
                                // outwards: a span of 10.4 to 50.2 becomes 8 to 53. It is in the
                                // same coordinates as the listed paint areas, so the two can be
                                // compared.
                                const auto eyeBox = editor->toScreen (editor->designRect (eyeName (0)))
                                                        .getUnion (editor->toScreen (editor->designRect (eyeName (1))))
                                                        .expanded (2.0f)
                                                        .getSmallestIntegerContainer();
                                std::printf ("  %-6s at rest, pointer moving, %2.0f s: %5d ticks, %3d paint calls, %3d "
                                             "repaints asked for by the ticks, %ld allocations in the ticks (%ld in "
                                             "the editor's paints); eyes' box (%s) of a %d x %d window\n",
                                             pageNames[page], movingSeconds, editor->ticks, editor->paints,
                                             editor->tickRequests, editor->tickAllocations,
                                             editor->tickPaintAllocations, eyeBox.toString().toRawUTF8(),
                                             editor->getWidth(), editor->getHeight());
                                printAreas (*editor);
                                // Comes after the figures are printed and before the window goes,
                                // since it asks for a repaint of its own and needs a live window.
                                printPeerAllocations (*editor, eyeBox);
                                editor->removeFromDesktop();
                                // The editor goes before the processor it was built on.
                                editor.reset();
                                processor.reset();
                            } });
    }

    static constexpr double playSeconds = 2.0, settleSeconds = 22.0, stillSeconds = 10.0, movingSeconds = 5.0;
    int page;
    std::unique_ptr<CharrelProcessor> processor;
    std::unique_ptr<CountingEditor> editor;
    juce::Point<float> eyes;
    int block = 0;
    float angle = 0.0f;
};
/** The message thread's CPU time so far, in ms: the window's paints and the ticks run on it. */
double messageThreadCpuMs()
{
    timespec now{};
    // Gives the message thread's time only when called on that thread, as it is here from the
    // phases' ends, which a JUCE timer runs.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec * 1.0e-6;
}

/** Well played hot in a window `side` pixels square: the paint calls a second the window system
    carries out, and the message thread's share of a core, beside the wall time. */
struct PlayingSession
{
    PlayingSession (int windowSide, bool throughFrame) : side (windowSide), framed (throughFrame) {}

    void addPhases (std::vector<Script::Phase>& phases)
    {
        phases.push_back ({ 0.0,
                            {},
                            [this]
                            {
                                processor = std::make_unique<CharrelProcessor>();
                                setParameter (*processor, "page", 2.0f);
                                setParameter (*processor, "drive", 95.0f);
                                editor = std::make_unique<CountingEditor> (*processor);
                                // Chosen before the window is shown, so all of the session's
                                // painting goes one way; the printed label follows the same flag.
                                editor->compositeInFrame = framed;
                                editor->setSize (side, side);
                                editor->addToDesktop (0);
                                editor->setVisible (true);
                            } });
        // A second to come up to the level, then counted.
        phases.push_back ({ 1.0, [this] { publishHotBlock (*processor, block++); },
                            [this]
                            {
                                // Counts, wall clock and CPU clock start together, so the rates
                                // below cover one and the same span.
                                editor->resetCounts();
                                startWallMs = juce::Time::getMillisecondCounterHiRes();
                                startCpuMs = messageThreadCpuMs();
                            } });
        phases.push_back (
            { countSeconds, [this] { publishHotBlock (*processor, block++); },
              [this]
              {
                  // Measured rather than taken from countSeconds, because a phase ends on the
                  // first callback past its length: 300 paints in 5010 ms are 59.9 a second, and
                  // 1503 ms of CPU are 30.0 % of a core.
                  const double wall = juce::Time::getMillisecondCounterHiRes() - startWallMs;
                  const double cpu = messageThreadCpuMs() - startCpuMs;
                  std::printf ("  Well playing hot, %4d x %4d window, %-18s %5.1f paint calls a second (goal "
                               ">= 55), %5.1f ticks a second; message thread %5.1f %% of a core (%.0f ms CPU "
                               "in %.0f ms wall)\n",
                               side, side, framed ? "frame:" : "reference painter:", editor->paints * 1000.0 / wall,
                               editor->ticks * 1000.0 / wall, 100.0 * cpu / wall, cpu, wall);
                  editor->removeFromDesktop();
                  editor.reset();
                  processor.reset();
              } });
    }

    static constexpr double countSeconds = 5.0;
    int side;
    bool framed;
    std::unique_ptr<CharrelProcessor> processor;
    std::unique_ptr<CountingEditor> editor;
    int block = 0;
    double startWallMs = 0.0, startCpuMs = 0.0;
};
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it outlives every JUCE object below. The headless part needs it too,
    // as it creates an editor.
    juce::ScopedJuceInitialiser_GUI juce;
    // Only the first argument is looked at, and only this exact word turns the window part off.
    const bool window = !(argc > 1 && juce::String (argv[1]) == "--no-window");

    std::printf ("Face tick, playing hot (drive 95, loud, warm, grid blocking, slew-limited), best of 9 x 2000 "
                 "ticks at 60 Hz steps\n");
    std::printf ("%-8s %-20s %10s %10s %14s %6s\n", "page", "pools", "wall us", "cpu us", "allocs/tick", "live");
    for (int page = 0; page < 3; ++page)
    {
        for (const bool full : { false, true })
        {
            const auto cost = measureHotTicks (page, full);
            // The allocations are a total over 9 runs of 2000 ticks, so a single one in 18,000
            // ticks still prints as 0.0001.
            std::printf ("%-8s %-20s %10.3f %10.3f %14.4f %6d\n", pageNames[page],
                         full ? "every slot alive" : "as emitted", cost.wallUs, cost.cpuUs,
                         (double) cost.allocations / (9.0 * 2000.0), cost.live);
        }
    }
    std::printf ("(goal: under 20 us a tick, 0 allocations)\n\n");

    if (!window)
        return 0;

    // One script for both parts: the message loop runs once.
    std::vector<std::unique_ptr<PlayingSession>> playing;
    std::vector<std::unique_ptr<RestingSession>> sessions;
    std::vector<Script::Phase> phases;
    // The heading is a phase of its own so that it is printed when its turn comes, not while the
    // list is being built.
    phases.push_back ({ 0.0,
                        {},
                        []
                        {
                            std::printf ("Real editor in a window, real clock, playing (the face at its first size and "
                                         "at twice its pixels):\n");
                        } });
    for (const int side : { 756, 1680 })
        for (const bool framed : { true, false })
        {
            // Held by pointer because the phases keep the session's address, which must not change
            // when the vector grows.
            playing.push_back (std::make_unique<PlayingSession> (side, framed));
            playing.back()->addPhases (phases);
        }
    phases.push_back ({ 0.0,
                        {},
                        []
                        {
                            std::printf ("\nReal editor in a window, real clock: 2 s playing, audio stopped, 22 s to "
                                         "settle, then counted\n");
                        } });
    // One page takes 2 + 22 + 10 + 5 = 39 s. With the four playing sessions of 6 s each, the
    // script runs for a little over 141 s.
    for (int page = 0; page < 3; ++page)
    {
        sessions.push_back (std::make_unique<RestingSession> (page));
        sessions.back()->addPhases (phases);
    }
    // Returns once the last phase is done; both session vectors are still alive until then, as the
    // phases need.
    Script (std::move (phases)).run();
    std::printf ("(goal: no paint call with the pointer still; only the eyes' box while it moves. A paint call\n"
                 " beyond the ticks' requests is the window system's own, e.g. JUCE's X11 window redrawing after\n"
                 " it dropped its back buffer, idle for 3 s)\n");
    return 0;
}
