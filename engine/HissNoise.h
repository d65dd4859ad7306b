#pragma once

#include <juce_core/juce_core.h>

#include <limits>

/** The hiss's white noise: juce::Random's generator stepped on a local copy of its seed, so that
    a loop keeps the seed in a register and writes it back once. */
namespace hissNoise
{
/** One generator step; returns the 32 bits that juce::Random::nextFloat turns into a float. */
inline juce::uint32 nextBits (juce::uint64& seed) noexcept
{
    seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
    return static_cast<juce::uint32> (seed >> 16);
}

/** juce::Random::nextFloat. */
inline float nextFloat (juce::uint64& seed) noexcept
{
    const auto result = static_cast<float> (nextBits (seed)) / 4294967296.0f;
    return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
}
} // namespace hissNoise
