#pragma once

#include "face/ProcessorFeatures.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    The dissolve's mask enlarged to the screen pixels it covers, so that the dissolve is worked out
    pixel for pixel instead of the renderer resampling the mask over the whole window on every
    paint.

    The enlargement samples the mask bilinearly at each screen pixel's centre, with the edge pixels
    repeated, as the renderer itself samples a scaled clip image. The pictures and the lookup
    tables are kept and only made anew when a size changes. Message thread.
*/
class ScreenMask
{
public:
    /** Fills the enlarged mask, `width` x `height` screen pixels, from the single-channel `mask`
        stretched over it. */
    void scale (const juce::Image& mask, int width, int height);

    /** Lets the enlarged mask and the tables go; the next scale() or mix() makes them again. */
    void release();

    /** The enlarged mask (single channel); null before the first scale(). */
    const juce::Image& image() const { return picture; }

    /** Writes into `out` the RGB picture `under` mixed toward the RGB picture `over` by the mask
        stretched over them (0 keeps `under`, 255 gives `over`): what drawing `over` through the
        enlarged mask onto `under` gives, without the enlarged mask. All three pictures have one
        size; `out` is made when it has another. The mask is read a screen row at a time: the
        pixels under one mask column that is wholly hidden or wholly shown on that row are
        copied, runs of them at once, and only the soft edge is blended. */
    void mix (const juce::Image& mask, const juce::Image& under, const juce::Image& over, juce::Image& out);

    /** As mix() with `shown` as both the picture mixed toward and the one written: `under` is
        mixed into it where the mask does not show it whole, and the pixels it shows whole are left
        untouched. The two pictures have one size. */
    void mixUnder (const juce::Image& mask, const juce::Image& under, const juce::Image& shown);

    /** As mix() with `left` as both the picture mixed from and the one written: `over` is mixed
        into it where the mask shows any of it, and the pixels the mask hides it from are left
        untouched. The two pictures have one size. */
    void mixOver (const juce::Image& mask, const juce::Image& over, const juce::Image& left);

    /** Sets the size in bytes of the picture written above which the runs copied into it are
        written past the cache (8 MB unless told otherwise), and returns the size it was. Message
        thread. */
    static size_t streamCopiesAbove (size_t bytes);

    /** Whether the soft edge may be blended eight or sixteen pixels at a time where the processor
        has AVX2 or AVX-512 (it is unless told otherwise); not allowed, it takes the four-at-a-time
        SSE2 path, which gives the same pixels. Returns whether a wide path is now in use. Message
        thread. */
    static bool allowWideRegisters (bool allowed);
    /** As allowWideRegisters, with the widest path named: up to `widest` pixels at a time where the
        processor has them (AVX-512 for sixteen). Returns the widest now in use. */
    static PixelLanes useLanes (PixelLanes widest);

private:
    struct Tap
    {
        /** The two samples, the second the same as the first at the mask's last pixel. */
        int first, next;
        /** Weight of the second sample, 0..256. */
        int weight;
    };

    static void makeTaps (std::vector<Tap>& taps, int screenSize, int maskSize);
    /** Tables for a mask of that size over that many screen pixels. */
    void prepare (const juce::Image& mask, int width, int height);
    /** The mask's row for screen row y, interpolated between two mask rows, x 256. */
    void interpolateRow (const juce::Image::BitmapData& source, int y);
    /** How the pixels under one mask column of the interpolated row come out. */
    enum class Cover
    {
        under,
        over,
        blended
    };
    /** One screen row of the three pictures. */
    struct MixRow
    {
        const juce::uint8* under;
        const juce::uint8* over;
        juce::uint8* out;
        int underStride, overStride, outStride;
        /** The same columns a few rows on (the last row's own at the foot), asked for ahead. */
        const juce::uint8* underAhead;
        const juce::uint8* overAhead;
        const juce::uint8* outAhead;
        /** Which of the two pictures the pixels written are (its runs are left as they are), or
            `blended` for neither. */
        Cover written;
        /** Whether runs copied are written past the cache. */
        bool streaming;
    };
    /** Whether a mask column is hidden or shown whole on every screen row between two mask rows. */
    enum class Settled
    {
        no,
        hidden,
        shown
    };
    /** Neighbouring mask columns settled alike between two mask rows. */
    struct ColumnRun
    {
        int first, end;
        Settled settled;
    };
    /** Finds the runs of mask columns settled alike between mask rows `first` and `next`. */
    void findSettledColumns (const juce::Image::BitmapData& source, int first, int next);
    /** mix() over the screen's rows, into `target`, which is `a` or `b` itself as `written` says. */
    void mixRows (const juce::Image::BitmapData& source, const juce::Image::BitmapData& a,
                  const juce::Image::BitmapData& b, const juce::Image::BitmapData& target, Cover written);
    /** Mixes screen pixels [from, to) of one row, all of one cover; a blended run takes its
        weights from `weights` at the same columns. */
    void mixRun (Cover cover, int from, int to, const MixRow& pixels);
    /** The mask value 0..255 at screen column x of the interpolated row. */
    int valueAt (int x) const
    {
        const auto tap = columns[(size_t) x];
        const int upper = row[(size_t) tap.first] * (256 - tap.weight) + row[(size_t) tap.next] * tap.weight;
        return (upper + 0x8000) >> 16;
    }

    juce::Image picture;
    std::vector<Tap> columns, rows;
    /** The second sample's weight of each screen column, apart for the soft edge's loop. */
    std::vector<int> columnWeights;
    std::vector<int> row;
    /** The first screen column whose first sample is each mask column, and the screen's width
        last: the screen columns under mask column c are [columnStarts[c], columnStarts[c + 1]). */
    std::vector<int> columnStarts;
    /** The mask values of the row's soft-edge pixels, by screen column. */
    std::vector<juce::uint8> weights;
    /** The runs of mask columns settled alike between the mask rows of the screen row being mixed. */
    std::vector<ColumnRun> columnRuns;
    int screenWidth = 0, screenHeight = 0, maskWidth = 0, maskHeight = 0;
};
