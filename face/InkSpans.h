#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A row's pixels (from the left of the area composited) that a turned picture can show in, and
    the run among them its outline covers wholly. */
struct RowSpan
{
    int from = 0, to = 0, fullFrom = 0, fullTo = 0;
};

/** Each row's span of the frame pixels `bounds` (counted from its left) where a picture of
    `pictureWidth` x `pictureHeight` mapped by `toPicture` (frame to picture) can show anything: its
    ink (`boxes`, within the picture, one a band of its rows, top to bottom) within a pixel of the
    filter, the edge pixels repeated, and the outline `uHalf` and `vHalf` picture pixels further
    out, where it still covers part of a pixel. The rows of `spans` a picture does not reach are
    left empty, and the full runs of all of them are set to none. Makes no allocation once `spans`
    holds the rows. Message thread. */
void inkSpans (const juce::Rectangle<int>* boxes, size_t boxCount, float pictureWidth, float pictureHeight,
               const juce::AffineTransform& toPicture, float uHalf, float vHalf, juce::Rectangle<int> bounds,
               std::vector<RowSpan>& spans);
