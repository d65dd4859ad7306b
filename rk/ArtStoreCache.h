#pragma once

#include "rk/ArtStore.h"

#include <map>
#include <memory>

namespace rk
{
/**
    The process-wide cache of art stores, one per resource set, shared by every open editor.

    Each editor keeps the shared pointer that shared() returns; the process itself only holds a weak
    reference, so the cache, its stores, their documents and every decoded picture are freed with the
    last editor, and the next editor builds them anew. Both functions are safe to call from any thread.
*/
class ArtStoreCache
{
public:
    /** The live cache, created if there is none. */
    static std::shared_ptr<ArtStoreCache> shared();

    /** The store of the source, built on the first request for its name list (the source's identity is
        the address of `names` alone). The store stays owned by the cache. */
    ArtStore& get (const ArtSource& source);

private:
    ArtStoreCache() = default;

    juce::CriticalSection lock;
    std::map<const void*, std::unique_ptr<ArtStore>> stores;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtStoreCache)
};
} // namespace rk
