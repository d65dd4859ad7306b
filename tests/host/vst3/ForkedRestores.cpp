/*
 * Restores a numbered series of valid and damaged states into a hosted plug-in and tallies wrong
 * values, crashes and hangs. Only an index and parameter values come back from a restore: the same
 * sources, seed and index give the same state in any process, so the check and the fault text
 * build the state again instead of receiving it.
 */
#include "ForkedRestores.h"

#include "StateFormat.h"
#include "tests/host/common/ForkedRuns.h"

namespace
{
// What a child reports after each restore; index -1 carries the values it started with.
struct Report
{
    int index;
    HostedPlugin::Values values;
};
} // namespace

// The instance is borrowed and must outlive this object; validStates must not be empty, as
// DamagedStates::make picks from it.
ForkedRestores::ForkedRestores (juce::AudioPluginInstance& instanceToUse, std::vector<juce::MemoryBlock> validStates,
                                juce::uint64 seriesSeed)
    : instance (instanceToUse), sources (std::move (validStates)), seed (seriesSeed)
{
}

bool ForkedRestores::fault (const char* what, int index, Counts& counts)
{
    const auto damaged = DamagedStates::make (sources, seed, index);
    // Counted ahead of the limit below, so the tally by kind also covers faults that get no text:
    // an eleventh fault adds one here and returns false.
    ++counts.faultsByKind[(size_t) damaged.kind];

    if (counts.firstFaults.size() >= 10)
        return false;

    counts.firstFaults.add (juce::String (what) + " at state " + juce::String (index) + " ("
                            + DamagedStates::name (damaged.kind) + ", " + juce::String ((int) damaged.state.getSize())
                            + " bytes): "
                            + juce::String::toHexString (damaged.state.getData(), (int) damaged.state.getSize(), 0));
    return true;
}

void ForkedRestores::check (const HostedPlugin::Values& before, int index, const HostedPlugin::Values& after,
                            Counts& counts)
{
    const auto damaged = DamagedStates::make (sources, seed, index);
    const auto reading = StateFormat::read (damaged.state);
    // An undamaged state has to be taken whatever the values were before; a damaged one is judged
    // against the values on both sides of the restore.
    const auto allowed = damaged.kind == DamagedStates::Kind::valid ? StateFormat::takesState (reading, after)
                                                                    : StateFormat::allows (reading, before, after);
    ++counts.restores;

    if (!allowed)
    {
        ++counts.wrong;
        // Only a true result means the last entry belongs to this fault; otherwise the values
        // would be appended to another fault's text.
        if (fault ("unexpected parameters", index, counts))
            counts.firstFaults.getReference (counts.firstFaults.size() - 1) << juce::String::formatted (
                " before %g %g %g, after %g %g %g, found %s %g %g %g", before[0], before[1], before[2], after[0],
                after[1], after[2], reading.refused ? "refused" : (reading.hasPluginState ? "state" : "none"),
                reading.values[0], reading.values[1], reading.values[2]);
    }
}

ForkedRestores::Counts ForkedRestores::run (int count, int batchSize, int parallelChildren, double hangSeconds)
{
    Counts counts;
    ForkedRuns<Report>::Steps steps;
    steps.start = [this] { return Report{ -1, HostedPlugin::readValues (instance) }; };
    steps.run = [this] (int index)
    {
        HostedPlugin::restoreComponentState (instance, DamagedStates::make (sources, seed, index).state);
        return Report{ index, HostedPlugin::readValues (instance) };
    };
    steps.check = [&] (const Report& before, const Report& after)
    { check (before.values, after.index, after.values, counts); };
    steps.fault = [&] (int index, bool hung, int signal)
    {
        // A restore that hangs or crashes yields no Report for check() to count, so it is counted
        // here.
        ++counts.restores;
        ++(hung ? counts.hangs : counts.crashes);
        fault (hung ? "hang" : (signal != 0 ? "crash (signal)" : "crash (exit)"), index, counts);
    };

    ForkedRuns<Report>::run (steps, count, batchSize, parallelChildren, hangSeconds);
    return counts;
}
