#pragma once

#include "face/LevelBilinear.h"

#include <juce_graphics/juce_graphics.h>

union pixman_image;

/**
    One still layer resampled to the screen pixels it covers, a band of rows at a time, so that the
    making of a large picture can be spread over many short turns of the message thread.

    The picture comes out as a frame's pixman resampling would leave it over nothing: the layer
    stretched into its area with bilinear filtering and its edge pixels repeated, each row and column
    at the share of it the area covers (LevelBilinear gives pixman's pixels where the placement only
    scales and moves the layer; pixman itself resamples the rest). A picture with alpha is then cut
    down to its pixels that are not wholly transparent, and kept without alpha when those are all
    opaque; an opaque one is kept whole, without alpha. Pictures without alpha are OpaquePixels, in
    the form a frame copies.

    The working pixels are kept from one build to the next (a picture with alpha that fills its area
    takes them with it, rather than a copy), so that a run of builds allocates little more than the
    pictures it makes; release() lets them go. Message thread.
*/
class LayerBuild
{
public:
    LayerBuild() = default;
    ~LayerBuild();

    /** Starts making `picture` (ARGB or RGB) stretched into `area` (editor pixels), at
        `physicalScale` screen pixels per editor pixel, into the screen pixels `screen`; `opaque`
        keeps the whole of it without alpha. A build under way is dropped. */
    void start (const juce::Image& picture, juce::Rectangle<float> area, juce::Rectangle<int> screen,
                float physicalScale, bool opaque);

    /** Carries the build under way on by one band of rows; true once the picture is made. */
    bool step();

    /** True between start() and the step that makes the picture. */
    bool active() const { return phase != Phase::idle && phase != Phase::made; }

    /** The picture made, valid once step() returned true. */
    const juce::Image& picture() const { return made; }
    /** Its top-left corner in screen pixels. */
    juce::Point<int> corner() const { return madeCorner; }

    /** Drops the build under way, if any, and the picture made. */
    void cancel();

    /** cancel(), and lets the working pixels go. */
    void release();

private:
    enum class Phase
    {
        idle,
        widen,
        resample,
        cut,
        made
    };

    void widenRows();
    void resampleRows();
    void cut();
    /** Covers a resampled row with the share of each pixel the area covers, in place. */
    void coverRow (juce::uint32* row, int y) const;
    const juce::uint32* sourceRow (int y) const;
    /** `count` pixels of the source's row `y` from column `x` on, as 32-bit pixels. */
    void copySourceRow (int y, int x, int count, juce::uint32* to) const;
    void unwrap();

    Phase phase = Phase::idle;
    juce::Image source;
    bool sourceWidened = false, keepOpaque = false;
    /** The placement only scales and moves the picture: it is resampled by `level`, which reads
        the source's own rows, rather than by pixman. */
    bool levelled = false;
    LevelBilinear level;
    pixman_transform_t fromFrame{};
    /** The source's colours as 32-bit opaque pixels, when it has no alpha and pixman resamples it. */
    juce::HeapBlock<juce::uint32> widened;
    size_t widenedCapacity = 0;
    /** Resampled pixels of a picture to be cut down (or kept whole, when it becomes the picture). */
    juce::Image work;
    /** Where the rows are resampled to: the opaque picture's own pixels, or the working ones. */
    juce::uint32* target = nullptr;
    size_t targetStride = 0;
    pixman_image* wrappedSource = nullptr;
    pixman_image* wrappedWork = nullptr;

    int width = 0, height = 0, rowsPerBand = 1, row = 0;
    juce::Point<int> screenCorner;
    juce::AffineTransform toPicture, fromPicture;
    juce::Rectangle<int> bounds;
    juce::Rectangle<float> outline;
    /** The picture only moves by whole pixels: it is copied, to `at`, rather than resampled. */
    bool whole = false, empty = false;
    juce::Point<int> at;
    /** The rows' pixels that are not wholly transparent, gathered while they are resampled. */
    int inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;

    juce::Image made;
    juce::Point<int> madeCorner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerBuild)
};
