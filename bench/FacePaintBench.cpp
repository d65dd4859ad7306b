// Prints what painting the face costs in the default 756 x 756 window: a full animated frame (Well,
// hot, every particle pool full) at display scales 1, 2 and 3, a page dissolve frame and a repaint
// of the eyes alone, as wall and CPU time per paint; then the decoded art the face holds at each
// art scale, and whether closing the last editor frees it. Run under a (virtual) X display.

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

/** Paints `runs` times after two paints that decode what is needed; the median and best per paint. */
Timing timePaints (const std::function<void()>& paint)
{
    paint();
    paint();
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i)
    {
        const double w0 = wallMs(), c0 = threadCpuMs();
        paint();
        wall.push_back (wallMs() - w0);
        cpu.push_back (threadCpuMs() - c0);
    }
    std::sort (wall.begin(), wall.end());
    std::sort (cpu.begin(), cpu.end());
    return { wall[wall.size() / 2], wall.front(), cpu[cpu.size() / 2] };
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
        const auto full = timePaints ([&] { paintWindow (editor, image, scale); });
        printTiming ("full frame, Well hot, pools full", scale, full, scale == 1.0f ? 3.0 : scale == 2.0f ? 10.0 : 0.0);
        if (scale == 1.0f)
            fullAtOne = full.wallMedian;

        // A page change while playing: the levels stay, every particle has died (the tick kills
        // them when a dissolve starts).
        face::test::sceneDissolve (editor, 0, 2);
        face::test::endAllParticles (editor.face);
        const auto dissolve = timePaints ([&] { paintWindow (editor, image, scale); });
        printTiming ("dissolve frame, Rare to Well", scale, dissolve, 0.0, full.wallMedian);

        // The eyes alone are repainted only while the face rests and the pointer moves.
        FaceUnderTest resting (2, 100.0f);
        resting.editor->setSize (windowSide, windowSide);
        face::test::sceneAtRest (*resting.editor, 2);
        resting.editor->face.pupilX = 0.3f;
        const auto eyeBox = resting.editor->toScreen (resting.editor->designRect ("eyeWell0"))
                                .getUnion (resting.editor->toScreen (resting.editor->designRect ("eyeWell1")))
                                .expanded (2.0f)
                                .getSmallestIntegerContainer();
        const auto eyes = timePaints ([&] { paintWindow (*resting.editor, image, scale, eyeBox); });
        printTiming ("eyes only (clipped to the eye box)", scale, eyes, scale == 1.0f ? 0.3 : 0.0);
    }
    std::printf ("  (goals: full frame <= 3 ms at scale 1 (%.2f), <= 10 ms at scale 2; eyes <= 0.3 ms; dissolve <= 1.5 "
                 "x full)\n\n",
                 fullAtOne);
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
    benchMemory();
    return 0;
}
