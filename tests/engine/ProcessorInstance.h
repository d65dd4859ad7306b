#pragma once

#include "HostedInstance.h"
#include "ProcessorHarness.h"

#include <cmath>

namespace charrel::test
{
/** A CharrelProcessor driven as a host's wrapper drives it: parameter changes through the
    parameter tree between blocks, sessions through the saved-state calls; every published value
    is checked after each block. */
class ProcessorInstance : public hosted::Instance
{
public:
    ProcessorInstance (double rate, float drive, int page)
    {
        setPlain (processor, "drive", drive);
        setPlain (processor, "page", (float) page);
        processor.prepareToPlay (rate, hosted::hostBlock);
    }

    static hosted::Prepare maker()
    {
        return [] (double rate, float drive, int page)
        { return std::make_unique<ProcessorInstance> (rate, drive, page); };
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);

        for (const auto* value : { &processor.heat, &processor.outputLevel, &processor.thermalMemory,
                                   &processor.gridBlocking, &processor.slewBiteRate })
            finite = finite && std::isfinite (value->load());
    }

    void automateDrive (float drive) override { setPlain (processor, "drive", drive); }
    void automatePage (int page) override { setPlain (processor, "page", (float) page); }

    void restoreDrive (float drive) override
    {
        // The session as saved by an instance like this one with the other Drive.
        const auto current = stateOf (processor);
        CharrelProcessor saved;
        saved.setStateInformation (current.getData(), (int) current.getSize());
        setPlain (saved, "drive", drive);
        const auto state = stateOf (saved);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    bool publishedValuesFinite() const override { return finite; }

    CharrelProcessor processor;

private:
    static juce::MemoryBlock stateOf (CharrelProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }

    bool finite = true;
};
} // namespace charrel::test
