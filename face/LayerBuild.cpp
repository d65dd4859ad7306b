#include "face/LayerBuild.h"

#include "face/FramePlacement.h"
#include "face/OpaquePixels.h"
#include "face/ReserveAtLeast.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
using namespace framePlacement;

/** Pixels a band of rows holds at most: a band takes well under a millisecond. */
constexpr int pixelsPerBand = 65536;

/** A premultiplied pixel at `alpha` (1..255) of itself, truncated, as the renderer blends it. */
juce::uint32 scaledPixel (juce::uint32 pixel, juce::uint32 alpha)
{
    const juce::uint32 rb = (((pixel & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
    const juce::uint32 ag = ((((pixel >> 8) & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

bool isTransparent (juce::uint32 pixel) { return (pixel >> 24) == 0; }

/** Opaque 32-bit pixels into an opaque picture's, their alpha kept whole. */
void opaqueRow (const juce::uint32* from, juce::uint8* to, int count)
{
    auto* target = reinterpret_cast<juce::uint32*> (to);
    for (int x = 0; x < count; ++x)
        target[x] = from[x] | 0xff000000u;
}
} // namespace

LayerBuild::~LayerBuild() { release(); }

void LayerBuild::start (const juce::Image& picture, juce::Rectangle<float> area, juce::Rectangle<int> screen,
                        float physicalScale, bool opaque)
{
    cancel();
    source = picture;
    sourceWidened = picture.getFormat() == juce::Image::RGB;
    keepOpaque = opaque;
    width = juce::jmax (1, screen.getWidth());
    height = juce::jmax (1, screen.getHeight());
    screenCorner = screen.getPosition();
    rowsPerBand = juce::jmax (1, pixelsPerBand / width);
    row = 0;
    inkLeft = width;
    inkRight = 0;
    inkTop = height;
    inkBottom = 0;

    // What a frame over these screen pixels composites the picture through.
    const auto editorToFrame =
        juce::AffineTransform::scale (physicalScale).translated ((float) -screen.getX(), (float) -screen.getY());
    const auto stretch = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (picture.getBounds().toFloat(), area);
    toPicture = stretch.followedBy (juce::AffineTransform()).followedBy (editorToFrame);
    empty = !picture.isValid() || toPicture.isSingularity() || toPicture.mat10 != 0.0f || toPicture.mat11 == 0.0f;
    whole = !empty && wholePixelMove (toPicture);
    fromFrame = empty ? pixman_transform_t{} : toPixman (toPicture.inverted());
    levelled = !empty && !whole && LevelBilinear::handles (fromFrame, picture.getWidth());
    at = whole ? wholePixelsOf (toPicture) : juce::Point<int>();
    const auto frameArea = juce::Rectangle<int> (0, 0, width, height);
    outline = picture.getBounds().toFloat().transformedBy (toPicture);
    bounds = whole   ? picture.getBounds().translated (at.x, at.y).getIntersection (frameArea)
             : empty ? juce::Rectangle<int>()
                     : outline.getSmallestIntegerContainer().expanded (1).getIntersection (frameArea);

    // An opaque picture is resampled straight into its own pixels; one with alpha into the working
    // pixels first, to be cut down once all its rows are known.
    if (keepOpaque)
    {
        made = OpaquePixels::make (width, height);
        const juce::Image::BitmapData pixels (made, juce::Image::BitmapData::writeOnly);
        target = reinterpret_cast<juce::uint32*> (pixels.data);
        targetStride = (size_t) pixels.lineStride / 4;
    }
    else
    {
        // The working picture of a build before is taken while the picture fits in it.
        if (!work.isValid() || work.getWidth() < width || work.getHeight() < height)
            work = juce::Image (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData pixels (work, 0, 0, width, height, juce::Image::BitmapData::writeOnly);
        target = reinterpret_cast<juce::uint32*> (pixels.data);
        targetStride = (size_t) pixels.lineStride / 4;
    }
    phase = sourceWidened && !empty && !whole && !levelled ? Phase::widen : Phase::resample;
}

bool LayerBuild::step()
{
    switch (phase)
    {
        case Phase::widen:
            widenRows();
            break;
        case Phase::resample:
            resampleRows();
            break;
        case Phase::cut:
            cut();
            break;
        case Phase::idle:
        case Phase::made:
            break;
    }
    return phase == Phase::made;
}

void LayerBuild::widenRows()
{
    // pixman's fast bilinear paths read 32-bit pixels: an opaque picture is widened to them first,
    // which costs far less than resampling it through the general path.
    const int sourceWidth = source.getWidth(), sourceHeight = source.getHeight();
    if (row == 0)
        reserveAtLeast (widened, widenedCapacity, (size_t) sourceWidth * (size_t) sourceHeight);
    const int rows = juce::jmin (juce::jmax (1, pixelsPerBand / sourceWidth), sourceHeight - row);
    const juce::Image::BitmapData bits (source, 0, row, sourceWidth, rows, juce::Image::BitmapData::readOnly);
    const auto pixel = [] (const juce::uint8* p)
    { return 0xff000000u | (juce::uint32) p[2] << 16 | (juce::uint32) p[1] << 8 | p[0]; };
    for (int y = 0; y < rows; ++y)
    {
        const auto* from = bits.getLinePointer (y);
        auto* to = widened.get() + (size_t) (row + y) * (size_t) sourceWidth;
        int x = 0;
        // Three bytes of blue, green and red read as the low bytes of a 32-bit word (the fourth,
        // the next pixel's blue, is replaced by the alpha), all but the last pixel of a row, whose
        // word would reach past the row.
#if JUCE_LITTLE_ENDIAN
        if (bits.pixelStride == 3)
            for (; x + 1 < sourceWidth; ++x)
            {
                juce::uint32 word;
                std::memcpy (&word, from + x * 3, sizeof (word));
                to[x] = word | 0xff000000u;
            }
#endif
        for (; x < sourceWidth; ++x)
            to[x] = pixel (from + x * bits.pixelStride);
    }
    row += rows;
    if (row < sourceHeight)
        return;
    row = 0;
    phase = Phase::resample;
}

void LayerBuild::copySourceRow (int y, int x, int count, juce::uint32* to) const
{
    const juce::Image::BitmapData bits (const_cast<juce::Image&> (source), 0, y, source.getWidth(), 1,
                                        juce::Image::BitmapData::readOnly);
    if (sourceWidened)
        LevelBilinear::widenRow (bits.getPixelPointer (x, 0), bits.pixelStride, count, x + count < source.getWidth(),
                                 to);
    else
        std::memcpy (to, bits.getPixelPointer (x, 0), (size_t) count * 4);
}

const juce::uint32* LayerBuild::sourceRow (int y) const
{
    if (sourceWidened)
        return widened.get() + (size_t) y * (size_t) source.getWidth();
    const juce::Image::BitmapData bits (const_cast<juce::Image&> (source), 0, y, source.getWidth(), 1,
                                        juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::uint32*> (bits.data);
}

void LayerBuild::resampleRows()
{
    if (levelled && row == 0)
    {
        const juce::Image::BitmapData bits (source, juce::Image::BitmapData::readOnly);
        level.start (bits.data, bits.lineStride, bits.pixelStride, source.getWidth(), source.getHeight(), sourceWidened,
                     fromFrame);
    }
    else if (!levelled && !empty && !whole && wrappedSource == nullptr)
    {
        const auto stride = sourceWidened
                                ? source.getWidth() * 4
                                : juce::Image::BitmapData (source, juce::Image::BitmapData::readOnly).lineStride;
        wrappedSource = pixman_image_create_bits (
            PIXMAN_a8r8g8b8, source.getWidth(), source.getHeight(),
            const_cast<uint32_t*> (reinterpret_cast<const uint32_t*> (sourceRow (0))), stride);
        wrappedWork = pixman_image_create_bits (PIXMAN_a8r8g8b8, width, height, reinterpret_cast<uint32_t*> (target),
                                                (int) targetStride * 4);
        if (wrappedSource == nullptr || wrappedWork == nullptr)
        {
            unwrap();
            empty = true;
        }
        else
        {
            // pixman maps the frame's pixels back to the picture's.
            pixman_image_set_transform (wrappedSource, &fromFrame);
            pixman_image_set_filter (wrappedSource, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_set_repeat (wrappedSource, PIXMAN_REPEAT_PAD);
        }
    }

    const int first = row, rows = juce::jmin (rowsPerBand, height - row);
    const auto rowAt = [&] (int y) { return target + (size_t) y * targetStride; };

    // What the picture leaves untouched stays wholly transparent; in an opaque picture, black. The
    // picture's own pixels come out opaque where the art is, and its edges are kept so by coverRow.
    const auto untouched = keepOpaque ? 0xff000000u : 0u;
    const int coveredFrom = juce::jlimit (first, first + rows, bounds.getY());
    const int coveredTo = juce::jlimit (coveredFrom, first + rows, bounds.getBottom());
    for (int y = first; y < first + rows; ++y)
    {
        auto* line = rowAt (y);
        if (y < coveredFrom || y >= coveredTo)
        {
            std::fill_n (line, width, untouched);
            continue;
        }
        std::fill_n (line, bounds.getX(), untouched);
        std::fill_n (line + bounds.getRight(), width - bounds.getRight(), untouched);
    }

    if (whole)
    {
        for (int y = coveredFrom; y < coveredTo; ++y)
            copySourceRow (y - at.y, bounds.getX() - at.x, bounds.getWidth(), rowAt (y) + bounds.getX());
    }
    else if (levelled)
    {
        if (coveredTo > coveredFrom)
            level.resample (bounds.getX(), coveredFrom, bounds.getWidth(), coveredTo - coveredFrom,
                            rowAt (coveredFrom) + bounds.getX(), (int) targetStride);
        for (int y = coveredFrom; y < coveredTo; ++y)
            coverRow (rowAt (y), y);
    }
    else if (coveredTo > coveredFrom && wrappedSource != nullptr)
    {
        pixman_image_composite32 (PIXMAN_OP_SRC, wrappedSource, nullptr, wrappedWork, bounds.getX(), coveredFrom, 0, 0,
                                  bounds.getX(), coveredFrom, bounds.getWidth(), coveredTo - coveredFrom);
        for (int y = coveredFrom; y < coveredTo; ++y)
            coverRow (rowAt (y), y);
    }

    if (!keepOpaque)
    {
        for (int y = coveredFrom; y < coveredTo; ++y)
        {
            const auto* line = rowAt (y);
            int left = 0, right = width;
            while (left < width && isTransparent (line[left]))
                ++left;
            if (left == width)
                continue;
            while (isTransparent (line[right - 1]))
                --right;
            inkLeft = juce::jmin (inkLeft, left);
            inkRight = juce::jmax (inkRight, right);
            inkTop = juce::jmin (inkTop, y);
            inkBottom = y + 1;
        }
    }

    row += rows;
    if (row < height)
        return;
    unwrap();
    row = 0;
    phase = keepOpaque ? Phase::made : Phase::cut;
    if (keepOpaque)
        madeCorner = screenCorner;
}

void LayerBuild::coverRow (juce::uint32* line, int y) const
{
    // The renderer fills the picture's outline with coverage worked out to 1/256 of a pixel: each
    // row gets the share of each pixel the outline covers, its side edges taken where they cross
    // the row's middle.
    // A picture kept opaque keeps its alpha whole, its colours covered as the rest.
    const auto alpha = keepOpaque ? 0xff000000u : 0u;
    const int rowCover = coverage (y, steps (outline.getY()), steps (outline.getBottom()));
    if (rowCover <= 0)
    {
        std::fill_n (line + bounds.getX(), bounds.getWidth(), alpha);
        return;
    }
    const float pictureY = ((float) y + 0.5f - toPicture.mat12) / toPicture.mat11;
    const float leftEdge = toPicture.mat01 * pictureY + toPicture.mat02;
    const float rightEdge = leftEdge + toPicture.mat00 * (float) source.getWidth();
    const int left = steps (juce::jmin (leftEdge, rightEdge)), right = steps (juce::jmax (leftEdge, rightEdge));
    // Pixels wholly inside the sides take the row's cover alone; in a wholly covered row they are
    // left as resampled.
    const int fullFrom = (left + 255) / 256, fullTo = right / 256;
    const int runFrom = juce::jmax (fullFrom, bounds.getX()), runTo = juce::jmin (fullTo, bounds.getRight());
    const bool run = rowCover >= 256 && runTo > runFrom;
    for (int x = bounds.getX(); x < bounds.getRight(); ++x)
    {
        if (run && x == runFrom)
            x = runTo;
        if (x >= bounds.getRight())
            break;
        const auto pixel = line[x];
        if (pixel == 0)
            continue;
        const int cover = (x >= fullFrom && x < fullTo) ? rowCover : (rowCover * coverage (x, left, right)) >> 8;
        line[x] = alpha
                  | (cover <= 0     ? 0u
                     : cover >= 256 ? pixel
                                    : scaledPixel (pixel, (juce::uint32) juce::jmin (cover, 255)));
    }
}

void LayerBuild::cut()
{
    // Wholly transparent pixels leave whatever they are blended over as it is: only the rest is
    // kept. A picture left wholly opaque blends exactly as its colours alone do, and those are
    // copied faster.
    auto ink = inkRight > inkLeft ? juce::Rectangle<int> (inkLeft, inkTop, inkRight - inkLeft, inkBottom - inkTop)
                                  : juce::Rectangle<int> (0, 0, 1, 1);
    if (row == 0)
    {
        bool opaque = true;
        for (int y = ink.getY(); y < ink.getBottom() && opaque; ++y)
        {
            const auto* line = target + (size_t) y * targetStride;
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                if ((line[x] >> 24) != 0xffu)
                {
                    opaque = false;
                    break;
                }
        }
        madeCorner = screenCorner + ink.getPosition();
        // Pixels with alpha over the whole of a working picture of their size are the picture as
        // they are: the working picture becomes it, and the next build makes another.
        if (!opaque && ink == juce::Rectangle<int> (0, 0, width, height) && work.getBounds() == ink)
        {
            made = std::exchange (work, juce::Image());
            phase = Phase::made;
            return;
        }
        made = opaque ? OpaquePixels::make (ink.getWidth(), ink.getHeight())
                      : juce::Image (juce::Image::ARGB, ink.getWidth(), ink.getHeight(), false);
    }

    const int rows = juce::jmin (rowsPerBand, ink.getHeight() - row);
    const juce::Image::BitmapData to (made, 0, row, ink.getWidth(), rows, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < rows; ++y)
    {
        const auto* from = target + (size_t) (ink.getY() + row + y) * targetStride + (size_t) ink.getX();
        if (made.getFormat() == juce::Image::RGB)
            opaqueRow (from, to.getLinePointer (y), ink.getWidth());
        else
            std::memcpy (to.getLinePointer (y), from, (size_t) ink.getWidth() * 4);
    }
    row += rows;
    if (row >= ink.getHeight())
        phase = Phase::made;
}

void LayerBuild::unwrap()
{
    if (wrappedSource != nullptr)
        pixman_image_unref (wrappedSource);
    if (wrappedWork != nullptr)
        pixman_image_unref (wrappedWork);
    wrappedSource = wrappedWork = nullptr;
}

void LayerBuild::cancel()
{
    unwrap();
    source = {};
    made = {};
    phase = Phase::idle;
    row = 0;
}

void LayerBuild::release()
{
    cancel();
    widened.free();
    work = {};
    level.release();
    widenedCapacity = 0;
}
