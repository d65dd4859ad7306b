#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A reproducible series of states to restore: valid saved states and copies of them damaged the
    ways session files get damaged. */
namespace DamagedStates
{
enum class Kind
{
    valid,         // a saved state as it is
    randomBytes,   // bytes that never were a state
    flippedBits,   // one to eight bits flipped anywhere
    replacedBytes, // one to four bytes replaced by random ones
    truncated,     // cut short anywhere
    trailerSize,   // the private trailer's size set to 0, too large, 2^63, negative, or near its value
    trailerCount,  // the count of properties in the private data made to take the bytes after it
    xmlLength,     // the stored length of the XML text set to 0, negative, too large or too small
    numKinds
};

const char* name (Kind kind);

struct Damaged
{
    Kind kind = Kind::valid;
    size_t source = 0; // index into the valid states it was made from
    juce::MemoryBlock state;
};

/** The state number `index` of the series `seed`, made from one of `sources` (not empty). The
    same arguments give the same state, in any process. */
Damaged make (const std::vector<juce::MemoryBlock>& sources, juce::uint64 seed, int index);
} // namespace DamagedStates
