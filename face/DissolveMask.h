#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes the page dissolve's clip for `progress` (0..1) into the single-channel `mask` from the
    single-channel `noise`: each pixel becomes (level - noise) x 10 rounded and clamped to 0..255, with
    level = progress x 1.1 x 255. A noise pixel of value v is thus hidden while level <= v and fully
    shown from level v + 25.5 on; at progress 1 every pixel is shown. Covers the top-left n x n
    pixels, n the mask's width (limited to what both images hold). Nothing for a null image.
    Message thread.
*/
void writeDissolveMask (const juce::Image& noise, juce::Image& mask, float progress);
