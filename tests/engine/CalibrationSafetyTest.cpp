// The store of finished make-up tables, and a calibration's helper threads: their priority, and
// what becomes of a preparation when an allocation fails on any of its threads.

#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include "engine/CalibrationLanes.h"
#include "engine/HelperThreads.h"
#include "engine/MakeupTableCache.h"
#include "engine/PreampCircuit.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
bool sameTable (const float* a, const float* b)
{
    return std::memcmp (a, b, PreampCircuit::makeupTableSize * sizeof (float)) == 0;
}

// A table calibrated from scratch, the store emptied before and after.
std::vector<float> freshTable (int page, double rate, int block)
{
    MakeupTableCache::clear();
    PreampCircuit circuit;
    circuit.prepare (page, rate, block, 2);
    MakeupTableCache::clear();
    return { std::begin (circuit.makeupTable), std::end (circuit.makeupTable) };
}

TEST (MakeupTableCache, SecondPreparationTakesTheSameBits)
{
    const auto fresh = freshTable (0, 48000.0, 512);

    PreampCircuit first, second, otherRate;
    first.prepare (0, 48000.0, 512, 2);
    otherRate.prepare (0, 44100.0, 512, 2);
    second.prepare (0, 48000.0, 512, 1);

    EXPECT_TRUE (sameTable (first.makeupTable, fresh.data()));
    EXPECT_TRUE (sameTable (second.makeupTable, fresh.data()));

    // A different rate or chunk size is a calibration of its own.
    EXPECT_TRUE (sameTable (otherRate.makeupTable, freshTable (0, 44100.0, 512).data()));
    PreampCircuit otherChunk;
    otherChunk.prepare (0, 48000.0, 256, 2);
    EXPECT_TRUE (sameTable (otherChunk.makeupTable, freshTable (0, 48000.0, 256).data()));

    // A table taken from the store leaves the circuit reset, as a calibration does.
    EXPECT_EQ (second.thermalState, 0.0f);
    EXPECT_EQ (second.channels[0].stage1.input, 0.0f);
    EXPECT_LT (second.loudness.rampGain, 0.0f);
}

TEST (MakeupTableCache, KeepsTheNewestTablesWhenFull)
{
    MakeupTableCache::clear();
    float table[MakeupTableCache::tableSize]{}, found[MakeupTableCache::tableSize]{};
    const auto keyFor = [] (int k) { return MakeupTableCache::Key{ 1, CircuitVoicing::forIndex (1), 1000.0 + k, 64 }; };

    for (int k = 0; k < MakeupTableCache::capacity + 5; ++k)
    {
        table[0] = (float) k;
        MakeupTableCache::store (keyFor (k), table);
    }

    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE (MakeupTableCache::find (keyFor (k), found)) << k;

    for (int k = 5; k < MakeupTableCache::capacity + 5; ++k)
    {
        ASSERT_TRUE (MakeupTableCache::find (keyFor (k), found)) << k;
        EXPECT_EQ (found[0], (float) k);
    }

    // The voicing is part of the key.
    auto otherVoicing = keyFor (7);
    otherVoicing.voicing.driveDb += 1.0f;
    EXPECT_FALSE (MakeupTableCache::find (otherVoicing, found));
    MakeupTableCache::clear();
}

//==============================================================================
// Runs body on a new thread whose scheduling policy is `policy` (when it may be set there).
template <typename Body>
bool runWithPolicy (int policy, int priority, Body&& body)
{
    bool policySet = false;
    std::thread thread (
        [&]
        {
            sched_param parameters{};
            parameters.sched_priority = priority;
            policySet = pthread_setschedparam (pthread_self(), policy, &parameters) == 0;

            if (policySet)
                body();
        });
    thread.join();
    return policySet;
}

