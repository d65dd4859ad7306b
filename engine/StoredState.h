#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

/** Reading back a state the plug-in saved (JUCE's binary XML around a tree with one "PARAM"
    child per parameter), from a host's session or a settings file that may be damaged.

    Any thread; allocates. Throws only what JUCE's allocations throw.
*/
namespace StoredState
{
/** The plain value of each of `parameters` (in their order) in the saved state `data`, or
    nothing when the state is refused: when its text is not UTF-8, is not JUCE's binary XML of a
    tree whose tag is `stateType` (compared without regard to case) or lacks a value for one of
    the parameters. Each value is a number within its parameter's range: a stored text that reads
    as no number gives the parameter's default, one beyond the range the nearer end. */
std::optional<std::vector<float>> readValues (const void* data, int sizeInBytes, const juce::Identifier& stateType,
                                              const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace StoredState
