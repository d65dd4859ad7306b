#include "face/FaceFrame.h"

#include "face/LayerCache.h"
#include "face/RendererTarget.h"

#include <pixman.h>

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace
{
/** The frame's pixels as an RGB juce::Image of 4 bytes a pixel: the fourth byte, the alpha of the
    ARGB pixels, stays 255 and nothing through this view touches it. */
class FramePixelData : public juce::ImagePixelData
{
public:
    /** `rowStride` pixels from one row to the next. */
    FramePixelData (juce::uint32* pixelsToUse, int w, int h, int rowStride)
        : juce::ImagePixelData (juce::Image::RGB, w, h), pixels (pixelsToUse), stride (rowStride)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    juce::ImagePixelData::Ptr clone() override
    {
        juce::Image copy (juce::Image::RGB, width, height, false);
        const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                to.setPixelColour (x, y,
                                   juce::Colour (pixels[(size_t) y * (size_t) stride + (size_t) x] | 0xff000000u));
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        data.pixelFormat = juce::Image::RGB;
        data.pixelStride = 4;
        data.lineStride = stride * 4;
        data.data = reinterpret_cast<juce::uint8*> (pixels + (size_t) y * (size_t) stride + (size_t) x);
        data.size = (size_t) (height - y - 1) * (size_t) data.lineStride + (size_t) (width - x) * 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

private:
    juce::uint32* pixels;
    int stride;
};

pixman_transform_t toPixman (const juce::AffineTransform& t)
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
bool wholePixelMove (const juce::AffineTransform& t)
{
    if (!t.isOnlyTranslation())
        return false;
    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    return ((tx | ty) & 224) == 0;
}

/** The whole-pixel position the renderer draws a move `wholePixelMove` accepts at. */
juce::Point<int> wholePixelsOf (const juce::AffineTransform& t)
{
    return { ((int) (t.getTranslationX() * 256.0f) + 128) >> 8, ((int) (t.getTranslationY() * 256.0f) + 128) >> 8 };
}

// The renderer's pixel arithmetic on pairs of 8-bit channels held in one 32-bit word
// (0x00aa00gg and 0x00rr00bb): x 256 fixed point, truncated.
inline juce::uint32 maskPairs (juce::uint32 x) { return (x >> 8) & 0x00ff00ffu; }
inline juce::uint32 clampPairs (juce::uint32 x) { return (x | (0x01000100u - maskPairs (x))) & 0x00ff00ffu; }

/** `over` blended onto the opaque `under` with `extraAlpha` (1..256; 256 for none), as
    juce::PixelARGB::blend does. */
inline juce::uint32 blendPixel (juce::uint32 under, juce::uint32 over, juce::uint32 extraAlpha)
{
    juce::uint32 rb = over & 0x00ff00ffu, ag = (over >> 8) & 0x00ff00ffu;
    if (extraAlpha < 256)
    {
        rb = maskPairs (rb * extraAlpha);
        ag = maskPairs (ag * extraAlpha);
    }
    const juce::uint32 alpha = 0x100u - (ag >> 16);
    rb += maskPairs ((under & 0x00ff00ffu) * alpha);
    ag += maskPairs (((under >> 8) & 0x00ff00ffu) * alpha);
    return clampPairs (rb) | (clampPairs (ag) << 8);
}
/** blendPixel over a run of pixels, four at a time: the same arithmetic in 16-bit lanes. */
void blendRow (juce::uint32* under, const juce::uint32* over, int count, juce::uint32 extraAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i extra = _mm_set1_epi16 ((short) extraAlpha);
    const __m128i full = _mm_set1_epi16 (256);
    const bool scaled = extraAlpha < 256;
    const auto half = [&] (__m128i o, __m128i u)
    {
        if (scaled)
            o = _mm_srli_epi16 (_mm_mullo_epi16 (o, extra), 8);
        // The alpha of each of the two pixels, in all four of its lanes.
        const __m128i alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (o, 0xff), 0xff);
        const __m128i kept = _mm_srli_epi16 (_mm_mullo_epi16 (u, _mm_sub_epi16 (full, alpha)), 8);
        return _mm_add_epi16 (o, kept);
    };
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const __m128i o = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (over + x));
        const __m128i u = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (under + x));
        const __m128i low = half (_mm_unpacklo_epi8 (o, zero), _mm_unpacklo_epi8 (u, zero));
        const __m128i high = half (_mm_unpackhi_epi8 (o, zero), _mm_unpackhi_epi8 (u, zero));
        // Sums above 255 are cut to 255, as the renderer clamps them.
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (under + x), _mm_packus_epi16 (low, high));
    }
    for (; x < count; ++x)
        under[x] = blendPixel (under[x], over[x], extraAlpha);
}

