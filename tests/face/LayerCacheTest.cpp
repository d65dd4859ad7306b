#include "engine/AllocationCounter.h"
#include "tests/face/FaceScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using face::test::FaceEditorProbe;
using face::test::FaceUnderTest;

/** FNV-1a over bytes, carried on from `hash`. */
juce::uint64 fnv (juce::uint64 hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

/** A hash of one cached picture: its page, place, size, format and every pixel. The colours of an
    opaque picture are hashed as three bytes a pixel, however many it is kept in; a fourth byte must
    hold a whole alpha. */
juce::uint64 pictureHash (int page, const LayerCache::ScreenPicture& picture)
{
    const int head[] = { page,
                         picture.corner.x,
                         picture.corner.y,
                         picture.pixels.getWidth(),
                         picture.pixels.getHeight(),
                         (int) picture.pixels.getFormat() };
    auto hash = fnv (0xcbf29ce484222325ull, head, sizeof (head));
    const juce::Image::BitmapData pixels (picture.pixels, juce::Image::BitmapData::readOnly);
    const bool padded = pixels.pixelFormat == juce::Image::RGB && pixels.pixelStride == 4;
    bool wholeAlpha = true;
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        if (!padded)
        {
            hash = fnv (hash, line, (size_t) (pixels.width * pixels.pixelStride));
            continue;
        }
        for (int x = 0; x < pixels.width; ++x)
        {
            wholeAlpha = wholeAlpha && line[4 * x + 3] == 255;
            hash = fnv (hash, line + 4 * x, 3);
        }
    }
    EXPECT_TRUE (wholeAlpha) << "an opaque picture of page " << page << " at " << picture.corner.toString();
    return hash;
}

/** One hash of every picture the cache holds, whatever order they were made in. */
juce::uint64 cacheHash (const LayerCache& cache)
{
    std::vector<juce::uint64> hashes;
    cache.forEachPicture ([&] (int page, const LayerCache::ScreenPicture& picture)
                          { hashes.push_back (pictureHash (page, picture)); });
    std::sort (hashes.begin(), hashes.end());
    return fnv (0xcbf29ce484222325ull, hashes.data(), hashes.size() * sizeof (juce::uint64));
}

/** Starts the cache for a paint of the frame's painter at `physical` and makes every still layer
    of every page through it, as paints would ask for them. */
void makeEveryPage (FaceEditorProbe& editor, float physical)
{
    editor.layerCache.beginPaint (editor.editorScale(), editor.designArea().getPosition(), physical);
    const float displayScale = physical * editor.art.scale;
    for (int page = 0; page < 3; ++page)
        editor.forEachStillLayer (page, [&] (rk::ArtImage& image, juce::Rectangle<float> area)
                                  { editor.layerCache.screenPicture (image, area, displayScale, page); });
}

/** One 60 Hz tick of the editor's animation. */
void tickOnce (FaceEditorProbe& editor)
{
    editor.clockMs += 1000.0 / 60.0;
    editor.tick();
}

/** Ticks until the prebuild has made every page, giving the art's decoding a millisecond between
    ticks; false when it never ends. */
bool tickUntilPrebuilt (FaceEditorProbe& editor)
{
    tickOnce (editor);
    for (int i = 0; i < 20000 && editor.layerCache.prebuilding(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        tickOnce (editor);
    }
    return !editor.layerCache.prebuilding();
}

struct Made
{
    int windowSide;
    float physical;
    size_t pictures;
    juce::uint64 hash;
};

// Made by the cache as it first resampled the layers (one frame-sized picture per layer, then cut
// down): whatever makes them now must give the same pixels.
const Made madeBefore[] = {
    { 560, 1.0f, 112, 10908624078150854830ull },  { 756, 1.0f, 112, 13217604943127382968ull },
    { 756, 1.25f, 112, 16062997244602805126ull }, { 756, 1.5f, 112, 13614093821234629343ull },
    { 756, 2.0f, 112, 4487699834029260905ull },   { 756, 3.0f, 112, 12331753041144975157ull },
};
} // namespace

TEST (LayerCache, MakesEveryStillLayerToTheSamePixelsAsItsFirstResampling)
{
    for (const auto& made : madeBefore)
    {
        SCOPED_TRACE (juce::String (made.windowSide) + " px at " + juce::String (made.physical));
        FaceUnderTest subject (2);
        subject.editor->setSize (made.windowSide, made.windowSide);
        makeEveryPage (*subject.editor, made.physical);
        EXPECT_EQ (subject.editor->layerCache.size(), made.pictures);
        EXPECT_EQ (cacheHash (subject.editor->layerCache), made.hash);
    }
}

