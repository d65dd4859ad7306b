#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace rk
{
/** A few rotations of a picture kept at the screen's pixels, for a picture drawn again and again
    at the same angle, size and place (a knob under an animation that repaints it on every frame):
    the rotation is resampled once, then copied pixel for pixel.

    The copy gives the pixels the rotated draw gives: a pixel of the kept picture is what the draw
    would blend, and it is blended the same way. Kept only for the software renderer, drawing at
    full opacity through a transform that neither turns nor mirrors and a clip of whole pixels
    (rectangles: the copy then shows through it what the draw would); and only once the same
    rotation is asked for twice in a row, so that a knob being turned is drawn as before. The copy
    is blended straight into the renderer's pixels of 4 bytes (what its own blit of the kept
    picture would write, without the edge table it builds for that), over only the columns of
    each row that hold ink, the opaque ones copied. Message thread.
*/
class RotatedPictures
{
public:
    /** Draws `image` through `transform` (g's coordinates), as juce::Graphics::drawImageTransformed
        does at g's settings, or at `quality` in place of g's resampling quality when given, from a
        kept picture; false, drawing nothing, where no picture is kept for it or can be (the caller
        then draws it). Leaves g's state as it was. */
    bool draw (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
               std::optional<juce::Graphics::ResamplingQuality> quality = {});

    /** Lets every kept picture go; returns their width x height x 4, summed. */
    juce::int64 release();

private:
    /** A rotation: the picture it is of, its transform to the screen's pixels, and its pixels there
        with their top-left corner. */
    struct Kept
    {
        juce::Image source;
        juce::AffineTransform toScreen;
        juce::Point<int> corner;
        juce::Image pixels;
        /** For each row of `pixels`: the columns from its first to past its last pixel that is not
            all zero, and within them its longest run of opaque pixels (empty, at the ink's end, for
            a row of none), which a blend copies. */
        struct RowColumns
        {
            int inkStart = 0, inkEnd = 0, opaqueStart = 0, opaqueEnd = 0;
        };
        std::vector<RowColumns> columns;
        juce::uint32 lastUse = 0;
    };

    /** Blends the kept pixels of `entry` into the renderer's image where its blit of them through
        `placed` (g's coordinates) would land, through the clip's rectangles; false, writing
        nothing, where the renderer would not simply blit them or its image is not 4 bytes a pixel. */
    static bool blendInto (juce::RenderingHelpers::SoftwareRendererSavedState& state, const Kept& entry,
                           const juce::AffineTransform& placed);
    static void noteColumns (Kept& entry);

    std::array<Kept, 4> kept;
    /** The last rotation asked for that none was kept for. */
    const juce::ImagePixelData* missedSource = nullptr;
    juce::AffineTransform missedToScreen;
    juce::uint32 uses = 0;
};
} // namespace rk
