/*
 * Checks that holders of the shared art cache get the same cache and, for each name list, the same
 * store. The fake sources count their lookups, which shows when a store is built, and comparing
 * addresses shows when one is shared. The cache lives as long as somebody holds it, so the tests
 * follow it through a weak pointer and then look for a fresh, undecoded store. The last test
 * repeats this from several threads, first with the cache kept alive and then with it coming and
 * going.
 */
#include "rk/ArtStoreCache.h"

#include "ArtTestSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Two resource sets with their own name lists; every lookup is counted, so a rebuilt store shows.
std::atomic<int> lookups{ 0 };

// The static block is built once and lives until the program ends, so the pointers handed out by
// the lookup stay valid for the stores that use them.
const juce::MemoryBlock& knobPng()
{
    static const auto png = rk::test::makePng (6, 6, juce::Colours::red);
    return png;
}

// The name is ignored: each resource has the same PNG bytes. The counter is atomic because stores
// can be built on several threads.
const char* countedLookup (const char*, int& sizeOut)
{
    ++lookups;
    sizeOut = static_cast<int> (knobPng().getSize());
    return static_cast<const char*> (knobPng().getData());
}

// A different function address with the same behaviour, used to vary a source without changing its
// names.
const char* otherLookup (const char* name, int& sizeOut) { return countedLookup (name, sizeOut); }

const char* const firstNames[] = { "knob_png" };
const char* const secondNames[] = { "knob_png", "panel_png" };

const rk::ArtSource firstSource{ firstNames, 1, countedLookup };
const rk::ArtSource secondSource{ secondNames, 2, countedLookup };
} // namespace

TEST (ArtStoreCache, EditorsShareOneStorePerSource)
{
    auto firstEditor = rk::ArtStoreCache::shared();
    auto secondEditor = rk::ArtStoreCache::shared();
    ASSERT_EQ (firstEditor, secondEditor);

    // The counter is shared by all tests in this file, so only differences from a starting value
    // mean anything.
    const auto before = lookups.load();
    auto& store = firstEditor->get (firstSource);
    // The source lists one name, so building its store costs exactly one lookup.
    EXPECT_EQ (lookups - before, 1);
    EXPECT_EQ (&secondEditor->get (firstSource), &store);
    EXPECT_EQ (lookups - before, 1) << "the second editor's request builds nothing";

    // The identity of a source is its name list alone.
    const rk::ArtSource sameNames{ firstNames, 1, otherLookup };
    EXPECT_EQ (&secondEditor->get (sameNames), &store);
    EXPECT_NE (&secondEditor->get (secondSource), &store);
    EXPECT_NE (secondEditor->get (secondSource).findImage ("panel"), nullptr);

    // Decoding once through one editor serves the other.
    auto* knob = store.findImage ("knob");
    ASSERT_NE (knob, nullptr);
    // The pixel address identifies the decoded picture; a second decode would have its own pixel
    // data.
    const auto* pixels = knob->imageForScale (1.0f).getPixelData();
    EXPECT_EQ (secondEditor->get (firstSource).findImage ("knob")->imageForScale (1.0f).getPixelData(), pixels);
}

TEST (ArtStoreCache, DiesWithTheLastHolderAndIsRebuiltForTheNext)
{
    // A weak pointer observes the cache without keeping it alive.
    std::weak_ptr<rk::ArtStoreCache> watched;
    {
        auto firstEditor = rk::ArtStoreCache::shared();
        auto secondEditor = rk::ArtStoreCache::shared();
        watched = firstEditor;
        firstEditor->get (firstSource).findImage ("knob")->imageForScale (1.0f);
        // One holder is left after this, so the cache must survive until the inner scope ends.
        firstEditor.reset();
        EXPECT_FALSE (watched.expired());
    }
    EXPECT_TRUE (watched.expired());

    const auto before = lookups.load();
    auto thirdEditor = rk::ArtStoreCache::shared();
    auto& store = thirdEditor->get (firstSource);
    EXPECT_EQ (lookups - before, 1) << "a new cache indexes the resources again";
    // Checked through the entry itself, because asking for the image at a scale would decode it.
    EXPECT_FALSE (store.findImage ("knob")->entries[0].image.isValid()) << "and has decoded nothing yet";
}

TEST (ArtStoreCache, ConcurrentRequestsShareCacheAndStores)
{
    constexpr int threadCount = 8;
    constexpr int rounds = 2000;

    // Phase one: one editor stays open, so every thread must see its cache and one store per source.
    {
        // Holding this pointer keeps the addresses below valid and stops the cache from being
        // replaced while the threads run.
        auto openEditor = rk::ArtStoreCache::shared();
        const auto* expectedFirst = &openEditor->get (firstSource);
        const auto* expectedSecond = &openEditor->get (secondSource);
        std::atomic<int> mismatches{ 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back (
                [&, t]
                {
                    for (int i = 0; i < rounds; ++i)
                    {
                        auto cache = rk::ArtStoreCache::shared();
                        // Adding the thread number makes neighbouring threads start on different
                        // sources: thread 0 begins with the first and thread 1 with the second,
                        // and each alternates from there.
                        const auto& source = (i + t) % 2 == 0 ? firstSource : secondSource;
                        const auto* expected = (i + t) % 2 == 0 ? expectedFirst : expectedSecond;

                        if (cache != openEditor || &cache->get (source) != expected)
                            ++mismatches;
                    }
                });

        // The threads use locals of this scope by reference, so they must finish before it closes.
        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (mismatches, 0);
    }

    // Phase two: no editor stays open, so caches come and go; within one holder a source always gives
    // the same fully built store, and nothing is left behind.
    std::atomic<int> failures{ 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back (
            [&]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    // Each round holds the cache only for its own duration. Addresses are
                    // therefore compared within a round, since a later round may meet a different
                    // cache.
                    auto cache = rk::ArtStoreCache::shared();
                    auto& first = cache->get (firstSource);
                    auto& second = cache->get (secondSource);

                    if (&cache->get (firstSource) != &first || &first == &second || first.findImage ("knob") == nullptr
                        || second.findImage ("panel") == nullptr)
                        ++failures;
                }
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures, 0);
    // This may be a new cache or a surviving one. If a thread had left a reference behind, it
    // would not expire on reset.
    auto after = rk::ArtStoreCache::shared();
    std::weak_ptr<rk::ArtStoreCache> watched = after;
    after.reset();
    EXPECT_TRUE (watched.expired());
}
