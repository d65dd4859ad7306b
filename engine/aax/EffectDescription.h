#pragma once

#include "engine/aax/AAX_ICollection.h"

namespace aax
{
/** Describes the plug-in to the host's collection: the effect with its names, category,
    meters, page table, creation procedures and one component per channel configuration the
    processor accepts, then the package. Builds one temporary processor to ask it for its names,
    layouts and plug-in IDs. Host's main thread. Returns the result of adding the effect, or the
    first failure that stopped the description. */
AAX_Result describeEffect (AAX_ICollection& collection);
} // namespace aax
