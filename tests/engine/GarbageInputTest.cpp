#include "GarbageBurstScenarios.h"
#include "ProcessorInstance.h"

#include <gtest/gtest.h>

using namespace charrel;

TEST (GarbageInput, ABurstLeavesNoLastingTrace)
{
    // A block of finite garbage, on every page, with and without a page change after it: the
    // output is finite from the next block, its level two seconds on is that of the same run with
    // a +6 dBFS over, and every value published for the face stays finite.
    for (const auto& row : garbageBursts::burstTable (test::ProcessorInstance::maker()))
    {
        row.print();
        for (int a = 0; a < garbageBursts::numAmplitudes; ++a)
        {
            const auto what = row.where() + " A = " + juce::String (garbageBursts::amplitudes[a]);
            EXPECT_TRUE (row.outcomes[a].finiteFromTheNextBlock) << what;
            EXPECT_TRUE (row.outcomes[a].publishedValuesFinite) << what;
            EXPECT_NEAR (row.outcomes[a].levelDb, row.over.levelDb, 1.0f) << what;
        }
    }
}
