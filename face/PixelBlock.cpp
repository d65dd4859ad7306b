#include "face/PixelBlock.h"

#include <sys/mman.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace
{
constexpr size_t hugePage = (size_t) 2 << 20;

/** Below this the heap's pages cost little and a mapping of its own would waste most of a huge page. */
constexpr size_t smallestMapped = hugePage;
/** Where the pixels start within the mapping: where malloc starts a large block within its page. */
constexpr size_t pageOffset = 16;

/** Mappings let go, kept for blocks made after them: a new block in memory already touched does not
    have the system clear each of its pages on the first touch, which for the pictures of a page
    shown the first time at a size was as much as resampling them. */
struct Spares
{
    struct Mapping
    {
        void* at = nullptr;
        size_t bytes = 0;
        std::chrono::steady_clock::time_point keptSince;
    };
    /** Any thread may let a block go; the one asking for a block never waits for another. */
    std::mutex lock;
    std::array<Mapping, 48> kept{};
    size_t held = 0;
    /** The SpareKeeping objects alive: without one, nothing is kept. */
    int keepers = 0;
};

/** What the spares hold at most: the page drawings of a page change and a frame or two at a high
    display scale. */
constexpr size_t sparesLimit = (size_t) 96 << 20;
/** A spare is taken for a block it holds with at most this much over, by fourths of the block. */
constexpr size_t sparesSlackQuarters = 2;

Spares& spares()
{
    static Spares shared;
    return shared;
}

/** A spare mapping of at least `bytes` and not much more (its length into `bytes`), or null. */
void* takeSpare (size_t& bytes)
{
    auto& s = spares();
    const std::unique_lock<std::mutex> held (s.lock, std::try_to_lock);
    if (!held.owns_lock())
        return nullptr;
    Spares::Mapping* best = nullptr;
    for (auto& m : s.kept)
        if (m.at != nullptr && m.bytes >= bytes && m.bytes <= bytes + bytes / 4 * sparesSlackQuarters
            && (best == nullptr || m.bytes < best->bytes))
            best = &m;
    if (best == nullptr)
        return nullptr;
    void* at = std::exchange (best->at, nullptr);
    bytes = best->bytes;
    s.held -= bytes;
    return at;
}

/** Keeps a mapping let go for a later block; false when there is no room for it. */
bool keepSpare (void* at, size_t bytes)
{
    auto& s = spares();
    const std::unique_lock<std::mutex> held (s.lock, std::try_to_lock);
    if (!held.owns_lock() || s.keepers == 0 || s.held + bytes > sparesLimit)
        return false;
    for (auto& m : s.kept)
        if (m.at == nullptr)
        {
            // The system may still take the pages back when it runs short; until it does, they are
            // written again without a fault.
#if defined(MADV_FREE)
            ::madvise (at, bytes, MADV_FREE);
#endif
            m = { at, bytes, std::chrono::steady_clock::now() };
            s.held += bytes;
            return true;
        }
    return false;
}
} // namespace

void PixelBlock::letOldSparesGo (double keptForSeconds)
{
    const auto lifetime = std::chrono::duration<double> (keptForSeconds);
    auto& s = spares();
    const std::unique_lock<std::mutex> held (s.lock, std::try_to_lock);
    if (!held.owns_lock() || s.held == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    for (auto& m : s.kept)
        if (m.at != nullptr && now - m.keptSince >= lifetime)
        {
            ::munmap (std::exchange (m.at, nullptr), m.bytes);
            s.held -= m.bytes;
        }
}

PixelBlock::SpareKeeping::SpareKeeping()
{
    auto& s = spares();
    const std::lock_guard<std::mutex> held (s.lock);
    ++s.keepers;
}

PixelBlock::SpareKeeping::~SpareKeeping()
{
    auto& s = spares();
    const std::lock_guard<std::mutex> held (s.lock);
    if (--s.keepers > 0)
        return;
    for (auto& m : s.kept)
        if (m.at != nullptr)
            ::munmap (std::exchange (m.at, nullptr), m.bytes);
    s.held = 0;
}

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
        size_t length = (bytes + pageOffset + hugePage - 1) / hugePage * hugePage;
        if (void* spare = takeSpare (length))
        {
            mapped = spare;
            mappedBytes = length;
            pixels = reinterpret_cast<juce::uint32*> (static_cast<char*> (mapped) + pageOffset);
            return;
        }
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
    {
        if (!keepSpare (mapped, mappedBytes))
            ::munmap (mapped, mappedBytes);
    }
    else
        std::free (pixels);
    pixels = nullptr;
    mapped = nullptr;
    mappedBytes = 0;
}
