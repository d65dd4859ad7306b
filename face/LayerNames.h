#pragma once

#include <juce_core/juce_core.h>

/** The name of a face layer or layout entry: `stem`, then the page word of `page` when page is 0..2,
    then `index` in decimal when index is 0 or more ("coalsA", 0 gives "coalsARare"; "flap", 1, 3 gives
    "flapMedium3"; "spark", noPage, 2 gives "spark2").

    Each name is built on its first request and kept for the life of the process, so that a paint
    looks its layers up without building strings. `stem` must be a string literal (it is kept as
    given). Message thread only.
*/
const juce::String& layerName (const char* stem, int page, int index = -1);

/** Whether `name` is one of the names layerName keeps (the very string it returned, not a copy).
    Message thread only. */
bool isKeptLayerName (const juce::String& name);

/** `page` for a name without a page word. */
constexpr int noPage = -1;
