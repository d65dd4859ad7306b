#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace charrel::test;

// Everything the audio thread does, after one preparation: steady and ramping Drive, Blend moves,
// page changes with their crossfades, bypass toggles and the fade back, odd block lengths.
TEST (ProcessorAllocations, NoneOnTheAudioThread)
{
    for (const int channels : { 1, 2 })
    {
        CharrelProcessor p;
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p.setBusesLayout (mono));
        }
        p.prepareToPlay (48000.0, 512);
        TestPlayHead head;
        p.setPlayHead (&head);

        const auto programme = makeProgramme (channels, 4096, 48000.0);
        juce::AudioBuffer<float> block (channels, 4096);
        juce::MidiBuffer midi;

        const int lengths[] = { 512, 1, 31, 100, 4096, 7, 512, 333 };
        long allocations = 0;
        for (int k = 0; k < 240; ++k)
        {
            if (k % 17 == 0)
                setPlain (p, "drive", (float) ((k * 13) % 101));
            if (k % 23 == 0)
                setPlain (p, "blend", (float) ((k * 7) % 101));
            if (k % 29 == 0)
                setPlain (p, "page", (float) ((k / 29) % 3));
            head.timeInSamples = (k % 50 == 0) ? 0 : head.timeInSamples + 512;

            const int length = lengths[k % 8];
            block.setSize (channels, length, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, programme, ch, 0, length);

            // Parameter changes above are the host's, on its own threads; only the block calls count.
            AllocationCounter::Scope scope;
            if (k % 41 == 40)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
            allocations += scope.count();
            EXPECT_EQ (scope.count(), 0) << "block " << k;
        }
        EXPECT_EQ (allocations, 0) << channels << " channels";
        p.setPlayHead (nullptr);
    }
}
