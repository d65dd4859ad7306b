#pragma once

#include "face/VectorIntrinsics.h"

/** Asks memory for `count` 4-byte pixels from `pixels`: rows of a picture a few rows on, which are
    short runs a row apart that the processor does not see coming. */
inline void prefetchPixels (const void* pixels, int count)
{
    const auto* bytes = static_cast<const char*> (pixels);
    for (int b = 0; b < count * 4; b += 64)
        _mm_prefetch (bytes + b, _MM_HINT_T0);
    if (count > 0)
        _mm_prefetch (bytes + count * 4 - 1, _MM_HINT_T0);
}
