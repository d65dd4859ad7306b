#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/**
    Uninitialised 32-bit pixels for a picture of a whole window. Large blocks are mapped from the
    system in huge pages where it grants them: a first touch then faults once per 2 MB rather than
    once per 4 KB, which for a frame at a high display scale is most of the cost of new pixels.
    Smaller blocks, and any the system does not map, come from the heap. Not copyable; moves.
*/
class PixelBlock
{
public:
    PixelBlock() = default;
    ~PixelBlock() { free(); }

    PixelBlock (PixelBlock&& other) noexcept;
    PixelBlock& operator= (PixelBlock&& other) noexcept;

    /** Room for `count` pixels (what it held before is let go); their values are undefined. */
    void allocate (size_t count);

    /** Lets the pixels go. While a SpareKeeping lives, a large block's memory is kept (up to a
        limit) for the blocks made after it. */
    void free();

    /** Gives back the memory of blocks let go that no block took for `keptForSeconds` (all of it
        at 0). Any thread; returns at once when another is at the spares. */
    static void letOldSparesGo (double keptForSeconds = 10.0);

    /** While one of these lives, the memory of large blocks let go is kept for the blocks made
        after them; when the last one goes, that memory goes back to the system. Any thread. */
    struct SpareKeeping
    {
        SpareKeeping();
        ~SpareKeeping();
        JUCE_DECLARE_NON_COPYABLE (SpareKeeping)
    };

    juce::uint32* get() const { return pixels; }
    bool operator== (std::nullptr_t) const { return pixels == nullptr; }
    bool operator!= (std::nullptr_t) const { return pixels != nullptr; }

private:
    juce::uint32* pixels = nullptr;
    /** The mapping that holds the pixels (null when they are the heap's), and its length. */
    void* mapped = nullptr;
    size_t mappedBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (PixelBlock)
};
