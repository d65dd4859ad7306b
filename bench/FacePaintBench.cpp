// Prints what painting the face costs in the default 756 x 756 window: a full animated frame (Well,
// hot, every particle pool full; then hot Rare and Medium) at display scales 1, 2 and 3, a page dissolve frame (the
// page new at that size, then shown before) and a repaint of the eyes alone, as wall and CPU time per paint,
// each through the frame and, taken in turns with it, through the reference painter that draws every layer with
// juce::Graphics; then where a frame's time goes step by step (reference painter), the decoded art the face holds at
// each art scale, and whether closing the last editor frees it. Run under a (virtual) X display.
// "FacePaintBench frames" prints the full frames, the eyes and the steps alone; "FacePaintBench profile PAGE SCALE
// PAINTS [cold] [SIDE]" paints one hot page over and over through the frame for a profiler (in a window SIDE
// pixels square when given), then prints its times and a digest of the pixels painted (the same digest before and after
// a change to the painter: the same pixels); "cold" walks 64 MB of other memory before each paint, as a host's other
// work does between frames; "FacePaintBench resampling" times the still layers' resampling alone, pixman's against our
// own; "FacePaintBench mix" times the dissolve's mix alone at the first tick's mask, four, eight and sixteen pixels at
// a time; "FacePaintBench opening" a page change a moment after the window opened; "FacePaintBench wide" the full frame
// through the SSE2, AVX2 and AVX-512 paths; "FacePaintBench knob SCALE PAINTS" the Drive knob's paint alone, where it
// sits over the face.

#include "face/DissolveMask.h"
#include "face/FaceResources.h"
#include "face/FramePlacement.h"
#include "face/LevelBilinear.h"
#include "face/PixelBlock.h"
#include "face/ScreenMask.h"
#include "tests/face/FaceScenes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <pixman.h>
#include <random>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
using face::test::FaceEditorProbe;
using face::test::FaceUnderTest;

constexpr int windowSide = 756;
constexpr int runs = 40;

double threadCpuMs()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec * 1.0e-6;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Minor page faults of this thread so far: first touches of memory fresh from the system. */
long threadPageFaults()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Timing
{
    double wallMedian, wallBest, cpuMedian;
    long pageFaultsMedian;
};

/** A paint to time, after `before` (not timed), through the frame or the reference painter. */
struct TimedPaint
{
    std::function<void()> before, paint;
    bool throughFrame = true;
};

/** Two paints taken in turns, so that a change in the machine's speed falls on both alike. */
std::pair<Timing, Timing> timeInTurns (FaceEditorProbe& editor, const TimedPaint& first, const TimedPaint& second)
{
    std::vector<double> wall[2], cpu[2];
    std::vector<long> faults[2];
    for (int i = -2; i < runs; ++i)
        for (int which = 0; which < 2; ++which)
        {
            const auto& step = which == 0 ? first : second;
            editor.compositeInFrame = step.throughFrame;
            step.before();
            const double w0 = wallMs(), c0 = threadCpuMs();
            const long f0 = threadPageFaults();
            step.paint();
            if (i < 0)
                continue;
            wall[which].push_back (wallMs() - w0);
            cpu[which].push_back (threadCpuMs() - c0);
            faults[which].push_back (threadPageFaults() - f0);
        }
    editor.compositeInFrame = true;
    const auto timing = [&] (int which)
    {
        std::sort (wall[which].begin(), wall[which].end());
        std::sort (cpu[which].begin(), cpu[which].end());
        std::sort (faults[which].begin(), faults[which].end());
        return Timing{ wall[which][wall[which].size() / 2], wall[which].front(), cpu[which][cpu[which].size() / 2],
                       faults[which][faults[which].size() / 2] };
    };
    return { timing (0), timing (1) };
}

/** Memory beyond what the last-level cache holds, touched to push a paint's data out of the
    caches, as the 16 ms between a host's frames do. */
class CacheEvicter
{
public:
    explicit CacheEvicter (size_t bytes = 64u << 20) : memory (bytes, 1) {}
    void evict()
    {
        for (size_t k = 0; k < memory.size(); k += 64)
            memory[k] = (char) (memory[k] + 1);
    }

private:
    std::vector<char> memory;
};

/** The same paint through the frame and through the reference painter, each run after `before`
    (not timed), the two taken in turns. */
std::pair<Timing, Timing> timeBothPainters (FaceEditorProbe& editor, const std::function<void()>& before,
                                            const std::function<void()>& paint)
{
    return timeInTurns (editor, { before, paint, true }, { before, paint, false });
}

/** The same paint through the frame and through the reference painter (every layer drawn with
    juce::Graphics), the two taken in turns so that the machine's load falls on both alike. */
std::pair<Timing, Timing> timeBothPainters (FaceEditorProbe& editor, const std::function<void()>& paint)
{
    return timeBothPainters (
        editor, [] {}, paint);
}

/** A paint of the whole window (children included) into `image` at a physical scale, optionally
    clipped to an editor rectangle, as a repaint of that rectangle would be. */
void paintWindow (FaceEditorProbe& editor, juce::Image& image, float scale, juce::Rectangle<int> clip = {})
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (!clip.isEmpty())
        g.reduceClipRegion (clip);
    editor.paintEntireComponent (g, false);
}

void printTiming (const char* what, float scale, const Timing& t, double goalMs, double reference = 0.0)
{
    std::printf ("  %-34s scale %.0f: %7.3f ms wall (best %7.3f), %7.3f ms CPU", what, scale, t.wallMedian, t.wallBest,
                 t.cpuMedian);
    if (goalMs > 0.0)
        std::printf ("   goal <= %.2f ms", goalMs);
    if (reference > 0.0)
        std::printf ("   %.2f x the full frame", t.wallMedian / reference);
    std::printf ("\n");
}

/** A line for the frame's painter, then one for the reference painter and the ratio of the two. */
void printBoth (const char* what, float scale, const std::pair<Timing, Timing>& t, double goalMs,
                double reference = 0.0)
{
    printTiming (what, scale, t.first, goalMs, reference);
    std::printf ("  %-34s          %7.3f ms wall (best %7.3f), %7.3f ms CPU   the frame takes %.2f x its time\n",
                 "  reference painter", t.second.wallMedian, t.second.wallBest, t.second.cpuMedian,
                 t.first.cpuMedian / t.second.cpuMedian);
}