TEST (LayerCache, TicksMakeEveryPageAheadToThePicturesItsPaintsWouldMake)
{
    for (const float physical : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (physical);
        FaceUnderTest prebuilt (1), onDemand (1);
        prebuilt.editor->setSize (756, 756);
        onDemand.editor->setSize (756, 756);
        face::test::renderWindow (*prebuilt.editor, physical);
        ASSERT_TRUE (tickUntilPrebuilt (*prebuilt.editor));
        makeEveryPage (*onDemand.editor, physical);

        auto& cache = prebuilt.editor->layerCache;
        EXPECT_EQ (cache.size(), onDemand.editor->layerCache.size());
        EXPECT_EQ (cacheHash (cache), cacheHash (onDemand.editor->layerCache));

        // Every page's art was decoded ahead too.
        std::vector<rk::ArtImage*> art;
        for (int page = 0; page < 3; ++page)
            prebuilt.editor->listPageArt (page, art);
        const float displayScale = physical * prebuilt.editor->art.scale;
        for (auto* image : art)
            EXPECT_TRUE (image->entries[(size_t) image->chooseScale (displayScale) - 1].image.isValid());

        // The prebuild made all that any paint of any page asks for.
        const size_t made = cache.size();
        const auto& scenes = face::test::sessionScenes();
        for (const auto& scene : scenes)
        {
            scene (*prebuilt.editor);
            for (int frame = 0; frame <= 12; ++frame)
            {
                prebuilt.editor->face.mouthPos = (float) frame / 12.0f;
                face::test::renderWindow (*prebuilt.editor, physical);
            }
        }
        EXPECT_EQ (cache.size(), made);
    }
}

TEST (LayerCache, ASizeChangeDuringThePrebuildLeavesOnlyPicturesOfTheNewSize)
{
    FaceUnderTest subject (0), fresh (0);
    auto& editor = *subject.editor;
    editor.setSize (756, 756);
    face::test::renderWindow (editor, 2.0f);
    tickOnce (editor);
    ASSERT_TRUE (editor.layerCache.prebuilding());

    editor.setSize (600, 600);
    tickOnce (editor); // before the new size is painted: nothing is made for it yet
    face::test::renderWindow (editor, 2.0f);
    ASSERT_TRUE (tickUntilPrebuilt (editor));

    fresh.editor->setSize (600, 600);
    makeEveryPage (*fresh.editor, 2.0f);
    EXPECT_EQ (editor.layerCache.size(), fresh.editor->layerCache.size());
    EXPECT_EQ (cacheHash (editor.layerCache), cacheHash (fresh.editor->layerCache));
}

TEST (LayerCache, TicksAllocateNothingOnceEveryPageIsMade)
{
    FaceUnderTest subject (2, 95.0f);
    auto& editor = *subject.editor;
    editor.setSize (756, 756);
    face::test::renderWindow (editor, 1.0f);
    ASSERT_TRUE (tickUntilPrebuilt (editor));

    AllocationCounter::Scope scope;
    for (int i = 0; i < 120; ++i)
        tickOnce (editor);
    EXPECT_EQ (scope.count(), 0);
}

TEST (LayerCache, APageChangeBeforeThePrebuildEndsPaintsAsOneAfterIt)
{
    for (const float physical : { 1.0f, 1.25f })
    {
        SCOPED_TRACE (physical);
        FaceUnderTest early (0), late (0);
        for (auto* editor : { early.editor.get(), late.editor.get() })
        {
            editor->setSize (756, 756);
            face::test::renderWindow (*editor, physical);
        }
        tickOnce (*early.editor);
        ASSERT_TRUE (early.editor->layerCache.prebuilding());
        ASSERT_TRUE (tickUntilPrebuilt (*late.editor));

        // Every frame of the dissolve to Well, then Well alone.
        for (auto* editor : { early.editor.get(), late.editor.get() })
            face::test::sceneDissolve (*editor, 0, 2);
        for (const float progress : { 0.1f, 0.5f, 0.9f, 1.0f })
        {
            SCOPED_TRACE (progress);
            early.editor->face.dissolveProgress = late.editor->face.dissolveProgress = progress;
            const auto a = face::test::renderWindow (*early.editor, physical);
            const auto b = face::test::renderWindow (*late.editor, physical);
            const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly),
                pb (b, juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < pa.height; ++y)
                differing += std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) pa.width * 4) != 0;
            EXPECT_EQ (differing, 0);
        }
    }
}

TEST (LayerCache, AFramePaintAfterAReferencePaintMakesOnlyPicturesOfTheFrame)
{
    FaceUnderTest subject (0), fresh (0);
    auto& editor = *subject.editor;
    editor.setSize (756, 756);
    editor.compositeInFrame = false;
    face::test::renderWindow (editor, 1.0f);
    editor.compositeInFrame = true;
    editor.layerCache.clear();
    face::test::renderWindow (editor, 1.0f);
    ASSERT_TRUE (tickUntilPrebuilt (editor));

    fresh.editor->setSize (756, 756);
    makeEveryPage (*fresh.editor, 1.0f);
    EXPECT_EQ (editor.layerCache.size(), fresh.editor->layerCache.size());
    EXPECT_EQ (cacheHash (editor.layerCache), cacheHash (fresh.editor->layerCache));
}