TEST (HelperThreads, RunAtNormalPriorityWhateverTheStartersPolicy)
{
    // SCHED_BATCH may be chosen without privileges; SCHED_FIFO (a host's audio thread) needs them,
    // as in CI, which runs as root.
    struct Case
    {
        int policy, priority;
    };

    for (const auto c : { Case{ SCHED_BATCH, 0 }, Case{ SCHED_FIFO, 10 } })
    {
        int starterPolicy = -1;
        std::atomic<int> helperPolicy{ -1 };

        const bool ran = runWithPolicy (c.policy, c.priority,
                                        [&]
                                        {
                                            starterPolicy = sched_getscheduler (0);
                                            HelperThreads threads (1);
                                            const int number =
                                                threads.start ([&] { helperPolicy = sched_getscheduler (0); });
                                            threads.joinAll();
                                            EXPECT_TRUE (threads.succeeded (number));
                                        });

        if (!ran)
            continue; // not permitted here

        EXPECT_EQ (starterPolicy, c.policy);
        EXPECT_EQ (helperPolicy.load(), SCHED_OTHER) << c.policy;
    }
}

TEST (HelperThreads, ATaskThatThrowsIsCaughtAndReported)
{
    HelperThreads threads (3);
    const int good = threads.start ([] {});
    const int bad = threads.start ([] { throw std::bad_alloc(); });
    const int worse = threads.start ([] { throw std::runtime_error ("no"); });
    EXPECT_EQ (threads.start ([] {}), -1); // beyond the room asked for

    threads.joinAll();
    EXPECT_TRUE (threads.succeeded (good));
    EXPECT_FALSE (threads.succeeded (bad));
    EXPECT_FALSE (threads.succeeded (worse));
    EXPECT_FALSE (threads.succeeded (-1));
}

TEST (Calibration, FromARealTimeThreadGivesTheSameTable)
{
    const auto fresh = freshTable (2, 48000.0, 512);
    PreampCircuit circuit;

    for (const int policy : { SCHED_BATCH, SCHED_FIFO })
    {
        MakeupTableCache::clear();

        if (runWithPolicy (policy, policy == SCHED_FIFO ? 10 : 0, [&] { circuit.prepare (2, 48000.0, 512, 2); }))
        {
            EXPECT_TRUE (sameTable (circuit.makeupTable, fresh.data())) << policy;
        }
    }
}

//==============================================================================
// An allocation that fails anywhere in a preparation (on the calling thread or on a helper)
// never ends the process or reaches the host; a calibration that could not finish is not kept,
// so the next preparation calibrates in full.

// The processor's output for a programme on Rare at drive 70 %, where the make-up table acts.
std::vector<float> outputOf (CharrelProcessor& processor)
{
    const auto programme = charrel::test::makeProgramme (2, 4 * 512, 48000.0);
    std::vector<float> output;
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int start = 0; start < programme.getNumSamples(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, programme, c, start, 512);

        processor.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }

    return output;
}

void prepareAtDrive (CharrelProcessor& processor)
{
    charrel::test::setPlain (processor, "drive", 70.0f);
    processor.prepareToPlay (48000.0, 512);
}

TEST (Calibration, AFailedAllocationNeverLeavesPrepareToPlay)
{
    MakeupTableCache::clear();
    CharrelProcessor clean;
    prepareAtDrive (clean);
    const auto expected = outputOf (clean);
    int fired = 0;

    for (long n = 1; n < 2000; n += (n < 40 ? 1 : 37))
    {
        MakeupTableCache::clear();
        CharrelProcessor processor;
        charrel::test::setPlain (processor, "drive", 70.0f);
        bool failed = false;

        {
            auto failure = AllocationCounter::FailingAllocation::nthNew (n);
            EXPECT_NO_THROW (processor.prepareToPlay (48000.0, 512)) << n;
            failed = failure.fired();
        }

        if (!failed)
            break; // n is past the preparation's last allocation

        ++fired;
        // Unprepared after the failure, or prepared: either way a block comes back finite.
        auto block = charrel::test::makeProgramme (2, 512, 48000.0);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        EXPECT_TRUE (std::isfinite (block.getMagnitude (0, 512))) << n;

        prepareAtDrive (processor);
        EXPECT_EQ (outputOf (processor), expected) << n;
    }

    EXPECT_GT (fired, 30);
}