/** The base names of every image of the face's resource set. */
std::set<juce::String> imageNames()
{
    std::set<juce::String> names;
    for (int i = 0; i < FaceResources::resourceCount; ++i)
    {
        const juce::String id (FaceResources::resourceNames[i]);
        if (id.endsWith ("x_png"))
            names.insert (id.dropLastCharacters (6));
    }
    return names;
}

/** Bytes of decoded pictures the store holds (width x height x 4 each), by art scale. */
std::array<juce::int64, 3> decodedBytes (FaceEditorProbe& editor)
{
    std::array<juce::int64, 3> bytes{};
    for (const auto& name : imageNames())
        if (auto* image = editor.art.findImage (name))
            for (size_t scale = 0; scale < 3; ++scale)
                if (const auto& picture = image->entries[scale].image; picture.isValid())
                    bytes[scale] += (juce::int64) picture.getWidth() * picture.getHeight() * 4;
    return bytes;
}

double megabytes (juce::int64 bytes) { return (double) bytes / (1024.0 * 1024.0); }

class CacheProbe : public FaceEditorProbe
{
public:
    using FaceEditorProbe::FaceEditorProbe;
    using rk::EditorBase::artCache;
};

/** Gives the editor the default window's size; a picture of that window's pixels at `scale`. */
juce::Image windowImage (FaceEditorProbe& editor, float scale, int editorSide = windowSide)
{
    editor.setSize (editorSide, editorSide);
    const int side = juce::roundToInt ((float) editorSide * scale);
    return juce::Image (juce::Image::ARGB, side, side, true);
}

/** The hot scene of a page: Rare glowing, Medium's valve and drops, Well with every pool busy. */
void sceneHot (FaceEditorProbe& editor, int page)
{
    if (page == 2)
        face::test::sceneWellAllPoolsBusy (editor);
    else if (page == 1)
        face::test::sceneMediumValveAndDrops (editor);
    else
        face::test::sceneHotRare (editor);
}

/** A page change while playing at 60 Hz, up to its one blended frame: the window showed Rare at
    rest, then the tick saw the change to Well (every particle has died); with the cache emptied
    first when the page is to be new at this size. */
void showPageChange (FaceEditorProbe& editor, juce::Image& image, float scale, bool firstShowing)
{
    if (firstShowing)
        editor.layerCache.clear();
    face::test::sceneWellAllPoolsBusy (editor);
    face::test::sceneAtRest (editor, 0);
    paintWindow (editor, image, scale);
    face::test::sceneDissolve (editor, 0, 2);
    face::test::endAllParticles (editor.face);
}

/** Ticks until the editor has made every page's still layers ahead; the longest tick's wall and
    CPU time, how many ticks it took and their sum (wall). */
struct PrebuildRun
{
    double longestWall = 0.0, longestCpu = 0.0, totalWall = 0.0;
    int ticks = 0;
    /** What the cache holds once every page is made. */
    juce::int64 bytes = 0;
};

