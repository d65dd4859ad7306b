/*
 * Records a composited frame's buffer address, layout and time, a digest of a sparse grid of its
 * pixels and copies of those under the covered areas. A later paint asks stillShown whether the
 * same buffer still holds that frame, and only after a yes may restoreCovered write the copies
 * back. The digest skips covered areas, since their pixels change once children draw over them, so
 * remember must run before that drawing.
 */
#include "face/KeptWindowPixels.h"

#include "face/ReserveAtLeast.h"

#include <cstring>

namespace
{
/** About this many grid points along each side of the frame are read. */
constexpr int gridPoints = 32;
} // namespace

void KeptWindowPixels::Covered::add (juce::Rectangle<int> area)
{
    // Empty areas are dropped before the room check, so they neither take a place nor clear the
    // flag below.
    if (area.isEmpty())
        return;
    if (count == maxCovered)
    {
        // One area left out would let a child's pixels into the digest and leave them unrestored,
        // so remember and stillShown both refuse an incomplete set.
        complete = false;
        return;
    }
    areas[(size_t) count++] = area;
}

bool KeptWindowPixels::Covered::contains (int x, int y) const
{
    for (int i = 0; i < count; ++i)
        if (areas[(size_t) i].contains (x, y))
            return true;
    return false;
}

std::uint64_t KeptWindowPixels::digest (const juce::uint32* rows, int stride, int width, int height,
                                        const Covered& covered)
{
    // FNV-1a over the grid's pixels, each with its place, so that moved pixels do not match.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash] (std::uint64_t value)
    {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    // A frame 800 pixels wide gives a step of 25, reading columns 12, 37, 62 and on to 787; below
    // 64 pixels the step is 1 and every column is read.
    const int stepX = juce::jmax (1, width / gridPoints), stepY = juce::jmax (1, height / gridPoints);
    // The grid's pixels lie a cache line or more apart on rows far apart, and are seldom in the cache
    // when a frame comes: all of them are asked for before the first is read.
    for (int y = stepY / 2; y < height; y += stepY)
    {
        const auto* row = rows + (size_t) y * (size_t) stride;
        for (int x = stepX / 2; x < width; x += stepX)
            __builtin_prefetch (row + x);
    }
    for (int y = stepY / 2; y < height; y += stepY)
    {
        const auto* row = rows + (size_t) y * (size_t) stride;
        for (int x = stepX / 2; x < width; x += stepX)
            if (!covered.contains (x, y))
                mix (((std::uint64_t) row[x] << 32) | ((std::uint64_t) y << 16) | (std::uint64_t) x);
    }
    return hash;
}

void KeptWindowPixels::remember (const juce::uint32* rows, int stride, int width, int height, const Covered& covered,
                                 juce::uint32 nowMs)
{
    // A frame that cannot be kept also drops the one noted before.
    kept = rows != nullptr && width > 0 && height > 0 && covered.complete;
    if (!kept)
        return;
    pixels = rows;
    rowStride = stride;
    pixelWidth = width;
    pixelHeight = height;
    over = covered;
    notedMs = nowMs;
    notedDigest = digest (rows, stride, width, height, covered);

    size_t needed = 0;
    for (int i = 0; i < covered.count; ++i)
        needed += (size_t) covered.areas[(size_t) i].getWidth() * (size_t) covered.areas[(size_t) i].getHeight();
    reserveAtLeast (under, underCapacity, needed);
    auto* out = under.get();
    for (int i = 0; i < covered.count; ++i)
    {
        const auto area = covered.areas[(size_t) i];
        // Areas are not clipped to the frame, so they must lie within it. Their order fixes the
        // layout of the copy, which restoreCovered walks the same way.
        for (int y = area.getY(); y < area.getBottom(); ++y, out += area.getWidth())
            std::memcpy (out, rows + (size_t) y * (size_t) stride + (size_t) area.getX(),
                         (size_t) area.getWidth() * sizeof (juce::uint32));
    }
}

void KeptWindowPixels::restoreCovered (juce::uint32* rows) const
{
    if (!kept)
        return;
    const auto* from = under.get();
    for (int i = 0; i < over.count; ++i)
    {
        const auto area = over.areas[(size_t) i];
        for (int y = area.getY(); y < area.getBottom(); ++y, from += area.getWidth())
            std::memcpy (rows + (size_t) y * (size_t) rowStride + (size_t) area.getX(), from,
                         (size_t) area.getWidth() * sizeof (juce::uint32));
    }
}

bool KeptWindowPixels::stillShown (const juce::uint32* rows, int stride, int width, int height, const Covered& covered,
                                   juce::uint32 nowMs, juce::uint32 maxAgeMs) const
{
    // The unsigned difference stays right when the millisecond counter wraps: noted at 0xfffffff0
    // and asked at 0x10 gives 32. These cheap tests come before any pixel is read.
    if (!kept || rows != pixels || stride != rowStride || width != pixelWidth || height != pixelHeight
        || !covered.complete || covered.count != over.count || nowMs - notedMs > maxAgeMs)
        return false;
    // The same areas in another order count as different.
    for (int i = 0; i < covered.count; ++i)
        if (covered.areas[(size_t) i] != over.areas[(size_t) i])
            return false;
    return digest (rows, stride, width, height, covered) == notedDigest;
}
