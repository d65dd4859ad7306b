#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

/**
    What a window's pixels held when a face was last composited straight into them: where they lay,
    a copy of them where the child components are drawn over them, and a digest of a sparse grid of
    them elsewhere, so that a later paint can tell whether the window still shows that face and
    put it back whole. JUCE's X11 peer paints every repaint of a window
    into one back buffer, which keeps the last frame until a paint writes over it; the child
    components are painted over the face after it, and a repaint of some other part of the window
    lands in the same buffer at another place, which the digest then no longer matches. Message
    thread; allocates nothing.
*/
class KeptWindowPixels
{
public:
    /** The most child components a window can have drawn over its face for it to be kept. */
    static constexpr int maxCovered = 12;

    /** Rectangles of a frame's pixels that child components draw over. */
    struct Covered
    {
        std::array<juce::Rectangle<int>, maxCovered> areas{};
        int count = 0;
        /** False once more areas than there is room for were added. */
        bool complete = true;

        void add (juce::Rectangle<int> area);
        bool contains (int x, int y) const;
    };

    /** Notes the pixels just composited: `width` x `height`, the first at `rows`, `stride` pixels
        from one row to the next, with `covered` drawn over after them, at `nowMs`. Allocates only
        when the covered areas hold more pixels than ever before. */
    void remember (const juce::uint32* rows, int stride, int width, int height, const Covered& covered,
                   juce::uint32 nowMs);

    /** Forgets what was noted: the window's pixels are taken not to show it any more. */
    void forget() { kept = false; }

    /** Whether the pixels at `rows` are the ones noted, noted at most `maxAgeMs` before `nowMs`
        with the same child components over them, and still hold outside them what they held. */
    bool stillShown (const juce::uint32* rows, int stride, int width, int height, const Covered& covered,
                     juce::uint32 nowMs, juce::uint32 maxAgeMs) const;

    /** Writes the pixels noted under the child components back where they were, into the pixels
        at `rows` (which stillShown found to be the ones noted). */
    void restoreCovered (juce::uint32* rows) const;

private:
    static std::uint64_t digest (const juce::uint32* rows, int stride, int width, int height, const Covered& covered);

    bool kept = false;
    const juce::uint32* pixels = nullptr;
    int rowStride = 0, pixelWidth = 0, pixelHeight = 0;
    Covered over;
    juce::uint32 notedMs = 0;
    std::uint64_t notedDigest = 0;
    /** The pixels under `over`, area after area, row after row. */
    juce::HeapBlock<juce::uint32> under;
    size_t underCapacity = 0;
};