PrebuildRun tickUntilPrebuilt (FaceEditorProbe& editor)
{
    PrebuildRun run;
    do
    {
        editor.clockMs += 1000.0 / 60.0;
        const double w0 = wallMs(), c0 = threadCpuMs();
        editor.tick();
        const double wall = wallMs() - w0, cpu = threadCpuMs() - c0;
        run.longestWall = std::max (run.longestWall, wall);
        run.longestCpu = std::max (run.longestCpu, cpu);
        run.totalWall += wall;
        ++run.ticks;
        // The art decodes on a thread of its own meanwhile, as it would between real ticks.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (editor.layerCache.prebuilding() && run.ticks < 100000);
    run.bytes = editor.layerCache.bytesHeld();
    return run;
}

/** A page change by host automation once the ticks have made every page ahead (the page left was
    shown first at this size, the one it comes to never), and the longest tick of that prebuild. */
void benchPrebuild (FaceEditorProbe& editor, juce::Image& image, float scale, double fullFrameMs)
{
    PrebuildRun longest;
    const auto change = timeBothPainters (
        editor,
        [&]
        {
            editor.layerCache.clear();
            face::test::sceneAtRest (editor, 0);
            paintWindow (editor, image, scale);
            const auto run = tickUntilPrebuilt (editor);
            if (editor.compositeInFrame && run.longestWall > longest.longestWall)
                longest = run;
            face::test::sceneWellAllPoolsBusy (editor);
            face::test::sceneDissolve (editor, 0, 2);
            face::test::endAllParticles (editor.face);
        },
        [&] { paintWindow (editor, image, scale); });
    printBoth ("page change, after the prebuild", scale, change, 16.0, fullFrameMs);
    std::printf (
        "  %-34s scale %.0f: %7.3f ms wall, %7.3f ms CPU (longest tick of %d, %.1f ms in all; goal <= 16 ms)\n",
        "prebuild, longest tick", scale, longest.longestWall, longest.longestCpu, longest.ticks, longest.totalWall);
    std::printf ("  %-34s          %.1f MB of still layers once every page is made\n", "", megabytes (longest.bytes));
}

void benchPaintTimes (bool framesOnly)
{
    std::printf ("Paint time per frame, %d x %d window (editor scale %.2f), median of %d:\n", windowSide, windowSide,
                 windowSide / 560.0, runs);
    double fullAtOne = 0.0;
    for (const float scale : { 1.0f, 2.0f, 3.0f })
    {
        FaceUnderTest subject (2, 100.0f);
        auto& editor = *subject.editor;
        auto image = windowImage (editor, scale);

        face::test::sceneWellAllPoolsBusy (editor);
        const auto full = timeBothPainters (editor, [&] { paintWindow (editor, image, scale); });
        const double goal = scale == 1.0f ? 1.5 : scale == 2.0f ? 5.0 : 12.0;
        printBoth ("full frame, Well hot, pools full", scale, full, goal);
        // The same frame with its data pushed out of the caches first, in turns with it: in a
        // host, other processes run between frames, and a paint finds little of its data cached.
        CacheEvicter caches;
        const auto cold = timeInTurns (editor, { [&] { caches.evict(); }, [&] { paintWindow (editor, image, scale); } },
                                       { [] {}, [&] { paintWindow (editor, image, scale); } });
        std::printf ("  %-34s          caches cold: %7.3f ms wall, %7.3f ms CPU, %.2f x the frame in turns with it\n",
                     "", cold.first.wallMedian, cold.first.cpuMedian, cold.first.wallMedian / cold.second.wallMedian);
        face::test::sceneHotRare (editor);
        printBoth ("full frame, Rare hot", scale,
                   timeBothPainters (editor, [&] { paintWindow (editor, image, scale); }), goal);
        face::test::sceneMediumValveAndDrops (editor);
        printBoth ("full frame, Medium smoke and drops", scale,
                   timeBothPainters (editor, [&] { paintWindow (editor, image, scale); }), goal);
        if (scale == 1.0f)
            fullAtOne = full.first.wallMedian;
        if (!framesOnly)
        {

            // A page change while playing at 60 Hz: the window showed the old page, then the tick saw
            // the change (every particle has died) and the one blended frame is painted; first with
            // the new page never shown before at this size, then with the page shown earlier.
            for (const bool firstShowing : { true, false })
            {
                const auto dissolve = timeBothPainters (
                    editor, [&] { showPageChange (editor, image, scale, firstShowing); },
                    [&] { paintWindow (editor, image, scale); });
                printBoth (firstShowing ? "page change, nothing made ahead" : "page change, page shown before", scale,
                           dissolve, 16.0, full.first.wallMedian);
                std::printf ("  %-34s          the blended frame against the full frame: %.2f x (goal <= 1.3 x)%s\n",
                             "", dissolve.first.wallMedian / full.first.wallMedian,
                             firstShowing
                                 ? " (wall); it resamples the\n                                              new "
                                   "page's still layers, which the frames after it reuse"
                                 : " (wall)");
                // Memory fresh from the system costs a fault on its first touch of each page.
                std::printf ("  %-34s          page faults a paint: %ld (the full frame: %ld)\n", "",
                             dissolve.first.pageFaultsMedian, full.first.pageFaultsMedian);
            }
            // The same ratio with the two frames taken in turns. The full frame follows a paint
            // through the reference painter, as above, so that the window does not show it yet.
            const auto turns = timeInTurns (
                editor,
                { [&] { showPageChange (editor, image, scale, false); }, [&] { paintWindow (editor, image, scale); } },
                { [&]
                  {
                      face::test::sceneWellAllPoolsBusy (editor);
                      editor.compositeInFrame = false;
                      paintWindow (editor, image, scale);
                      editor.compositeInFrame = true;
                  },
                  [&] { paintWindow (editor, image, scale); } });
            std::printf ("  %-34s          in turns with the full frame: %.3f ms against %.3f ms wall, %.2f x "
                         "(CPU %.2f x; goal <= 1.3 x)\n",
                         "", turns.first.wallMedian, turns.second.wallMedian,
                         turns.first.wallMedian / turns.second.wallMedian,
                         turns.first.cpuMedian / turns.second.cpuMedian);

            benchPrebuild (editor, image, scale, full.first.wallMedian);
        }

        // The eyes alone are repainted only while the face rests and the pointer moves.
        FaceUnderTest resting (2, 100.0f);
        resting.editor->setSize (windowSide, windowSide);
        face::test::sceneAtRest (*resting.editor, 2);
        resting.editor->face.pupilX = 0.3f;
        const auto eyeBox = resting.editor->toScreen (resting.editor->designRect ("eyeWell0"))
                                .getUnion (resting.editor->toScreen (resting.editor->designRect ("eyeWell1")))
                                .expanded (2.0f)
                                .getSmallestIntegerContainer();
        const auto eyes =
            timeBothPainters (*resting.editor, [&] { paintWindow (*resting.editor, image, scale, eyeBox); });
        printBoth ("eyes only (clipped to the eye box)", scale, eyes, 0.0);
    }
    std::printf ("  (goals: full frame <= 1.5 / 5 / 12 ms at scales 1 / 2 / 3 (%.2f at 1); dissolve <= 1.3 x full; "
                 "eyes alone no slower than the reference;\n   a page change holds the message thread <= 16 ms)\n\n",
                 fullAtOne);
}

/** The editor with the painter's steps run one by one, each timed, in the order a paint runs them. */
class StepProbe : public FaceEditorProbe
{
public:
    using FaceEditorProbe::FaceEditorProbe;

    static constexpr int stepCount = 17;
    static constexpr const char* stepNames[stepCount] = {
        "page drawing",
        "warm glow",
        "coals",
        "embers",
        "glisten",
        "indicator",
        "behind, cable",
        "transformer, valve",
        "mouth",
        "eyes",
        "cone, flaps, flames",
        "hanging drips",
        "drops",
        "smoke",
        "flashes",
        "spatter",
        "sparks",
    };

    /** One paint into g, adding each step's wall time in ms to `times`; through the frame, its fill
        comes first and its copy to g last. */
    void paintTimed (juce::Graphics& g, std::array<double, stepCount + 2>& times, bool throughFrame)
    {
        const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
        double start = wallMs();
        std::unique_ptr<juce::Graphics> frameGraphics;
        if (throughFrame)
        {
            if (faceFrame == nullptr)
                faceFrame = std::make_unique<FaceFrame> (framePictures);
            faceFrame->prepareIn (g, (contentSquare().toFloat() * physical).getSmallestIntegerContainer(), physical);
            frameGraphics = std::make_unique<juce::Graphics> (faceFrame->image());
            frameGraphics->addTransform (faceFrame->fromEditor());
            if (!pageCovers (*faceFrame, face.shownPage, art.displayScale (g)))
                faceFrame->fill (juce::Colours::black);
        }
        times[0] += wallMs() - start;
        auto& target = throughFrame ? *frameGraphics : g;
        const juce::ScopedValueSetter<FaceFrame*> into (frameTarget, throughFrame ? faceFrame.get() : nullptr);

        const PaintFrame frame{ target, editorScale(), art.displayScale (target), face.shownPage };
        layerCache.beginPaint (frame.s, designArea().getPosition(), physical,
                               throughFrame ? LayerCache::Resampling::pixman : LayerCache::Resampling::renderer);
        const juce::ScopedValueSetter<bool> caching (cachingStillLayers, true);
        const juce::ScopedValueSetter<int> painting (paintingPage, face.shownPage);
        const Shake shake = currentShake();
        const std::function<void()> steps[stepCount] = {
            [&] { paintBackground (target, frame.page, frame.ds); },
            [&] { paintWarmGlow (frame); },
            [&] { paintCoals (frame); },
            [&] { paintEmbers (frame); },
            [&] { paintGlisten (frame); },
            [&] { paintIndicator (frame); },
            [&] { paintBehindAndCable (frame, shake); },
            [&] { paintTransformerAndValve (frame, shake); },
            [&] { paintMouthFrames (frame); },
            [&] { paintEyes (frame); },
            [&] { paintConeFlapsFlames (frame); },
            [&] { paintHangingDrips (frame); },
            [&] { paintFallingDrops (frame); },
            [&] { paintSmoke (frame); },
            [&] { paintFlashes (frame); },
            [&] { paintSpatter (frame); },
            [&] { paintSparks (frame); },
        };
        for (int i = 0; i < stepCount; ++i)
        {
            start = wallMs();
            steps[i]();
            times[(size_t) i + 1] += wallMs() - start;
        }
        start = wallMs();
        if (throughFrame)
        {
            frameGraphics.reset();
            faceFrame->drawInto (g);
        }
        times[stepCount + 1] += wallMs() - start;
    }
};

void benchSteps()
{
    std::printf ("Where a full frame's time goes, ms per paint (mean of %d), through the reference painter and through "
                 "the frame:\n",
                 runs);
    std::printf ("  %-22s %17s %17s %17s %17s %17s\n", "", "Well, scale 1", "Well, scale 2", "Rare, scale 1",
                 "Rare, scale 2", "Medium, scale 2");
    std::printf ("  %-22s", "step");
    for (int c = 0; c < 5; ++c)
        std::printf (" %8s %8s", "ref.", "frame");
    std::printf ("\n");
    // Three columns a case: through the reference painter, through the frame, and through the
    // frame with the caches cold before each paint (as a host's paint finds them).
    std::array<std::array<double, StepProbe::stepCount + 2>, 15> columns{};
    int column = 0;
    const std::pair<int, float> cases[] = { { 2, 1.0f }, { 2, 2.0f }, { 0, 1.0f }, { 0, 2.0f }, { 1, 2.0f } };
    CacheEvicter caches;
    for (const auto& [page, scale] : cases)
    {
        CharrelProcessor processor;
        face::test::setPlainValue (processor, "drive", 100.0f);
        StepProbe editor (processor);
        auto image = windowImage (editor, scale);
        sceneHot (editor, page);
        for (int run = -2; run < runs; ++run)
            for (const int way : { 0, 1, 2 })
            {
                if (way == 2)
                    caches.evict();
                std::array<double, StepProbe::stepCount + 2> one{};
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                editor.paintTimed (g, one, way > 0);
                if (run >= 0)
                    for (size_t i = 0; i < one.size(); ++i)
                        columns[(size_t) (column + way)][i] += one[i] / runs;
            }
        column += 3;
    }
    // The reference painter and the frame, then the frame hot and cold.
    const auto printTable = [&] (const std::array<int, 2>& ways)
    {
        std::array<double, columns.size()> totals{};
        for (int i = 0; i < StepProbe::stepCount + 2; ++i)
        {
            const char* name = i == 0                          ? "(frame: fill)"
                               : i == StepProbe::stepCount + 1 ? "(frame: to the window)"
                                                               : StepProbe::stepNames[i - 1];
            std::printf ("  %-22s", name);
            for (size_t c = 0; c < columns.size(); ++c)
                if (c % 3 == (size_t) ways[0] || c % 3 == (size_t) ways[1])
                {
                    std::printf (" %8.3f", columns[c][(size_t) i]);
                    totals[c] += columns[c][(size_t) i];
                }
            std::printf ("\n");
        }
        std::printf ("  %-22s", "all");
        for (size_t c = 0; c < columns.size(); ++c)
            if (c % 3 == (size_t) ways[0] || c % 3 == (size_t) ways[1])
                std::printf (" %8.3f", totals[c]);
        std::printf ("\n\n");
    };
    printTable ({ 0, 1 });
    std::printf ("The same steps through the frame with its data in the caches and with 64 MB touched before each "
                 "paint:\n");
    std::printf ("  %-22s", "step");
    for (int c = 0; c < 5; ++c)
        std::printf (" %8s %8s", "hot", "cold");
    std::printf ("\n");
    printTable ({ 1, 2 });
}

void benchMemory()
{
    std::printf ("Decoded art held after painting every page at rest, played and dissolving, then ticking until every "
                 "page is made:\n");
    for (const float physical : { 1.0f, 2.0f, 3.0f })
    {
        for (const int side : { 560, windowSide })
        {
            CharrelProcessor processor;
            auto editor = std::make_unique<CacheProbe> (processor);
            editor->setSize (side, side);
            const int pixels = juce::roundToInt ((float) side * physical);
            juce::Image image (juce::Image::ARGB, pixels, pixels, true);
            const auto& scenes = face::test::sessionScenes();
            for (const auto& scene : scenes)
            {
                scene (*editor);
                for (int frame = 0; frame <= 12; ++frame)
                {
                    editor->face.mouthPos = (float) frame / 12.0f;
                    paintWindow (*editor, image, physical);
                }
            }
            const auto painted = editor->layerCache.bytesHeld();
            const auto prebuilt = tickUntilPrebuilt (*editor).bytes;
            const auto held = decodedBytes (*editor);
            const float ds = physical * (float) side / 560.0f;
            std::printf ("  window %d, display scale %.2f (art %dx): %6.1f MB  (1x %.1f, 2x %.1f, 3x %.1f); "
                         "still layers at window size %.1f MB, %.1f MB once the ticks made every page\n",
                         side, ds, editor->findLayer ("panel")->chooseScale (ds),
                         megabytes (held[0] + held[1] + held[2]), megabytes (held[0]), megabytes (held[1]),
                         megabytes (held[2]), megabytes (painted), megabytes (prebuilt));

            const std::weak_ptr<rk::ArtStoreCache> cache = editor->artCache;
            editor.reset();
            if (!cache.expired())
                std::printf ("  !! closing the last editor left the art cache alive\n");
        }
    }

    // Everything decoded at once: the upper bound of what one art scale can hold.
    for (const float ds : { 1.0f, 2.0f, 3.0f })
    {
        CharrelProcessor processor;
        auto editor = std::make_unique<CacheProbe> (processor);
        for (const auto& name : imageNames())
            if (auto* image = editor->art.findImage (name))
                image->imageForScale (ds);
        const auto held = decodedBytes (*editor);
        std::printf ("  every layer decoded at art scale %.0fx: %6.1f MB\n", ds,
                     megabytes (held[0] + held[1] + held[2]));
        const std::weak_ptr<rk::ArtStoreCache> cache = editor->artCache;
        editor.reset();
        std::printf ("  closing the last editor frees the cache and its pictures: %s\n",
                     cache.expired() ? "yes" : "NO");
    }
    std::printf ("  (goal at display scale 2: at most 64 MB)\n");
}

/** The still layers' resampling alone, as the page change at display scales 2 and 3 makes the
    page drawing (3x art, RGB) and a wide layer with alpha: pixman's bilinear composite (an RGB
    picture widened to 32-bit pixels first, as it needs) against LevelBilinear, which gives the same
    pixels. */
void benchLevelResampling()
{
    struct Case
    {
        const char* name;
        int sourceWidth, sourceHeight, screenWidth, screenHeight;
        bool rgb;
    };
    const Case cases[] = { { "page drawing, scale 2", 1680, 1680, 1512, 1512, true },
                           { "page drawing, scale 3", 1680, 1680, 2268, 2268, true },
                           { "layer with alpha, scale 2", 1524, 192, 1372, 174, false },
                           { "layer with alpha, scale 3", 1524, 192, 2058, 260, false } };
    std::printf ("Still layers resampled, ms CPU (median of 15): pixman, LevelBilinear\n");
    std::mt19937 random (3);
    for (const auto& c : cases)
    {
        const int stride = c.rgb ? 3 : 4;
        std::vector<juce::uint8> bytes ((size_t) (c.sourceWidth * c.sourceHeight * stride));
        for (auto& b : bytes)
            b = (juce::uint8) random();
        if (!c.rgb)
            for (size_t i = 0; i < bytes.size(); i += 4)
                for (int k = 0; k < 3; ++k)
                    bytes[i + (size_t) k] = (juce::uint8) juce::jmin (bytes[i + (size_t) k], bytes[i + 3]);
        std::vector<juce::uint32> widened ((size_t) (c.sourceWidth * c.sourceHeight));
        std::vector<juce::uint32> out ((size_t) (c.screenWidth * c.screenHeight));
        const auto toFrame = juce::AffineTransform::scale ((float) c.screenWidth / (float) c.sourceWidth,
                                                           (float) c.screenHeight / (float) c.sourceHeight)
                                 .translated (0.25f, 0.4f);
        const auto fromFrame = framePlacement::toPixman (toFrame.inverted());
        std::vector<double> pixmanMs, ownMs;
        juce::uint64 pixmanDigest = 0, ownDigest = 0;
        const auto digestOf = [&]
        {
            juce::uint64 d = 1469598103934665603ull;
            for (const auto p : out)
                d = (d ^ p) * 1099511628211ull;
            return d;
        };
        for (int run = 0; run < 15; ++run)
        {
            double c0 = threadCpuMs();
            const juce::uint32* pixels = reinterpret_cast<const juce::uint32*> (bytes.data());
            if (c.rgb)
            {
                for (int y = 0; y < c.sourceHeight; ++y)
                    LevelBilinear::widenRow (bytes.data() + (size_t) (y * c.sourceWidth * 3), 3, c.sourceWidth, false,
                                             widened.data() + (size_t) (y * c.sourceWidth));
                pixels = widened.data();
            }
            auto* source = pixman_image_create_bits (PIXMAN_a8r8g8b8, c.sourceWidth, c.sourceHeight,
                                                     const_cast<uint32_t*> (pixels), c.sourceWidth * 4);
            auto* target = pixman_image_create_bits (PIXMAN_a8r8g8b8, c.screenWidth, c.screenHeight, out.data(),
                                                     c.screenWidth * 4);
            pixman_image_set_transform (source, &fromFrame);
            pixman_image_set_filter (source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_set_repeat (source, PIXMAN_REPEAT_PAD);
            pixman_image_composite32 (PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, c.screenWidth,
                                      c.screenHeight);
            pixman_image_unref (source);
            pixman_image_unref (target);
            pixmanMs.push_back (threadCpuMs() - c0);
            pixmanDigest = digestOf();

            LevelBilinear level;
            c0 = threadCpuMs();
            level.start (bytes.data(), c.sourceWidth * stride, stride, c.sourceWidth, c.sourceHeight, c.rgb, fromFrame);
            level.resample (0, 0, c.screenWidth, c.screenHeight, out.data(), c.screenWidth);
            ownMs.push_back (threadCpuMs() - c0);
            ownDigest = digestOf();
        }
        std::sort (pixmanMs.begin(), pixmanMs.end());
        std::sort (ownMs.begin(), ownMs.end());
        std::printf ("  %-26s %4dx%-4d -> %4dx%-4d %7.3f %7.3f  (%.2f x)%s\n", c.name, c.sourceWidth, c.sourceHeight,
                     c.screenWidth, c.screenHeight, pixmanMs[7], ownMs[7], pixmanMs[7] / ownMs[7],
                     pixmanDigest == ownDigest ? "" : "  !! the pixels differ");
    }
}

/** The widths of the pixel loops, narrowest first. */
constexpr PixelLanes everyWidth[] = { PixelLanes::four, PixelLanes::eight, PixelLanes::sixteen };

/** Times `work` through each width of the pixel loops, the widths taken in turns, `timed` times
    each after `warmups`, with `useLanes` choosing the width; prints the medians, CPU (wall in
    brackets), and the narrowest's against the widest the processor took (a width it has not is
    left out), and leaves the widest in use. */
template <typename UseLanes, typename Work>
void timeWidthsInTurns (UseLanes&& useLanes, int warmups, int timed, Work&& work)
{
    std::vector<double> cpu[3], wall[3];
    for (int i = -warmups; i < timed; ++i)
        for (const auto lanes : everyWidth)
        {
            if (useLanes (lanes) != lanes)
                continue;
            const double w0 = wallMs(), c0 = threadCpuMs();
            work();
            if (i >= 0)
            {
                cpu[(size_t) lanes].push_back (threadCpuMs() - c0);
                wall[(size_t) lanes].push_back (wallMs() - w0);
            }
        }
    useLanes (PixelLanes::sixteen);

    static constexpr const char* names[] = { "four at a time", "eight", "sixteen" };
    size_t widest = 0;
    for (size_t k = 0; k < 3; ++k)
    {
        if (cpu[k].empty())
            continue;
        std::sort (cpu[k].begin(), cpu[k].end());
        std::sort (wall[k].begin(), wall[k].end());
        std::printf (" %s %6.3f (%6.3f),", names[k], cpu[k][cpu[k].size() / 2], wall[k][wall[k].size() / 2]);
        widest = k;
    }
    std::printf (" four against the widest: %.2f x\n", cpu[0][cpu[0].size() / 2] / cpu[widest][cpu[widest].size() / 2]);
}

/** The dissolve's mix into the face left alone, at the first tick's mask over the window at each
    scale: the SSE2, AVX2 and AVX-512 paths taken in turns, CPU time (wall in brackets). */
void benchMix()
{
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    juce::Image mask (juce::Image::SingleChannel, 140, 140, true);
    writeDissolveMask (editor.face.dissolveNoise, mask, (1.0f / 60.0f) / 0.03f);
    std::printf ("The dissolve's mix at the first tick's mask, ms (median of 40; wall in brackets):\n");
    for (const int scale : { 1, 2, 3 })
    {
        const int side = windowSide * scale;
        juce::Image over (juce::Image::ARGB, side, side, false), left (juce::Image::ARGB, side, side, false);
        juce::Random random (7);
        for (auto* image : { &over, &left })
        {
            const juce::Image::BitmapData bits (*image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side * bits.pixelStride; ++x)
                    bits.getLinePointer (y)[x] = (juce::uint8) random.nextInt (256);
        }
        ScreenMask mixer;
        std::printf ("  %4d x %-4d", side, side);
        timeWidthsInTurns (ScreenMask::useLanes, 2, 40, [&] { mixer.mixOver (mask, over, left); });
    }
}

/** A page change a moment after the window opened, while the other pages' art is still being
    decoded: ticks at 60 Hz (real time) with a paint after each, from the change until the new
    page has been shown whole; the longest tick plus paint, wall and CPU, and how long the change
    took to show. Each run opens a new editor, whose art is decoded anew. */
void benchChangeAfterOpening (float scale)
{
    double longestWall = 0.0, longestCpu = 0.0, slowestShowMs = 0.0;
    for (int run = 0; run < 5; ++run)
    {
        FaceUnderTest subject (2, 100.0f);
        auto& editor = *subject.editor;
        auto image = windowImage (editor, scale);
        sceneHot (editor, 2);
        const auto step = [&]
        {
            editor.clockMs = wallMs();
            const double w0 = wallMs(), c0 = threadCpuMs();
            editor.tick();
            paintWindow (editor, image, scale);
            longestWall = std::max (longestWall, wallMs() - w0);
            longestCpu = std::max (longestCpu, threadCpuMs() - c0);
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        };
        // The window opens and shows a few frames; then the page changes.
        for (int i = 0; i < 3; ++i)
            step();
        longestWall = longestCpu = 0.0;
        face::test::setPlainValue (subject.processor, "page", 1.0f);
        const double changed = wallMs();
        for (int i = 0; i < 200 && (editor.face.shownPage != 1 || editor.face.dissolveProgress < 1.0f); ++i)
            step();
        slowestShowMs = std::max (slowestShowMs, wallMs() - changed);
    }
    std::printf ("  %-34s scale %.0f: %7.3f ms wall, %7.3f ms CPU (the longest tick and paint of 5 changes; goal <= "
                 "16 ms); shown whole within %.0f ms\n",
                 "page change just after opening", scale, longestWall, longestCpu, slowestShowMs);
}

/** Three pictures with alpha the size the coals have on the screen at scale 2, over a frame of
    that scale's window: ink in most of their pixels, at opacities that change from blend to blend,
    blended one call after another or in one pass. */
struct CoalSizedLayers
{
    CoalSizedLayers()
    {
        frame.prepare ({ 0, 0, 2 * windowSide, 2 * windowSide }, 2.0f);
        frame.fill (juce::Colour (40, 30, 20));
        juce::Random random (11);
        for (auto& picture : pictures)
        {
            picture = juce::Image (juce::Image::ARGB, 1372, 174, true);
            const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < bits.height; ++y)
                for (int x = 0; x < bits.width; ++x)
                {
                    const auto alpha = (juce::uint8) (random.nextInt (5) == 0 ? 0 : random.nextInt (256));
                    reinterpret_cast<juce::PixelARGB*> (bits.getPixelPointer (x, y))
                        ->setARGB (alpha, (juce::uint8) (alpha * 7 / 8), (juce::uint8) (alpha / 2),
                                   (juce::uint8) (alpha / 5));
                }
        }
    }

    void blend (bool together)
    {
        frame.beginPaint();
        FaceFrame::ScreenLayer layers[3];
        for (size_t i = 0; i < 3; ++i)
        {
            layers[i] = { &pictures[i], corner, 0.2f + 0.1f * (float) ((round + i) % 8) };
            if (!together)
                frame.compositeAtScreenPixels (pictures[i], corner, layers[i].opacity);
        }
        if (together)
            frame.compositeAtScreenPixels (layers, 3);
        ++round;
    }

    FaceFrame frame;
    juce::Image pictures[3];
    const juce::Point<int> corner{ 70, 1090 };
    size_t round = 0;
};

/** CoalSizedLayers blended one call after another and in one pass, in turns, with the caches warm
    and with them flushed before each blend (as a host's paint finds them): ms CPU, wall in
    brackets. */
void benchLayersInOnePass()
{
    CoalSizedLayers layers;
    std::vector<unsigned char> flush ((size_t) 64 << 20, 1);
    std::printf ("Three coal-sized layers at scale 2, ms CPU median and tenth (wall median in brackets) of 400:\n");
    for (const bool flushed : { false, true })
    {
        std::vector<double> cpu[2], wall[2];
        for (int i = -20; i < 400; ++i)
            for (const bool together : { false, true })
            {
                if (flushed)
                    for (size_t k = 0; k < flush.size(); k += 64)
                        flush[k] = (unsigned char) (flush[k] + 1);
                const double w0 = wallMs(), c0 = threadCpuMs();
                layers.blend (together);
                if (i >= 0)
                {
                    cpu[together].push_back (threadCpuMs() - c0);
                    wall[together].push_back (wallMs() - w0);
                }
            }
        std::printf ("  caches %s:", flushed ? "flushed" : "warm");
        for (const bool together : { false, true })
        {
            std::sort (cpu[together].begin(), cpu[together].end());
            std::sort (wall[together].begin(), wall[together].end());
            std::printf (" %s %6.3f, tenth %6.3f (%6.3f);", together ? "in one pass" : "one after another",
                         cpu[together][cpu[together].size() / 2], cpu[together][cpu[together].size() / 10],
                         wall[together][wall[together].size() / 2]);
        }
        std::printf ("\n");
    }
}

/** The full frame of Well played hot through each width of the pixel loops, taken in turns, paint
    after paint: what the wide registers buy, side by side on one load. */
void benchWidePaths()
{
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    std::printf ("The full frame (Well hot) through the SSE2, AVX2 and AVX-512 paths, in turns, ms CPU (median of "
                 "300; wall in brackets):\n");
    for (const float scale : { 1.0f, 2.0f })
    {
        auto image = windowImage (editor, scale);
        sceneHot (editor, 2);
        std::printf ("  scale %.0f:", scale);
        timeWidthsInTurns (FaceFrame::useLanes, 5, 300, [&] { paintWindow (editor, image, scale); });
    }
    CoalSizedLayers layers;
    for (const bool together : { false, true })
    {
        std::printf ("  three coal-sized layers %s, scale 2:", together ? "in one pass" : "one after another");
        timeWidthsInTurns (FaceFrame::useLanes, 5, 300, [&] { layers.blend (together); });
    }
}

/** Paints nothing but page changes at one scale, `count` times, for a profiler: the page new at
    that size each time, or shown before; `freshMemory` gives back the memory of the pictures let
    go before each, as the first page change after the editor opens finds it. */
void profilePageChanges (float scale, bool firstShowing, int count, bool freshMemory)
{
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    auto image = windowImage (editor, scale);
    std::vector<double> cpu, wall;
    std::vector<long> faults;
    for (int i = 0; i < count; ++i)
    {
        showPageChange (editor, image, scale, firstShowing);
        if (freshMemory)
            PixelBlock::letOldSparesGo (0.0);
        const double w0 = wallMs(), c0 = threadCpuMs();
        const auto f0 = threadPageFaults();
        paintWindow (editor, image, scale);
        cpu.push_back (threadCpuMs() - c0);
        faults.push_back (threadPageFaults() - f0);
        wall.push_back (wallMs() - w0);
    }
    std::sort (cpu.begin(), cpu.end());
    std::sort (wall.begin(), wall.end());
    std::sort (faults.begin(), faults.end());
    std::printf ("page change at scale %.0f, %s: %.3f ms CPU median, %.3f best; %.3f ms wall median, %.3f best "
                 "(of %d); page faults a paint %ld\n",
                 scale,
                 !firstShowing ? "shown before"
                 : freshMemory ? "nothing made ahead, memory fresh"
                               : "nothing made ahead",
                 cpu[cpu.size() / 2], cpu.front(), wall[wall.size() / 2], wall.front(), count,
                 faults[faults.size() / 2]);
}

/** Paints one hot scene of `page` through the frame again and again at a physical scale, for a
    profiler to watch. */
void profileFullFrame (int page, float scale, int paints, bool cold, int editorSide)
{
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    auto image = windowImage (editor, scale, editorSide);
    sceneHot (editor, page);
    CacheEvicter caches (cold ? 64u << 20 : 0u);
    double wall = 0.0, cpu = 0.0;
    std::vector<double> each;
    for (int i = 0; i < paints; ++i)
    {
        caches.evict();
        const double w = wallMs(), c = threadCpuMs();
        paintWindow (editor, image, scale);
        each.push_back (threadCpuMs() - c);
        wall += wallMs() - w;
        cpu += each.back();
    }
    wall /= paints;
    cpu /= paints;
    std::sort (each.begin(), each.end());
    // A digest of the pixels painted, to tell whether a change to the painter kept them.
    juce::uint64 digest = 1469598103934665603ull;
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width * bits.pixelStride; ++x)
            digest = (digest ^ bits.getLinePointer (y)[x]) * 1099511628211ull;
    std::printf (
        "page %d, %d px, scale %.1f%s: %.3f ms wall, %.3f ms CPU a paint (mean of %d; CPU best %.3f, tenth %.3f, "
        "median %.3f, ninth tenth %.3f), pixels %016llx\n",
        page, editorSide, scale, cold ? ", caches cold" : "", wall, cpu, paints, each.front(), each[each.size() / 10],
        each[each.size() / 2], each[each.size() * 9 / 10], (unsigned long long) digest);
}

