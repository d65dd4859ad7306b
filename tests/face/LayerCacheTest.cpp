#include "tests/face/FaceScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/** A hash of one cached picture: its page, place, size, format and every pixel. */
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
    for (int y = 0; y < pixels.height; ++y)
        hash = fnv (hash, pixels.getLinePointer (y), (size_t) (pixels.width * pixels.pixelStride));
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
    { 560, 1.0f, 85, 18413969377986973346ull }, { 756, 1.0f, 85, 3929907066760917270ull },
    { 756, 1.25f, 85, 9563732087027645150ull }, { 756, 1.5f, 85, 4448514292811207039ull },
    { 756, 2.0f, 85, 12326211259854922949ull }, { 756, 3.0f, 85, 13070397460724387055ull },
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
