// Prints what painting the face costs in the default 756 x 756 window: a full animated frame (Well,
// hot, every particle pool full) at display scales 1, 2 and 3, a page dissolve frame and a repaint
// of the eyes alone, as wall and CPU time per paint, each through the frame and, taken in turns
// with it, through the reference painter that draws every layer with juce::Graphics; then where a
// frame's time goes step by step (reference painter), the decoded art the face holds at each art
// scale, and whether closing the last editor frees it. Run under a (virtual) X display.

#include "face/FaceResources.h"
#include "tests/face/FaceScenes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <set>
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

struct Timing
{
    double wallMedian, wallBest, cpuMedian;
};

/** The same paint through the frame and through the reference painter (every layer drawn with
    juce::Graphics), the two taken in turns so that the machine's load falls on both alike. */
std::pair<Timing, Timing> timeBothPainters (FaceEditorProbe& editor, const std::function<void()>& paint)
{
    std::vector<double> wall[2], cpu[2];
    for (int i = -2; i < runs; ++i)
        for (int painter = 0; painter < 2; ++painter)
        {
            editor.compositeInFrame = painter == 0;
            const double w0 = wallMs(), c0 = threadCpuMs();
            paint();
            if (i < 0)
                continue;
            wall[painter].push_back (wallMs() - w0);
            cpu[painter].push_back (threadCpuMs() - c0);
        }
    editor.compositeInFrame = true;
    const auto timing = [&] (int painter)
    {
        std::sort (wall[painter].begin(), wall[painter].end());
        std::sort (cpu[painter].begin(), cpu[painter].end());
        return Timing{ wall[painter][wall[painter].size() / 2], wall[painter].front(),
                       cpu[painter][cpu[painter].size() / 2] };
    };
    return { timing (0), timing (1) };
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

void benchPaintTimes()
{
    std::printf ("Paint time per frame, %d x %d window (editor scale %.2f), median of %d:\n", windowSide, windowSide,
                 windowSide / 560.0, runs);
    double fullAtOne = 0.0;
    for (const float scale : { 1.0f, 2.0f, 3.0f })
    {
        FaceUnderTest subject (2, 100.0f);
        auto& editor = *subject.editor;
        editor.setSize (windowSide, windowSide);
        const int side = juce::roundToInt ((float) windowSide * scale);
        juce::Image image (juce::Image::ARGB, side, side, true);

        face::test::sceneWellAllPoolsBusy (editor);
        const auto full = timeBothPainters (editor, [&] { paintWindow (editor, image, scale); });
        const double goal = scale == 1.0f ? 1.5 : scale == 2.0f ? 5.0 : 12.0;
        printBoth ("full frame, Well hot, pools full", scale, full, goal);
        if (scale == 1.0f)
            fullAtOne = full.first.wallMedian;

        // A page change while playing: the levels stay, every particle has died (the tick kills
        // them when a dissolve starts). The page left is painted once per dissolve: the first
        // paint of each is timed with the rest.
        face::test::sceneDissolve (editor, 0, 2);
        face::test::endAllParticles (editor.face);
        int dissolveFrame = 0;
        const auto dissolve = timeBothPainters (editor,
                                                [&]
                                                {
                                                    // Two paints a dissolve, as at 60 Hz.
                                                    editor.face.dissolveProgress =
                                                        ++dissolveFrame % 2 == 0 ? 0.3f : 0.6f;
                                                    paintWindow (editor, image, scale);
                                                });
        printBoth ("dissolve frame, Rare to Well", scale, dissolve, 0.0, full.first.wallMedian);
        std::printf ("  %-34s          dissolve against the full frame: %.2f x (goal <= 1.3 x)\n", "",
                     dissolve.first.cpuMedian / full.first.cpuMedian);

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
                 "eyes alone no slower than the reference)\n\n",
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

    /** One paint into g, adding each step's wall time in ms to `times`. */
    void paintTimed (juce::Graphics& g, std::array<double, stepCount>& times)
    {
        const PaintFrame frame{ g, editorScale(), art.displayScale (g), face.shownPage };
        layerCache.beginPaint (frame.s, designArea().getPosition(),
                               g.getInternalContext().getPhysicalPixelScaleFactor(), face.shownPage, face.shownPage);
        const juce::ScopedValueSetter<bool> caching (cachingStillLayers, true);
        const juce::ScopedValueSetter<int> painting (paintingPage, face.shownPage);
        const Shake shake = currentShake();
        const std::function<void()> steps[stepCount] = {
            [&] { paintBackground (g, frame.page, frame.ds); },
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
            const double start = wallMs();
            steps[i]();
            times[(size_t) i] += wallMs() - start;
        }
    }
};

void benchSteps()
{
    std::printf ("Where a full frame's time goes (Well hot, pools full; Rare hot for its own layers), ms per "
                 "paint, mean of %d:\n",
                 runs);
    std::printf ("  %-22s %9s %9s %9s %9s\n", "step", "Well 1", "Well 2", "Rare 1", "Rare 2");
    std::array<std::array<double, StepProbe::stepCount>, 4> columns{};
    int column = 0;
    for (const int page : { 2, 0 })
        for (const float scale : { 1.0f, 2.0f })
        {
            CharrelProcessor processor;
            face::test::setPlainValue (processor, "drive", 100.0f);
            StepProbe editor (processor);
            editor.setSize (windowSide, windowSide);
            if (page == 2)
                face::test::sceneWellAllPoolsBusy (editor);
            else
                face::test::sceneHotRare (editor);
            const int side = juce::roundToInt ((float) windowSide * scale);
            juce::Image image (juce::Image::ARGB, side, side, true);
            auto& times = columns[(size_t) column++];
            for (int run = -2; run < runs; ++run)
            {
                std::array<double, StepProbe::stepCount> one{};
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                editor.paintTimed (g, one);
                if (run >= 0)
                    for (size_t i = 0; i < one.size(); ++i)
                        times[i] += one[i] / runs;
            }
        }
    std::array<double, 4> totals{};
    for (int i = 0; i < StepProbe::stepCount; ++i)
    {
        std::printf ("  %-22s", StepProbe::stepNames[i]);
        for (size_t c = 0; c < columns.size(); ++c)
        {
            std::printf (" %9.3f", columns[c][(size_t) i]);
            totals[c] += columns[c][(size_t) i];
        }
        std::printf ("\n");
    }
    std::printf ("  %-22s %9.3f %9.3f %9.3f %9.3f\n\n", "all steps", totals[0], totals[1], totals[2], totals[3]);
}

void benchMemory()
{
    std::printf ("Decoded art held after painting every page at rest, played and dissolving:\n");
    for (const float physical : { 1.0f, 2.0f, 3.0f })
    {
        for (const int side : { 560, windowSide })
        {
            CharrelProcessor processor;
            auto editor = std::make_unique<CacheProbe> (processor);
            editor->setSize (side, side);
            const int pixels = juce::roundToInt ((float) side * physical);
            juce::Image image (juce::Image::ARGB, pixels, pixels, true);
            const std::function<void (FaceEditorProbe&)> scenes[] = {
                [] (FaceEditorProbe& e) { face::test::sceneAtRest (e, 0); },
                [] (FaceEditorProbe& e) { face::test::sceneAtRest (e, 1); },
                face::test::sceneHotRare,
                face::test::sceneMediumValveAndDrops,
                face::test::sceneWellAllPoolsBusy,
                [] (FaceEditorProbe& e) { face::test::sceneDissolve (e, 0, 1); },
            };
            for (const auto& scene : scenes)
            {
                scene (*editor);
                for (int frame = 0; frame <= 12; ++frame)
                {
                    editor->face.mouthPos = (float) frame / 12.0f;
                    paintWindow (*editor, image, physical);
                }
            }
            const auto held = decodedBytes (*editor);
            const float ds = physical * (float) side / 560.0f;
            std::printf ("  window %d, display scale %.2f (art %dx): %6.1f MB  (1x %.1f, 2x %.1f, 3x %.1f); "
                         "still layers at window size %.1f MB\n",
                         side, ds, editor->findLayer ("panel")->chooseScale (ds),
                         megabytes (held[0] + held[1] + held[2]), megabytes (held[0]), megabytes (held[1]),
                         megabytes (held[2]), megabytes (editor->layerCache.bytesHeld()));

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
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchPaintTimes();
    benchSteps();
    benchMemory();
    return 0;
}