/** Paints the Drive knob alone (with its children) where it sits in the window, again and again
    as JUCE paints it over every frame of the face, at a physical scale: the knob's own share of a
    frame, without the face's noise around it. */
void profileKnob (float scale, int paints)
{
    FaceUnderTest subject (2, 100.0f);
    auto& editor = *subject.editor;
    auto image = windowImage (editor, scale);
    sceneHot (editor, 2);
    paintWindow (editor, image, scale);
    auto& knob = editor.driveKnob;
    const auto paintKnob = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setOrigin (knob.getPosition());
        g.reduceClipRegion (knob.getLocalBounds());
        knob.paintEntireComponent (g, false);
    };
    std::vector<double> cpu, wall;
    for (int i = 0; i < paints; ++i)
    {
        const double w = wallMs(), c = threadCpuMs();
        paintKnob();
        cpu.push_back (threadCpuMs() - c);
        wall.push_back (wallMs() - w);
    }
    std::sort (cpu.begin(), cpu.end());
    std::sort (wall.begin(), wall.end());
    std::printf ("drive knob, scale %.1f: %.1f us wall, %.1f us CPU a paint (medians of %d; CPU tenth %.1f)\n", scale,
                 1000.0 * wall[wall.size() / 2], 1000.0 * cpu[cpu.size() / 2], paints, 1000.0 * cpu[cpu.size() / 10]);
}
} // namespace

