/*
 * Finds the wrapper's trailer from the end of a saved state backwards, and hands what lies before
 * it to SavedState::read. The Reading made this way is then the measure for a restore: either
 * nothing moved or, through `takesState`, the complete set from the state arrived, so a mixture of
 * old and new values is not allowed.
 */
#include "StateFormat.h"

#include <cstring>

namespace StateFormat
{
namespace
{
constexpr char trailerMagic[] = "JUCEPrivateData";
constexpr size_t magicSize = sizeof (trailerMagic) - 1;
} // namespace

Reading read (const juce::MemoryBlock& state)
{
    Reading reading;
    const auto* bytes = static_cast<const char*> (state.getData());
    auto pluginSize = state.getSize();

    if (state.getSize() >= magicSize + 8
        && std::memcmp (bytes + state.getSize() - magicSize, trailerMagic, magicSize) == 0)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + state.getSize() - magicSize - 8, 8);
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

        // The first test keeps the unsigned subtraction from wrapping round. A 40-byte state has
        // 40 - 31 = 9 bytes to spare: a private size of 9 leaves an empty plug-in part, 10 is
        // refused.
        if (state.getSize() < trailerOverhead || privateSize > state.getSize() - trailerOverhead)
        {
            reading.refused = true;
            return reading;
        }

        pluginSize = state.getSize() - trailerOverhead - (size_t) privateSize;
    }

    static_cast<SavedState::Reading&> (reading) = SavedState::read (bytes, pluginSize);
    return reading;
}

bool takesState (const Reading& reading, const HostedPlugin::Values& after)
{
    if (reading.refused || !reading.whole)
        return false;

    for (size_t i = 0; i < reading.values.size(); ++i)
    {
        if (!SavedState::nearlyEqual (reading.values[i], after[i]))
            return false;
    }

    return true;
}

bool allows (const Reading& reading, const HostedPlugin::Values& before, const HostedPlugin::Values& after)
{
    const auto same = [&] (size_t i) { return SavedState::nearlyEqual (before[i], after[i]); };
    // Bypass is left out, so it may change with a state that is not refused.
    const auto unchanged = same (HostedPlugin::drive) && same (HostedPlugin::blend) && same (HostedPlugin::page);

    if (reading.refused)
        return unchanged && same (HostedPlugin::bypass);

    return unchanged || takesState (reading, after);
}
} // namespace StateFormat
