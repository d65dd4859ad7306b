#include "GarbageBurstScenarios.h"
#include "ProcessorInstance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

using namespace charrel;

TEST (GarbageInput, ABurstLeavesNoLastingTrace)
{
    // A block of finite garbage, on every page, with and without a page change after it: the
    // output is finite from the next block, its level two seconds on is that of the same run with
    // a +6 dBFS over, and every value published for the face stays finite.
    const char* const pageNames[]{ "Rare", "Medium", "Well" };
    const auto prepare = test::ProcessorInstance::maker();
    const auto pink = hosted::loopMaterial (hosted::Signal::pink, garbageBursts::rate);

    for (int page = 0; page < 3; ++page)
        for (const bool pageChange : { false, true })
        {
            const auto over = garbageBursts::play (prepare, pink, page, garbageBursts::overAmplitude, pageChange);
            const auto where = juce::String (pageNames[page]) + (pageChange ? " then a page change" : "");
            garbageBursts::Outcome outcomes[std::size (garbageBursts::amplitudes)];
            for (size_t a = 0; a < std::size (outcomes); ++a)
                outcomes[a] = garbageBursts::play (prepare, pink, page, garbageBursts::amplitudes[a], pageChange);

            std::printf ("%-26s over %6.2f dB", where.toRawUTF8(), over.levelDb);
            for (const auto& outcome : outcomes)
                std::printf ("  %+7.2f%s", outcome.levelDb - over.levelDb,
                             outcome.finiteFromTheNextBlock ? "" : " NaN");
            std::printf ("\n");

            for (size_t a = 0; a < std::size (outcomes); ++a)
            {
                const auto what = where + " A = " + juce::String (garbageBursts::amplitudes[a]);
                EXPECT_TRUE (outcomes[a].finiteFromTheNextBlock) << what;
                EXPECT_TRUE (outcomes[a].publishedValuesFinite) << what;
                EXPECT_NEAR (outcomes[a].levelDb, over.levelDb, 1.0f) << what;
            }
        }
}