/** A turned picture composited alone, two pixels at a time (the AVX2 paths) against sixteen (the
    AVX-512 ones), in turns: a picture the cable's size, turned as the cable and the flaps turn and
    as far as the sixteen-pixel sampler takes, shrunk and enlarged. */
void benchTurnedPictures()
{
    juce::Random random (3);
    juce::Image picture (juce::Image::ARGB, 92, 344, true);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                              (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));
    std::printf ("A turned picture of 92 x 344 composited alone, ms CPU (median of 1000, in turns):\n");
    for (const auto& [angle, scale] : { std::pair (0.02f, 0.75f), std::pair (0.15f, 0.75f), std::pair (0.3f, 0.75f),
                                        std::pair (0.02f, 1.1f), std::pair (0.6f, 0.75f) })
    {
        const auto turn =
            juce::AffineTransform::rotation (angle, 46.0f, 172.0f).scaled (scale).translated (100.0f, 50.0f);
        FaceFrame frame;
        frame.prepare ({ 0, 0, 400, 400 }, 1.0f);
        frame.fill (juce::Colours::black);
        std::vector<double> times[2];
        for (int i = 0; i < 2000; ++i)
        {
            const int widest = i % 2;
            FaceFrame::useLanes (widest == 1 ? PixelLanes::sixteen : PixelLanes::eight);
            const double c = threadCpuMs();
            frame.composite (picture, turn, 1.0f);
            times[widest].push_back (threadCpuMs() - c);
        }
        FaceFrame::useLanes (PixelLanes::sixteen);
        for (auto& t : times)
            std::sort (t.begin(), t.end());
        const double two = times[0][times[0].size() / 2], sixteen = times[1][times[1].size() / 2];
        std::printf ("  turned %.2f rad, scaled %.2f: two at a time %.4f, sixteen %.4f: %.2f x\n", angle, scale, two,
                     sixteen, two / sixteen);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (argc == 2 && juce::String (argv[1]) == "turned")
    {
        benchTurnedPictures();
        return 0;
    }
    // "pagechange SCALE new|fresh|shown COUNT": page changes alone, for a profiler ("fresh": new, in
    // memory fresh from the system).
    if (argc == 5 && juce::String (argv[1]) == "pagechange")
    {
        profilePageChanges (juce::String (argv[2]).getFloatValue(), juce::String (argv[3]) != "shown",
                            juce::String (argv[4]).getIntValue(), juce::String (argv[3]) == "fresh");
        return 0;
    }
    // "opening": a page change a moment after the window opened.
    if (argc == 2 && juce::String (argv[1]) == "opening")
    {
        for (const float scale : { 1.0f, 2.0f, 3.0f })
            benchChangeAfterOpening (scale);
        return 0;
    }
    // "wide": the full frame through the SSE2, AVX2 and AVX-512 paths.
    if (argc == 2 && juce::String (argv[1]) == "wide")
    {
        benchWidePaths();
        return 0;
    }
    // "layers": three still layers blended one after another against in one pass.
    if (argc == 2 && juce::String (argv[1]) == "layers")
    {
        benchLayersInOnePass();
        return 0;
    }
    // "mix": the dissolve's mix alone.
    if (argc == 2 && juce::String (argv[1]) == "mix")
    {
        benchMix();
        return 0;
    }
    // "resampling": the still layers' resampling alone, pixman against our own.
    if (argc == 2 && juce::String (argv[1]) == "resampling")
    {
        benchLevelResampling();
        return 0;
    }
    // "profile PAGE SCALE PAINTS [cold] [SIDE]": one scene painted over and over through the frame,
    // in a window SIDE editor pixels square (the default size when not given).
    if (argc > 4 && juce::String (argv[1]) == "profile")
    {
        bool cold = false;
        int side = windowSide;
        for (int i = 5; i < argc; ++i)
        {
            if (juce::String (argv[i]) == "cold")
                cold = true;
            else if (juce::String (argv[i]).getIntValue() > 0)
                side = juce::String (argv[i]).getIntValue();
        }
        profileFullFrame (juce::String (argv[2]).getIntValue(), juce::String (argv[3]).getFloatValue(),
                          juce::String (argv[4]).getIntValue(), cold, side);
        return 0;
    }
    // "knob SCALE PAINTS": the Drive knob's paint alone, where it sits over the face.
    if (argc > 3 && juce::String (argv[1]) == "knob")
    {
        profileKnob (juce::String (argv[2]).getFloatValue(), juce::String (argv[3]).getIntValue());
        return 0;
    }
    // "frames": the full frames, the eyes and the steps alone, without the page changes and the memory.
    const bool framesOnly = argc > 1 && juce::String (argv[1]) == "frames";
    benchPaintTimes (framesOnly);
    benchSteps();
    if (!framesOnly)
        benchMemory();
    return 0;
}
