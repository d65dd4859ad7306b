#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    A table from small keys (compared with ==, spread by `Hash`) to values made on first use, open
    addressed in a power-of-two array that doubles when half full: looking up a key it holds makes no
    allocation and compares a key or two. Adding may move the values. Not thread-safe.
*/
template <typename Key, typename Value, typename Hash>
class IdentityTable
{
public:
    /** The value of `key`; null when it has none. */
    Value* find (const Key& key)
    {
        if (slots.empty())
            return nullptr;
        for (size_t i = Hash{}(key) &mask();; i = (i + 1) & mask())
        {
            auto& slot = slots[i];
            if (!slot.used)
                return nullptr;
            if (slot.key == key)
                return &slot.value;
        }
    }

    /** The value of `key`, `value` given to it when it has none. */
    Value& add (const Key& key, const Value& value)
    {
        if (auto* found = find (key))
            return *found;
        if ((count + 1) * 2 > slots.size())
            grow();
        ++count;
        return place (key, value);
    }

private:
    struct Slot
    {
        Key key{};
        Value value{};
        bool used = false;
    };

    size_t mask() const { return slots.size() - 1; }

    Value& place (const Key& key, const Value& value)
    {
        size_t i = Hash{}(key) &mask();
        while (slots[i].used)
            i = (i + 1) & mask();
        slots[i] = { key, value, true };
        return slots[i].value;
    }

    void grow()
    {
        auto old = std::move (slots);
        slots.assign (old.empty() ? 64 : old.size() * 2, Slot{});
        for (const auto& slot : old)
            if (slot.used)
                place (slot.key, slot.value);
    }

    std::vector<Slot> slots;
    size_t count = 0;
};

/** Spreads an address over a table's slots (the low bits of an object's address say little). */
struct AddressHash
{
    size_t operator() (const void* address) const
    {
        const auto bits = (std::uint64_t) (std::uintptr_t) address;
        return (size_t) ((bits * 0x9e3779b97f4a7c15ull) >> 32);
    }
};
