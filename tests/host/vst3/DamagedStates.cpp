/*
 * Turns saved plug-in states into a reproducible series of test inputs, most of them corrupted on
 * purpose. The index alone chooses the kind of damage, and a random engine seeded from series and
 * index then picks the source and every detail of the damage. The work is done on a copy, so the
 * sources stay as they were. Because nothing else feeds into a state, another process can rebuild
 * it from its number instead of being sent its bytes. That holds only while the order of the
 * random draws stays the same for a given seed and index.
 */
#include "DamagedStates.h"

#include "StateFormat.h"

#include <array>
#include <cstring>
#include <limits>
#include <random>

namespace DamagedStates
{
namespace
{
// One in nine states is valid; flipped bits, the likeliest damage, come twice as often as the rest.
constexpr std::array<Kind, 9> kindCycle{ Kind::valid,       Kind::randomBytes,   Kind::flippedBits,
                                         Kind::flippedBits, Kind::replacedBytes, Kind::truncated,
                                         Kind::trailerSize, Kind::trailerCount,  Kind::xmlLength };

constexpr size_t xmlLengthOffset = 4; // after the magic number of JUCE's binary XML

// Copies with memcpy because the offset need not be aligned for the type. The bytes are taken in
// the machine's own order and the range is not checked, so callers test the block's size first.
template <typename Value>
Value readAt (const juce::MemoryBlock& block, size_t offset)
{
    Value value;
    std::memcpy (&value, static_cast<const char*> (block.getData()) + offset, sizeof (Value));
    return value;
}

template <typename Value>
void writeAt (juce::MemoryBlock& block, size_t offset, Value value)
{
    std::memcpy (static_cast<char*> (block.getData()) + offset, &value, sizeof (Value));
}

// Overwrites the 64-bit size stored near the end of the state and leaves the length of the block
// alone, so that the two disagree. A state too short to hold a trailer stays unchanged.
void setTrailerSize (juce::MemoryBlock& state, std::mt19937_64& random)
{
    if (state.getSize() < StateFormat::trailerOverhead)
        return;

    // The size field takes 8 bytes and is followed by the last 15 bytes of the state. In a state
    // of 200 bytes it starts at 177, and the final 15 bytes start at 185.
    const auto offset = state.getSize() - 15 - 8;
    const auto actual = readAt<juce::uint64> (state, offset);
    const std::array<juce::uint64, 8> sizes{ 0,
                                             (juce::uint64) state.getSize(),
                                             juce::uint64 (1) << 63,
                                             ~juce::uint64 (0), // -1
                                             juce::uint64 (0) - actual,
                                             actual + 1,
                                             actual - 1,
                                             random() };
    writeAt (state, offset, sizes[random() % sizes.size()]);
}

// The private data is a ValueTree: its type's name ("JUCEPrivateData" and a zero), then the
// number of properties as a compressed integer (a byte giving the number of bytes that follow,
// negative with its top bit set, then those bytes). A larger size byte takes the name of the first
// property as part of the count.
void setTrailerCount (juce::MemoryBlock& state, std::mt19937_64& random)
{
    if (state.getSize() < StateFormat::trailerOverhead)
        return;

    const auto privateSize = readAt<juce::uint64> (state, state.getSize() - 15 - 8);
    constexpr size_t typeNameSize = 16;

    // The stored size must leave room for a byte after the type's name and must fit in the state;
    // otherwise the offset below would point outside the private data.
    if (privateSize <= typeNameSize || privateSize > state.getSize() - StateFormat::trailerOverhead)
        return;

    // Steps back from the size field over the private data, then forward over the type's name.
    // With 200 bytes of state and 40 of private data, the data starts at 137 and the count's size
    // byte is at 153.
    const auto countOffset = state.getSize() - 15 - 8 - (size_t) privateSize + typeNameSize;
    const std::array<juce::uint8, 5> sizeBytes{ 2, 3, 4, 0x84, 5 };
    static_cast<juce::uint8*> (state.getData())[countOffset] = sizeBytes[random() % sizeBytes.size()];
}

// Changes only the stored length, in bytes 4 to 7, and leaves the text after it untouched. The
// magic number before it is not looked at.
void setXmlLength (juce::MemoryBlock& state, std::mt19937_64& random)
{
    if (state.getSize() < xmlLengthOffset + 4)
        return;

    const auto actual = readAt<juce::int32> (state, xmlLengthOffset);
    const std::array<juce::int32, 9> lengths{ 0,
                                              -1,
                                              std::numeric_limits<juce::int32>::min(),
                                              std::numeric_limits<juce::int32>::max(),
                                              actual - 1,
                                              actual + 1,
                                              actual + 64,
                                              actual / 2,
                                              (juce::int32) random() };
    writeAt (state, xmlLengthOffset, lengths[random() % lengths.size()]);
}

// Alters the state in place. Some results can still equal the source, for instance when the same
// bit is flipped twice or a byte is replaced by its own value, so the kind alone does not prove
// that a state is damaged.
void damage (Kind kind, juce::MemoryBlock& state, std::mt19937_64& random)
{
    auto* bytes = static_cast<juce::uint8*> (state.getData());
    const auto size = state.getSize();

    switch (kind)
    {
        case Kind::randomBytes:
            // Gives 0 to 599 bytes. Resizing can move the block's memory, which is why the loop
            // below asks for the data again instead of using the pointer taken above.
            state.setSize (random() % 600);
            for (size_t i = 0; i < state.getSize(); ++i)
                static_cast<juce::uint8*> (state.getData())[i] = (juce::uint8) random();
            break;
        case Kind::flippedBits:
            // The test of the size keeps an empty state from causing a remainder by zero.
            for (auto n = 1 + random() % 8; n > 0 && size > 0; --n)
                bytes[random() % size] ^= (juce::uint8) (1u << (random() % 8));
            break;
        case Kind::replacedBytes:
            for (auto n = 1 + random() % 4; n > 0 && size > 0; --n)
                bytes[random() % size] = (juce::uint8) random();
            break;
        case Kind::truncated:
            // The remainder is at most size - 1, so a state that is not empty loses at least one
            // byte and may lose them all.
            state.setSize (size > 0 ? random() % size : 0);
            break;
        case Kind::trailerSize:
            setTrailerSize (state, random);
            break;
        case Kind::trailerCount:
            setTrailerCount (state, random);
            break;
        case Kind::xmlLength:
            setXmlLength (state, random);
            break;
        case Kind::valid:
        case Kind::numKinds:
            break;
    }
}
} // namespace

const char* name (Kind kind)
{
    switch (kind)
    {
        case Kind::valid:
            return "valid";
        case Kind::randomBytes:
            return "random bytes";
        case Kind::flippedBits:
            return "flipped bits";
        case Kind::replacedBytes:
            return "replaced bytes";
        case Kind::truncated:
            return "truncated";
        case Kind::trailerSize:
            return "trailer size";
        case Kind::trailerCount:
            return "trailer count";
        case Kind::xmlLength:
            return "XML length";
        case Kind::numKinds:
            break;
    }
    return "?";
}

Damaged make (const std::vector<juce::MemoryBlock>& sources, juce::uint64 seed, int index)
{
    // The multiplier keeps neighbouring series apart: with a plain sum, seed 1 with index 2 would
    // start the same engine as seed 2 with index 1. The arithmetic is unsigned, so it wraps
    // instead of overflowing.
    std::mt19937_64 random (seed * 0x9e3779b97f4a7c15ull + (juce::uint64) index);
    Damaged damaged;
    // Index 0 gives a valid state, index 1 random bytes, and index 9 starts the cycle again with a
    // valid one.
    damaged.kind = kindCycle[(size_t) index % kindCycle.size()];
    damaged.source = (size_t) (random() % sources.size());
    damaged.state = sources[damaged.source];
    damage (damaged.kind, damaged.state, random);
    return damaged;
}
} // namespace DamagedStates
