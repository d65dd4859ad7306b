#pragma once

#include <juce_graphics/juce_graphics.h>

#include <pixman.h>

/**
    pixman's bilinear resampling of a picture that is only scaled and moved (its edge pixels
    repeated, the operator SRC), done here for the pixels it gives bit for bit and at a fraction of
    its cost: each frame row is mixed from its two picture rows over the columns it needs, once, and
    each column then takes its pair of those through taps worked out once for the placement.

    The weights are pixman's: 7 bits in each direction, the position's fraction truncated to them,
    the sums of both passes kept whole and cut to 8 bits once at the end. RGB pictures are widened
    a row at a time, only the rows and columns the frame reads.

    The working memory is kept from one placement to the next; release() lets it go. Message thread.
*/
class LevelBilinear
{
public:
    LevelBilinear() = default;

    /** Whether a picture `sourceWidth` pixels wide that `fromFrame` (frame pixels to the picture's)
        places can be taken here: the transform must only scale, by positive amounts, and move. */
    static bool handles (const pixman_transform_t& fromFrame, int sourceWidth);

    /** Starts on a picture whose row `y` begins at `pixels + y * lineStride`: premultiplied ARGB
        (`pixelStride` 4, `opaque` false), or opaque colours in its byte order with 3 or 4 bytes a
        pixel (`opaque` true). The pixels must stay put until the next start or release. */
    void start (const juce::uint8* pixels, int lineStride, int pixelStride, int sourceWidth, int sourceHeight,
                bool opaque, const pixman_transform_t& fromFrame);

    /** The frame's `columns` x `rows` pixels from (left, top) into `out`, `outStride` pixels from
        one row to the next: what pixman_image_composite32 with PIXMAN_OP_SRC would write there. */
    void resample (int left, int top, int columns, int rows, juce::uint32* out, int outStride);

    /** Lets the working memory go. */
    void release();

    /** Whether the eight-at-a-time AVX2 loops may be used where the processor has them (they are
        unless told otherwise); they give the same pixels. Returns whether they are now in use. */
    static bool allowWideRegisters (bool allowed);

    /** `count` opaque pixels of 3 or 4 bytes each (blue, green, red first) as 32-bit opaque pixels;
        `readPast` lets the last pixel's word reach one byte past it. */
    static void widenRow (const juce::uint8* from, int pixelStride, int count, bool readPast, juce::uint32* to);

private:
    void placeColumns (int left, int columns);
    const juce::uint32* sourceRow (int y, int keep);

    const juce::uint8* pixels = nullptr;
    int lineStride = 0, pixelStride = 4, sourceWidth = 0, sourceHeight = 0;
    bool opaque = false;
    pixman_transform_t transform{};

    /** Per frame column: where its left tap lies in `mixed` (four channels a picture column from
        `firstColumn`), and its weights (left in the low half, right in the high). */
    juce::HeapBlock<int> taps;
    juce::HeapBlock<juce::uint32> weights;
    size_t columnCapacity = 0;
    int placedLeft = 0, placedColumns = -1, firstColumn = 0, spanColumns = 0;

    /** One frame row mixed from its two picture rows: four 16-bit channels a picture column. */
    juce::HeapBlock<juce::uint16> mixed;
    size_t mixedCapacity = 0;

    /** Two picture rows widened, when the picture has 3 bytes a pixel, and which rows they hold. */
    juce::HeapBlock<juce::uint32> widened;
    size_t widenedCapacity = 0;
    int widenedRow[2] = { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelBilinear)
};
