#include "face/PixelBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace
{
constexpr size_t hugePage = (size_t) 2 << 20;

/** Below this the heap's pages cost little and a mapping of its own would waste most of a huge page. */
constexpr size_t smallestMapped = hugePage;
/** Where the pixels start within the mapping: where malloc starts a large block within its page. */
constexpr size_t pageOffset = 16;
} // namespace

PixelBlock::PixelBlock (PixelBlock&& other) noexcept
    : pixels (std::exchange (other.pixels, nullptr)), mapped (std::exchange (other.mapped, nullptr)),
      mappedBytes (std::exchange (other.mappedBytes, 0))
{
}

PixelBlock& PixelBlock::operator= (PixelBlock&& other) noexcept
{
    if (this != &other)
    {
        free();
        pixels = std::exchange (other.pixels, nullptr);
        mapped = std::exchange (other.mapped, nullptr);
        mappedBytes = std::exchange (other.mappedBytes, 0);
    }
    return *this;
}

void PixelBlock::allocate (size_t count)
{
    free();
    if (count == 0)
        return;
    const size_t bytes = count * sizeof (juce::uint32);

#if defined(MADV_HUGEPAGE)
    if (bytes >= smallestMapped)
    {
        // Huge pages must start on a 2 MB boundary: a mapping a huge page longer is cut down to the
        // aligned part, and what lies either side of it is given back.
        const size_t length = (bytes + pageOffset + hugePage - 1) / hugePage * hugePage;
        void* room = ::mmap (nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room != MAP_FAILED)
        {
            const auto start = reinterpret_cast<std::uintptr_t> (room);
            const auto aligned = (start + hugePage - 1) / hugePage * hugePage;
            if (aligned > start)
                ::munmap (room, aligned - start);
            if (const auto after = start + length + hugePage - (aligned + length); after > 0)
                ::munmap (reinterpret_cast<void*> (aligned + length), after);
            mapped = reinterpret_cast<void*> (aligned);
            mappedBytes = length;
            // Only advice: where the system declines, the pixels come in ordinary pages.
            ::madvise (mapped, mappedBytes, MADV_HUGEPAGE);
            // The pixels start where malloc would start them within a page (16 bytes in), not on
            // the page: a blend that reads these and writes pixels malloc made at the same row
            // offsets then does not have every load wait on the store 16 bytes before it (the
            // processor matches them by the low 12 address bits), which cost a third of a frame.
            pixels = reinterpret_cast<juce::uint32*> (static_cast<char*> (mapped) + pageOffset);
            return;
        }
    }
#endif

    pixels = static_cast<juce::uint32*> (std::malloc (bytes));
}

void PixelBlock::free()
{
    if (mapped != nullptr)
        ::munmap (mapped, mappedBytes);
    else
        std::free (pixels);
    pixels = nullptr;
    mapped = nullptr;
    mappedBytes = 0;
}