/** The renderer's factor for an opacity: the 8-bit alpha plus one, 256 (none) from 254 up, 0 for
    nothing to draw. */
juce::uint32 extraAlphaOf (float opacity)
{
    const int alpha = juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));
    return alpha == 0 ? 0u : alpha >= 0xfe ? 256u : (juce::uint32) alpha + 1u;
}
} // namespace

struct FaceFrame::Pictures
{
    struct Source
    {
        juce::Image picture;
        pixman_image_t* wrapped = nullptr;
        /** An RGB picture's colours as opaque 32-bit pixels, made when it is first copied. */
        juce::HeapBlock<juce::uint32> colours;
    };

    ~Pictures() { clear(); }

    void clear()
    {
        for (auto& [data, source] : sources)
            pixman_image_unref (source.wrapped);
        sources.clear();
    }

    /** Lets go of the entries whose picture nobody else holds any more. */
    void dropUnused()
    {
        for (auto entry = sources.begin(); entry != sources.end();)
        {
            if (entry->second.picture.getReferenceCount() > 1)
            {
                ++entry;
                continue;
            }
            pixman_image_unref (entry->second.wrapped);
            entry = sources.erase (entry);
        }
    }

    std::map<const juce::ImagePixelData*, Source> sources;
};

FaceFrame::FaceFrame (std::shared_ptr<Pictures> shared)
    : pictures (shared != nullptr ? std::move (shared) : makePictures())
{
}

FaceFrame::~FaceFrame() { release(); }

std::shared_ptr<FaceFrame::Pictures> FaceFrame::makePictures() { return std::make_shared<Pictures>(); }

bool FaceFrame::prepare (juce::Rectangle<int> screen, float physicalScale) { return cover (screen, physicalScale, {}); }

bool FaceFrame::prepareIn (juce::Graphics& g, juce::Rectangle<int> screen, float physicalScale)
{
    return cover (screen, physicalScale, RendererTarget::find (g, screen, physicalScale));
}

bool FaceFrame::cover (juce::Rectangle<int> screen, float physicalScale, const RendererTarget& window)
{
    if (screen.isEmpty() || physicalScale <= 0.0f)
        return false;

    if (screen.getWidth() != width || screen.getHeight() != height || scratchTarget == nullptr)
    {
        release();
        width = screen.getWidth();
        height = screen.getHeight();
        scratch.allocate ((size_t) width * (size_t) height, false);
        scratchTarget = pixman_image_create_bits (PIXMAN_a8r8g8b8, width, height, scratch.get(), width * 4);
    }
    external = window.isValid();
    if (!external && pixels == nullptr)
        pixels.allocate ((size_t) width * (size_t) height, false);
    auto* first = external ? window.pixels : pixels.get();
    const int stride = external ? window.rowStride : width;
    // pixman may store nothing in the alpha byte of pixels without alpha: where the pixels are an
    // ARGB image's, pixman is told they have it (and they are opaque, so nothing else changes).
    const bool withAlpha = external && window.hasAlpha;
    // A paint's image is most often the one the last paint had: what wraps it is then kept.
    if (first != rows || stride != rowStride || withAlpha != targetHasAlpha || target == nullptr)
    {
        if (target != nullptr)
            pixman_image_unref (target);
        rows = first;
        rowStride = stride;
        targetHasAlpha = withAlpha;
        target = pixman_image_create_bits (withAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, width, height, rows,
                                           rowStride * 4);
        view = juce::Image (new FramePixelData (rows, width, height, rowStride));
    }
    covered = screen;
    physical = physicalScale;
    pictures->dropUnused();
    editorToFrame =
        juce::AffineTransform::scale (physical).translated ((float) -covered.getX(), (float) -covered.getY());
    return true;
}

void FaceFrame::release()
{
    if (target != nullptr)
        pixman_image_unref (target);
    if (scratchTarget != nullptr)
        pixman_image_unref (scratchTarget);
    target = scratchTarget = nullptr;
    view = {};
    pixels.free();
    scratch.free();
    rows = nullptr;
    rowStride = 0;
    external = targetHasAlpha = false;
    width = height = 0;
}

