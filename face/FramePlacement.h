#pragma once

#include <juce_graphics/juce_graphics.h>

#include <pixman.h>

/**
    How the renderer places a picture on the screen's pixels, shared by the frame and the layer
    cache so that both put a picture where juce::Graphics would.
*/
namespace framePlacement
{
/** `t` as pixman's fixed-point transform. */
inline pixman_transform_t toPixman (const juce::AffineTransform& t)
{
    pixman_f_transform_t f{};
    f.m[0][0] = t.mat00;
    f.m[0][1] = t.mat01;
    f.m[0][2] = t.mat02;
    f.m[1][0] = t.mat10;
    f.m[1][1] = t.mat11;
    f.m[1][2] = t.mat12;
    f.m[2][2] = 1.0;
    pixman_transform_t fixed{};
    pixman_transform_from_pixman_f_transform (&fixed, &f);
    return fixed;
}

/** Whether `t` only moves by whole pixels, as the renderer judges it: a move that lies within an
    eighth of a pixel (in 1/256 steps, truncated) of a whole pixel is drawn at that pixel. */
inline bool wholePixelMove (const juce::AffineTransform& t)
{
    if (!t.isOnlyTranslation())
        return false;
    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    return ((tx | ty) & 224) == 0;
}

/** The whole-pixel position the renderer draws a move `wholePixelMove` accepts at. */
inline juce::Point<int> wholePixelsOf (const juce::AffineTransform& t)
{
    return { ((int) (t.getTranslationX() * 256.0f) + 128) >> 8, ((int) (t.getTranslationY() * 256.0f) + 128) >> 8 };
}

/** A position in 1/256 pixel steps, rounded. */
inline int steps (float at) { return juce::roundToInt (at * 256.0f); }

/** The share of pixel `pixel` that the span from `start` to `end` (1/256 pixel steps) covers, 0..256. */
inline int coverage (int pixel, int start, int end)
{
    return juce::jlimit (0, 256, juce::jmin (end, (pixel + 1) * 256) - juce::jmax (start, pixel * 256));
}
} // namespace framePlacement
