#include "rk/ArtStoreCache.h"

namespace rk
{
namespace
{
// Holds only a weak reference: the editors own the cache.
struct CacheHolder
{
    juce::SpinLock lock;
    std::weak_ptr<ArtStoreCache> cache;
};

CacheHolder& cacheHolder()
{
    static CacheHolder holder;
    return holder;
}
} // namespace

std::shared_ptr<ArtStoreCache> ArtStoreCache::shared()
{
    auto& holder = cacheHolder();
    const juce::SpinLock::ScopedLockType scopedLock (holder.lock);

    if (auto live = holder.cache.lock())
        return live;

    std::shared_ptr<ArtStoreCache> created (new ArtStoreCache());
    holder.cache = created;
    return created;
}

ArtStore& ArtStoreCache::get (const ArtSource& source)
{
    // Held through the store's construction, so each store is built exactly once.
    const juce::ScopedLock scopedLock (lock);

    auto& store = stores[static_cast<const void*> (source.names)];

    if (store == nullptr)
        store = std::make_unique<ArtStore> (source);

    return *store;
}
} // namespace rk
