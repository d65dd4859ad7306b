// The built Charrel.vst3 (the bundle, not the shared code) in JUCE's own VST3 host: restoring
// damaged sessions, allocating on the processing thread, and what a host reads from it.
//
// CHARREL_VST3 in the environment names another bundle to try (e.g. an older build), and
// CHARREL_VST3_RESTORES another number of states to restore.

#include "DamagedStates.h"
#include "ForkedRestores.h"
#include "HostedPlugin.h"
#include "StateFormat.h"
#include "engine/AllocationCounter.h"
#include "engine/CharrelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::String error;
    auto instance = HostedPlugin::load (HostedPlugin::bundlePath(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// Sets normalised values as a host's automation does; the plug-in receives them with the next
// block it processes.
void setValues (juce::AudioPluginInstance& instance, const HostedPlugin::Values& values)
{
    const auto parameters = HostedPlugin::findParameters (instance);
    for (size_t i = 0; i < values.size(); ++i)
        if (parameters[i] != nullptr)
            parameters[i]->setValue (values[i]);
}

void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

HostedPlugin::Values randomValues (std::mt19937_64& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    return { std::round (unit (random) * 1000.0f) / 1000.0f, std::round (unit (random) * 1000.0f) / 1000.0f,
             (float) (random() % 3) / 2.0f, (float) (random() % 2) };
}

void expectValues (const HostedPlugin::Values& actual, const HostedPlugin::Values& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-4f) << "parameter " << i;
}
} // namespace

TEST (HostedVst3, RestoresDamagedStatesWithoutCrashOrHang)
{
    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    // Valid states saved by the plug-in itself, each with other values.
    constexpr juce::uint64 seed = 15;
    std::mt19937_64 random (seed);
    std::vector<juce::MemoryBlock> validStates;

    for (int i = 0; i < 64; ++i)
    {
        setValues (*instance, randomValues (random));
        processOneBlock (*instance);
        validStates.push_back (HostedPlugin::componentState (*instance));
        ASSERT_GT (validStates.back().getSize(), StateFormat::trailerOverhead);
    }

    const auto restores = juce::SystemStats::getEnvironmentVariable ("CHARREL_VST3_RESTORES", "100000").getIntValue();
    ForkedRestores forked (*instance, validStates, seed);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto counts = forked.run (restores, 500, 4, 30.0);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    std::cout << "restored " << counts.restores << " states in " << seconds << " s: " << counts.crashes << " crashes, "
              << counts.hangs << " hangs, " << counts.wrong << " with unexpected parameters\n";
    for (size_t kind = 0; kind < counts.faultsByKind.size(); ++kind)
        if (counts.faultsByKind[kind] > 0)
            std::cout << "  faults with " << DamagedStates::name ((DamagedStates::Kind) kind) << ": "
                      << counts.faultsByKind[kind] << "\n";
    for (auto& description : counts.firstFaults)
        std::cout << "  " << description << "\n";

    EXPECT_EQ (counts.restores, restores);
    EXPECT_EQ (counts.crashes, 0);
    EXPECT_EQ (counts.hangs, 0);
    EXPECT_EQ (counts.wrong, 0);
}

TEST (HostedVst3, ProcessingAllocatesNothing)
{
    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);
    const auto parameters = HostedPlugin::findParameters (*instance);
    for (auto* parameter : parameters)
        ASSERT_NE (parameter, nullptr);

    // Ten seconds of blocks with Drive and Blend swept, Page stepped and bypass toggled.
    const auto blocks = (int) std::ceil (10.0 * sampleRate / blockSize);
    long allocations = 0;
    long blocksWithAllocations = 0;

    std::thread processing (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            // The first block on a new processing thread (number -1) is not counted: there JUCE's host
            // side grows its lists of channel pointers, and the dynamic loader allocates this thread's
            // copy of the plug-in's thread-local variables when the plug-in first touches them.
            for (int block = -1; block < blocks; ++block)
            {
                const auto phase = (float) juce::jmax (0, block) / (float) blocks;
                parameters[HostedPlugin::drive]->setValue (
                    0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * 3.0f * phase));
                parameters[HostedPlugin::blend]->setValue (
                    0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * 2.0f * phase));
                parameters[HostedPlugin::page]->setValue ((float) (((block + 1) / 40) % 3) / 2.0f);
                parameters[HostedPlugin::bypass]->setValue (((block + 1) / 97) % 2 == 1 ? 1.0f : 0.0f);

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, 0.5f * std::sin (0.03f * (float) ((block + 1) * blockSize + i)));

                AllocationCounter::Scope scope;
                instance->processBlock (buffer, midi);

                if (block >= 0)
                {
                    allocations += scope.count();
                    blocksWithAllocations += scope.count() > 0 ? 1 : 0;
                }
            }
        });
    processing.join();

    std::cout << "heap allocations in the hosted plug-in's processBlock over " << blocks << " blocks of " << blockSize
              << " samples: " << allocations << " (in " << blocksWithAllocations << " blocks)"
              << (AllocationCounter::countsMalloc() ? "" : " (operator new only)") << "\n";
    EXPECT_EQ (allocations, 0);
}

TEST (HostedVst3, ReportsLatencyParametersAndRestoresItsState)
{
    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    // What the plug-in itself reports, for comparison.
    CharrelProcessor reference;
    reference.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    reference.prepareToPlay (sampleRate, blockSize);

    // The plug-in reports its latency from its own message thread; the host takes it on its own.
    HostedPlugin::dispatchMessagesUntil ([&] { return instance->getLatencySamples() == reference.getLatencySamples(); },
                                         10.0);
    EXPECT_EQ (instance->getLatencySamples(), reference.getLatencySamples());
    EXPECT_GT (instance->getLatencySamples(), 0);

    // The plug-in's parameters in its order, then the bypass the VST3 wrapper adds.
    const auto& hosted = instance->getParameters();
    const auto& own = reference.getParameters();
    ASSERT_EQ (hosted.size(), own.size() + 1);
    for (int i = 0; i < own.size(); ++i)
    {
        EXPECT_EQ (hosted[i]->getName (100), own[i]->getName (100));
        EXPECT_EQ (hosted[i]->getNumSteps(), own[i]->getNumSteps()) << own[i]->getName (100);
        EXPECT_NEAR (hosted[i]->getDefaultValue(), own[i]->getDefaultValue(), 1.0e-6f) << own[i]->getName (100);
        EXPECT_EQ (hosted[i]->getText (0.25f, 100), own[i]->getText (0.25f, 100)) << own[i]->getName (100);
    }
    EXPECT_EQ (hosted.getLast()->getName (100), "Bypass");

    // A session saved and restored by the host.
    const HostedPlugin::Values saved{ 0.604f, 0.35f, 1.0f, 1.0f };
    setValues (*instance, saved);
    processOneBlock (*instance);
    const auto savedComponentState = HostedPlugin::componentState (*instance);
    juce::MemoryBlock session;
    instance->getStateInformation (session);

    setValues (*instance, { 0.1f, 0.9f, 0.0f, 0.0f });
    processOneBlock (*instance);
    instance->setStateInformation (session.getData(), (int) session.getSize());

    expectValues (HostedPlugin::readValues (*instance), saved);
    EXPECT_EQ (HostedPlugin::componentState (*instance), savedComponentState);
}
