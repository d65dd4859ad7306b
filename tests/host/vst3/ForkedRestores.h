#pragma once

#include "DamagedStates.h"
#include "HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

/** Restores a series of states into a hosted plug-in, each in a child process forked from this
    one (which has the plug-in loaded), so that a crash or a hang is counted rather than fatal.

    A child restores a batch of states one after the other and reports the parameter values after
    each; when it crashes or stops reporting, the next child goes on after the state it stopped at.
    Call on the message thread, with no other thread of this process using the plug-in.
*/
class ForkedRestores
{
public:
    struct Counts
    {
        int restores = 0;
        int crashes = 0;
        int hangs = 0;
        int wrong = 0; // parameters neither those before nor those of the state found in it
        std::array<int, (size_t) DamagedStates::Kind::numKinds> faultsByKind{};
        juce::StringArray firstFaults; // a description of each of the first few
    };

    ForkedRestores (juce::AudioPluginInstance& instance, std::vector<juce::MemoryBlock> validStates, juce::uint64 seed);

    /** Restores the states numbered 0 to count - 1, `parallelChildren` children at a time;
        `hangSeconds` without a report from a child counts as a hang. */
    Counts run (int count, int batchSize, int parallelChildren, double hangSeconds);

private:
    void check (const HostedPlugin::Values& before, int index, const HostedPlugin::Values& after, Counts& counts);
    /** Counts a fault at state `index`; returns true when it also added its description. */
    bool fault (const char* what, int index, Counts& counts);

    juce::AudioPluginInstance& instance;
    std::vector<juce::MemoryBlock> sources;
    juce::uint64 seed;
};
