#include "engine/MakeupTableCache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace
{
struct Entry
{
    MakeupTableCache::Key key;
    std::array<float, MakeupTableCache::tableSize> table{};
};

struct Store
{
    std::mutex lock;
    std::array<Entry, MakeupTableCache::capacity> entries{};
    int count = 0;
    int oldest = 0; // where the next table goes once the store is full
};

Store& theStore() noexcept
{
    static Store store;
    return store;
}

// Compared field by field and the voicing bit by bit, so that no two different voicings (nor
// two rates that merely compare equal) ever share a table.
bool sameKey (const MakeupTableCache::Key& a, const MakeupTableCache::Key& b) noexcept
{
    return a.kind == b.kind && a.chunkSize == b.chunkSize
           && std::memcmp (&a.sampleRate, &b.sampleRate, sizeof (double)) == 0
           && std::memcmp (&a.voicing, &b.voicing, sizeof (CircuitVoicing)) == 0;
}
} // namespace

namespace MakeupTableCache
{
bool find (const Key& key, float* table) noexcept
{
    auto& store = theStore();
    const std::lock_guard<std::mutex> guard (store.lock);

    for (int i = 0; i < store.count; ++i)
    {
        if (sameKey (store.entries[(size_t) i].key, key))
        {
            std::copy (store.entries[(size_t) i].table.begin(), store.entries[(size_t) i].table.end(), table);
            return true;
        }
    }

    return false;
}

void store (const Key& key, const float* table) noexcept
{
    auto& store = theStore();
    const std::lock_guard<std::mutex> guard (store.lock);

    for (int i = 0; i < store.count; ++i)
        if (sameKey (store.entries[(size_t) i].key, key))
            return; // another instance got there first, with the same bits

    int slot = store.count;

    if (store.count < capacity)
    {
        ++store.count;
    }
    else
    {
        slot = store.oldest;
        store.oldest = (store.oldest + 1) % capacity;
    }

    store.entries[(size_t) slot].key = key;
    std::copy (table, table + tableSize, store.entries[(size_t) slot].table.begin());
}

void clear() noexcept
{
    auto& store = theStore();
    const std::lock_guard<std::mutex> guard (store.lock);
    store.count = 0;
    store.oldest = 0;
}
} // namespace MakeupTableCache
