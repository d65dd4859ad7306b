#pragma once

#include <cstddef>

/** Makes `block` (a juce::HeapBlock) hold room for at least `needed` items, where `capacity` says
    how many it holds now; a block already large enough is kept as it is. What it held is not kept
    when it grows. */
template <typename Block>
void reserveAtLeast (Block& block, size_t& capacity, size_t needed)
{
    if (needed <= capacity)
        return;
    block.allocate (needed, false);
    capacity = needed;
}