pixman_image* FaceFrame::sourceFor (const juce::Image& picture)
{
    auto& sources = pictures->sources;
    const auto* data = picture.getPixelData();
    if (auto found = sources.find (data); found != sources.end())
        return found->second.wrapped;

    const juce::Image::BitmapData bits (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
    const auto format = picture.getFormat() == juce::Image::ARGB  ? PIXMAN_a8r8g8b8
                        : picture.getFormat() == juce::Image::RGB ? PIXMAN_r8g8b8
                                                                  : PIXMAN_a8;
    auto* wrapped = pixman_image_create_bits (format, bits.width, bits.height, reinterpret_cast<uint32_t*> (bits.data),
                                              bits.lineStride);
    if (wrapped == nullptr)
        return nullptr;
    sources.emplace (data, Pictures::Source{ picture, wrapped, {} });
    return wrapped;
}

void FaceFrame::fill (juce::Colour colour)
{
    if (target == nullptr)
        return;
    pixman_fill (rows, rowStride, 32, 0, 0, width, height, colour.getPixelARGB().getNativeARGB());
}

void FaceFrame::composite (const juce::Image& picture, const juce::AffineTransform& toFrame, float opacity)
{
    if (target == nullptr || !picture.isValid() || opacity <= 0.0f || toFrame.isSingularity())
        return;

    // The frame pixels the picture lands on, with a pixel to spare for the filter when it is
    // resampled.
    const bool whole = wholePixelMove (toFrame);
    if (whole)
    {
        compositeAtScreenPixels (picture, wholePixelsOf (toFrame) + covered.getPosition(), opacity);
        return;
    }
    const auto bounds = picture.getBounds()
                            .toFloat()
                            .transformedBy (toFrame)
                            .getSmallestIntegerContainer()
                            .expanded (whole ? 0 : 1)
                            .getIntersection ({ 0, 0, width, height });
    if (bounds.isEmpty())
        return;

    auto* source = sourceFor (picture);
    if (source == nullptr)
        return;

    // pixman maps the frame's pixels back to the picture's.
    const auto fromFrame = toFrame.inverted();
    const auto fixed = toPixman (fromFrame);
    pixman_image_set_transform (source, &fixed);
    pixman_image_set_filter (source, PIXMAN_FILTER_BILINEAR, nullptr, 0);

    // The renderer fills the picture's outline with coverage worked out to 1/256 of a pixel and
    // samples it with its edge pixels repeated. Where the picture's top and bottom edges stay
    // level (no turn), that is done here too: each row gets the share of each pixel the outline
    // covers, its side edges taken where they cross the row's middle, and the samples the
    // repeated edges.
    const bool levelRows = toFrame.mat10 == 0.0f && toFrame.mat11 != 0.0f;
    pixman_image_set_repeat (source, PIXMAN_REPEAT_PAD);
    // A turned picture's outline crosses the rows at a slant: a pixel's share comes from how far
    // its middle lies inside each pair of edges, in frame pixels.
    const auto toPicture = fromFrame;
    const float uPixels = std::hypot (toFrame.mat00, toFrame.mat10),
                vPixels = std::hypot (toFrame.mat01, toFrame.mat11);
    const float pictureWidth = (float) picture.getWidth(), pictureHeight = (float) picture.getHeight();
    // Where the middle of pixel (x, y) lies in the picture, stepped along each row.
    const auto turnedCover = [&] (float u, float v)
    {
        const float across = juce::jlimit (0.0f, 1.0f, juce::jmin (u, pictureWidth - u) * uPixels + 0.5f);
        const float down = juce::jlimit (0.0f, 1.0f, juce::jmin (v, pictureHeight - v) * vPixels + 0.5f);
        return (int) (across * down * 256.0f + 0.5f);
    };

    const auto outline = picture.getBounds().toFloat().transformedBy (toFrame);
    // The share of pixel `pixel` that the span from `start` to `end` (1/256 pixel steps) covers,
    // 0..256.
    const auto coverage = [] (int pixel, int start, int end)
    { return juce::jlimit (0, 256, juce::jmin (end, (pixel + 1) * 256) - juce::jmax (start, pixel * 256)); };
    const auto steps = [] (float at) { return juce::roundToInt (at * 256.0f); };

    // pixman resamples into the scratch pixels; the blend onto the frame then takes the opacity
    // with the renderer's own arithmetic.
    pixman_image_composite32 (PIXMAN_OP_SRC, source, nullptr, scratchTarget, bounds.getX(), bounds.getY(), 0, 0,
                              bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
    const auto extraAlpha = extraAlphaOf (opacity);
    if (extraAlpha == 0)
        return;
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
    {
        const int rowCover = levelRows ? coverage (y, steps (outline.getY()), steps (outline.getBottom())) : 256;
        if (rowCover <= 0)
            continue;
        // The picture's row under this row's middle, and where its side edges cross it.
        const float pictureY = ((float) y + 0.5f - toFrame.mat12) / toFrame.mat11;
        const float leftEdge = toFrame.mat01 * pictureY + toFrame.mat02;
        const float rightEdge = leftEdge + toFrame.mat00 * (float) picture.getWidth();
        const int left = steps (juce::jmin (leftEdge, rightEdge)), right = steps (juce::jmax (leftEdge, rightEdge));
        // Pixels wholly inside the sides take the row's cover alone; a wholly covered run of them
        // is blended four at a time.
        const int fullFrom = levelRows ? (left + 255) / 256 : bounds.getX();
        const int fullTo = levelRows ? right / 256 : bounds.getRight();
        auto* out = row (y);
        const auto* in = scratch.get() + (size_t) y * (size_t) width;
        const int runFrom = juce::jmax (fullFrom, bounds.getX()), runTo = juce::jmin (fullTo, bounds.getRight());
        const bool run = levelRows && rowCover >= 256 && runTo > runFrom;
        if (run)
            blendRow (out + runFrom, in + runFrom, runTo - runFrom, extraAlpha);
        const float rowX = (float) bounds.getX() + 0.5f, rowY = (float) y + 0.5f;
        const float u0 = toPicture.mat00 * rowX + toPicture.mat01 * rowY + toPicture.mat02;
        const float v0 = toPicture.mat10 * rowX + toPicture.mat11 * rowY + toPicture.mat12;
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
        {
            if (run && x == runFrom)
                x = runTo;
            if (x >= bounds.getRight())
                break;
            if (in[x] == 0)
                continue;
            const float along = (float) (x - bounds.getX());
            const int cover = !levelRows ? turnedCover (u0 + toPicture.mat00 * along, v0 + toPicture.mat10 * along)
                              : (x >= fullFrom && x < fullTo) ? rowCover
                                                              : (rowCover * coverage (x, left, right)) >> 8;
            if (cover <= 0)
                continue;
            // A wholly covered pixel blends at the opacity; a partly covered one at its share of it.
            const auto alpha = cover >= 256 ? extraAlpha : ((juce::uint32) juce::jmin (cover, 255) * extraAlpha) >> 8;
            if (alpha > 0)
                out[x] = blendPixel (out[x], in[x], alpha);
        }
    }
}

void FaceFrame::compositeAtScreenPixels (const juce::Image& picture, juce::Point<int> corner, float opacity)
{
    if (target == nullptr || !picture.isValid() || opacity <= 0.0f)
        return;

    const auto at = corner - covered.getPosition();
    const auto bounds = picture.getBounds().translated (at.x, at.y).getIntersection ({ 0, 0, width, height });
    if (bounds.isEmpty())
        return;

    const auto extraAlpha = extraAlphaOf (opacity);
    if (extraAlpha == 0)
        return;

    const int fromX = bounds.getX() - at.x, fromY = bounds.getY() - at.y;
    const auto* colours = picture.getFormat() == juce::Image::RGB ? opaqueCopyOf (picture) : nullptr;
    const juce::Image::BitmapData source (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        auto* out = row (bounds.getY() + y) + bounds.getX();
        const auto* in = colours != nullptr
                             ? colours + (size_t) (fromY + y) * (size_t) picture.getWidth() + (size_t) fromX
                             : reinterpret_cast<const juce::uint32*> (source.getPixelPointer (fromX, fromY + y));
        // An opaque picture at full opacity is copied.
        if (colours != nullptr && extraAlpha == 256u)
            std::memcpy (out, in, (size_t) bounds.getWidth() * 4);
        else
            blendRow (out, in, bounds.getWidth(), extraAlpha);
    }
}

const juce::uint32* FaceFrame::opaqueCopyOf (const juce::Image& picture)
{
    if (sourceFor (picture) == nullptr)
        return nullptr;
    auto& kept = pictures->sources[picture.getPixelData()];
    if (kept.colours == nullptr)
    {
        const juce::Image::BitmapData bits (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
        kept.colours.allocate ((size_t) bits.width * (size_t) bits.height, false);
        for (int y = 0; y < bits.height; ++y)
        {
            const auto* line = bits.getLinePointer (y);
            auto* to = kept.colours.get() + (size_t) y * (size_t) bits.width;
            for (int x = 0; x < bits.width; ++x)
            {
                const auto* p = line + x * bits.pixelStride;
                to[x] = 0xff000000u | (juce::uint32) p[2] << 16 | (juce::uint32) p[1] << 8 | p[0];
            }
        }
    }
    return kept.colours.get();
}

void FaceFrame::drawImage (const juce::Image& picture, juce::Rectangle<float> area,
                           const juce::AffineTransform& transform, float opacity)
{
    if (!picture.isValid() || area.isEmpty())
        return;

    const auto stretch = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (picture.getBounds().toFloat(), area);
    composite (picture, stretch.followedBy (transform).followedBy (editorToFrame), opacity);
}

void FaceFrame::drawInto (juce::Graphics& g) const
{
    if (view.isValid() && !external)
        LayerCache::drawAtScreenPixels (g, view, covered.getPosition(), physical);
}