// The test signal and the one-drive render's work buffer of each renderer: one channel of 6144
// floats, as juce::AudioBuffer lays it out (a channel list of two pointers, 32 bytes of padding).
constexpr unsigned long renderBufferBytes = 6144 * sizeof (float) + 2 * sizeof (float*) + 32;

// Each circuit's own preparation may give up (prepareToPlay absorbs that), but the next one
// after it has the table of a calibration from scratch.
void expectFreshTableAfterFailures (int page, bool renderBuffers)
{
    const auto fresh = freshTable (page, 48000.0, 512);
    int fired = 0;

    for (long n = 1; n < 2000; n += (n < 24 ? 1 : 29))
    {
        MakeupTableCache::clear();
        bool failed = false;

        {
            PreampCircuit circuit;
            auto failure = renderBuffers ? AllocationCounter::FailingAllocation::nthMallocOfSize (n, renderBufferBytes)
                                         : AllocationCounter::FailingAllocation::nthNew (n);

            try
            {
                circuit.prepare (page, 48000.0, 512, 2);
            }
            catch (const std::bad_alloc&)
            {
            }

            failed = failure.fired();
        }

        if (!failed)
            break;

        ++fired;
        PreampCircuit next;
        next.prepare (page, 48000.0, 512, 2);
        EXPECT_TRUE (sameTable (next.makeupTable, fresh.data())) << page << " " << n;
    }

    // The render in lanes allocates the test signal only; one drive at a time, each renderer
    // allocates its work buffer as well.
    EXPECT_GE (fired, CalibrationLanes::widestLanes() > 0 ? 1 : 2) << page;
}

TEST (Calibration, AFailedNewKeepsNoTable)
{
    for (int page = 0; page < 3; ++page)
        expectFreshTableAfterFailures (page, false);
}

TEST (Calibration, AFailedRenderBufferOnAnyThreadKeepsNoTable)
{
    if (!AllocationCounter::countsMalloc())
        GTEST_SKIP() << "malloc is the sanitizer's here";

    for (int page = 0; page < 3; ++page)
        expectFreshTableAfterFailures (page, true);
}

// One drive at a time (the way without lanes), a helper's failed work buffer has its steps
// rendered on the calling thread, and a failure there leaves the call by an exception.
TEST (Calibration, AFailedRenderBufferOfTheOneDriveRenderIsMadeGood)
{
    if (!AllocationCounter::countsMalloc())
        GTEST_SKIP() << "malloc is the sanitizer's here";

    for (int page = 0; page < 3; ++page)
    {
        PreampCircuit circuit;
        circuit.prepare (page, 48000.0, 512, 2);
        circuit.recalibrate (0);
        const std::vector<float> fresh (std::begin (circuit.makeupTable), std::end (circuit.makeupTable));
        int fired = 0, thrown = 0;

        for (long n = 1; n < 64; ++n)
        {
            bool failed = false, threw = false;
            std::fill (std::begin (circuit.makeupTable), std::end (circuit.makeupTable), 0.0f);

            {
                auto failure = AllocationCounter::FailingAllocation::nthMallocOfSize (n, renderBufferBytes);

                try
                {
                    circuit.recalibrate (0);
                }
                catch (const std::bad_alloc&)
                {
                    threw = true;
                }

                failed = failure.fired();
            }

            if (!failed)
                break;

            ++fired;
            thrown += threw ? 1 : 0;

            if (!threw)
            {
                EXPECT_TRUE (sameTable (circuit.makeupTable, fresh.data())) << page << " " << n;
            }
        }

        EXPECT_GE (fired, 2) << page;
        EXPECT_GE (thrown, 1) << page;     // the test signal, or the calling thread's work buffer
        EXPECT_LT (thrown, fired) << page; // some were helpers', made good
    }
}
} // namespace
