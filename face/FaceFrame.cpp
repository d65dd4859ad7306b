#include "face/FaceFrame.h"

#include "face/FramePlacement.h"
#include "face/InkSpans.h"
#include "face/LayerCache.h"
#include "face/LevelBilinear.h"
#include "face/OpaquePixels.h"
#include "face/PrefetchPixels.h"
#include "face/ProcessorFeatures.h"
#include "face/RendererTarget.h"
#include "face/RowAxis.h"
#include "face/ScreenMask.h"
#include "face/VectorIntrinsics.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using namespace framePlacement;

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
/** blendPixel on four pixels in a register, the frame's `u` under the picture's `o`, in 16-bit
    lanes. */
inline __m128i blendFour (__m128i u, __m128i o, __m128i extra, bool scaled)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16 (256);
    const auto half = [&] (__m128i over, __m128i under)
    {
        if (scaled)
            over = _mm_srli_epi16 (_mm_mullo_epi16 (over, extra), 8);
        // The alpha of each of the two pixels, in all four of its lanes.
        const __m128i alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (over, 0xff), 0xff);
        const __m128i kept = _mm_srli_epi16 (_mm_mullo_epi16 (under, _mm_sub_epi16 (full, alpha)), 8);
        return _mm_add_epi16 (over, kept);
    };
    const __m128i low = half (_mm_unpacklo_epi8 (o, zero), _mm_unpacklo_epi8 (u, zero));
    const __m128i high = half (_mm_unpackhi_epi8 (o, zero), _mm_unpackhi_epi8 (u, zero));
    // Sums above 255 are cut to 255, as the renderer clamps them.
    return _mm_packus_epi16 (low, high);
}

/** True when all four pixels in `o` are zero: clear pixels leave the frame as it is. */
inline bool clearFour (__m128i o) { return _mm_movemask_epi8 (_mm_cmpeq_epi32 (o, _mm_setzero_si128())) == 0xffff; }

/** blendPixel over a run of pixels, four at a time: the same arithmetic in 16-bit lanes. */
void blendRowNarrow (juce::uint32* under, const juce::uint32* over, int count, juce::uint32 extraAlpha)
{
    const __m128i extra = _mm_set1_epi16 ((short) extraAlpha);
    const bool scaled = extraAlpha < 256;
    const __m128i alphaBytes = _mm_set1_epi32 ((int) 0xff000000u);
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const __m128i o = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (over + x));
        // Four clear pixels leave the frame as it is; four opaque ones at full opacity replace it.
        if (clearFour (o))
            continue;
        if (!scaled && _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (o, alphaBytes), alphaBytes)) == 0xffff)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (under + x), o);
            continue;
        }
        const __m128i u = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (under + x));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (under + x), blendFour (u, o, extra, scaled));
    }
    for (; x < count; ++x)
        under[x] = blendPixel (under[x], over[x], extraAlpha);
}

/** blendPixel on eight pixels in a register, the frame's `u` under the picture's `o`. */
__attribute__ ((target ("avx2"))) inline __m256i blendEight (__m256i u, __m256i o, __m256i extra, bool scaled)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16 (256);
    __m256i low = _mm256_unpacklo_epi8 (o, zero), high = _mm256_unpackhi_epi8 (o, zero);
    if (scaled)
    {
        low = _mm256_srli_epi16 (_mm256_mullo_epi16 (low, extra), 8);
        high = _mm256_srli_epi16 (_mm256_mullo_epi16 (high, extra), 8);
    }
    // Each pixel's alpha in all four of its lanes.
    const __m256i lowAlpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (low, 0xff), 0xff);
    const __m256i highAlpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (high, 0xff), 0xff);
    low = _mm256_add_epi16 (
        low,
        _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (u, zero), _mm256_sub_epi16 (full, lowAlpha)), 8));
    high = _mm256_add_epi16 (
        high,
        _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (u, zero), _mm256_sub_epi16 (full, highAlpha)), 8));
    return _mm256_packus_epi16 (low, high);
}

/** blendRowNarrow eight pixels at a time, for processors with AVX2; what is left over goes to it.
    Clear and opaque pixels are blended here like any other: the arithmetic leaves the frame as it
    is under a clear one and gives an opaque one (at full opacity) back whole, as the narrow loop's
    shortcuts do. */
__attribute__ ((target ("avx2"))) void blendRowWide (juce::uint32* under, const juce::uint32* over, int count,
                                                     juce::uint32 extraAlpha)
{
    const __m256i extra = _mm256_set1_epi16 ((short) extraAlpha);
    const bool scaled = extraAlpha < 256;
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const __m256i o = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (over + x));
        if (_mm256_testz_si256 (o, o))
            continue;
        const __m256i u = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (under + x));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (under + x), blendEight (u, o, extra, scaled));
    }
    // The wide registers' upper halves are cleared before any code without AVX runs, which would
    // otherwise be slowed by them.
    _mm256_zeroupper();
    if (x < count)
        blendRowNarrow (under + x, over + x, count - x, extraAlpha);
}

/** blendPixel on sixteen pixels in a register, the frame's `u` under the picture's `o`. */
__attribute__ ((target ("avx512f,avx512bw"))) inline __m512i blendWidest (__m512i u, __m512i o, __m512i extra,
                                                                          bool scaled)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i full = _mm512_set1_epi16 (256);
    __m512i low = _mm512_unpacklo_epi8 (o, zero), high = _mm512_unpackhi_epi8 (o, zero);
    if (scaled)
    {
        low = _mm512_srli_epi16 (_mm512_mullo_epi16 (low, extra), 8);
        high = _mm512_srli_epi16 (_mm512_mullo_epi16 (high, extra), 8);
    }
    const __m512i lowAlpha = _mm512_shufflehi_epi16 (_mm512_shufflelo_epi16 (low, 0xff), 0xff);
    const __m512i highAlpha = _mm512_shufflehi_epi16 (_mm512_shufflelo_epi16 (high, 0xff), 0xff);
    low = _mm512_add_epi16 (
        low,
        _mm512_srli_epi16 (_mm512_mullo_epi16 (_mm512_unpacklo_epi8 (u, zero), _mm512_sub_epi16 (full, lowAlpha)), 8));
    high = _mm512_add_epi16 (
        high,
        _mm512_srli_epi16 (_mm512_mullo_epi16 (_mm512_unpackhi_epi8 (u, zero), _mm512_sub_epi16 (full, highAlpha)), 8));
    return _mm512_packus_epi16 (low, high);
}

/** blendRowWide sixteen pixels at a time, for processors with AVX-512, the last few through masked
    loads and a masked store (slow enough on some processors to be kept to the end). The same
    arithmetic in every 16-byte quarter as in each half of the AVX2 loop. */
__attribute__ ((target ("avx512f,avx512bw"))) void blendRowWidest (juce::uint32* under, const juce::uint32* over,
                                                                   int count, juce::uint32 extraAlpha)
{
    const __m512i extra = _mm512_set1_epi16 ((short) extraAlpha);
    const bool scaled = extraAlpha < 256;
    int x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const __m512i o = _mm512_loadu_si512 (over + x);
        if (_mm512_test_epi32_mask (o, o) != 0)
            _mm512_storeu_si512 (under + x, blendWidest (_mm512_loadu_si512 (under + x), o, extra, scaled));
    }
    if (x < count)
    {
        const auto lanes = (__mmask16) ((1u << (count - x)) - 1u);
        const __m512i o = _mm512_maskz_loadu_epi32 (lanes, over + x);
        if (_mm512_test_epi32_mask (o, o) != 0)
            _mm512_mask_storeu_epi32 (under + x, lanes,
                                      blendWidest (_mm512_maskz_loadu_epi32 (lanes, under + x), o, extra, scaled));
    }
    _mm256_zeroupper();
}

/** The widest paths the frame takes: the processor's widest, unless FaceFrame is told otherwise. */
PixelLanes frameLanes = lanesFor (PixelLanes::sixteen);
/** Whether the eight- and sixteen-pixel paths are taken. */
bool wideBlends = frameLanes != PixelLanes::four;
bool widestBlends = frameLanes == PixelLanes::sixteen;

/** blendPixel over a run of pixels, as wide at a time as the processor allows. */
inline void blendRow (juce::uint32* under, const juce::uint32* over, int count, juce::uint32 extraAlpha)
{
    if (widestBlends)
        blendRowWidest (under, over, count, extraAlpha);
    else if (wideBlends && count >= 8)
        blendRowWide (under, over, count, extraAlpha);
    else
        blendRowNarrow (under, over, count, extraAlpha);
}

/** One of the layers a run of frame pixels is blended under at once: its pixels along the run
    and its factor (as blendRow takes it). */
struct LayerRun
{
    const juce::uint32* over;
    juce::uint32 extraAlpha;
};

// The loops below blend a run of frame pixels under `layerCount` layers in turn, each pixel read
// and written once: blendRow's arithmetic, layer after layer, in registers. Where every layer is
// clear the frame is left as it is; a clear layer among others is blended like any other, which
// leaves the pixels under it as they are, and every layer's pixels are scaled by its factor, which
// by 256 leaves them as they are too.

/** Four pixels at a time, and the rest one by one. */
template <int layerCount>
void blendLayersNarrow (juce::uint32* under, const LayerRun* layers, int count)
{
    __m128i extras[layerCount];
    for (int l = 0; l < layerCount; ++l)
        extras[l] = _mm_set1_epi16 ((short) layers[l].extraAlpha);
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        __m128i o[layerCount];
        __m128i any = _mm_setzero_si128();
        for (int l = 0; l < layerCount; ++l)
        {
            o[l] = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (layers[l].over + x));
            any = _mm_or_si128 (any, o[l]);
        }
        if (clearFour (any))
            continue;
        __m128i u = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (under + x));
        for (int l = 0; l < layerCount; ++l)
            u = blendFour (u, o[l], extras[l], true);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (under + x), u);
    }
    for (; x < count; ++x)
    {
        auto pixel = under[x];
        for (int l = 0; l < layerCount; ++l)
            pixel = blendPixel (pixel, layers[l].over[x], layers[l].extraAlpha);
        under[x] = pixel;
    }
}

/** Eight pixels at a time, for processors with AVX2; what is left over goes to blendLayersNarrow. */
template <int layerCount>
__attribute__ ((target ("avx2"))) void blendLayersWide (juce::uint32* under, const LayerRun* layers, int count)
{
    __m256i extras[layerCount];
    for (int l = 0; l < layerCount; ++l)
        extras[l] = _mm256_set1_epi16 ((short) layers[l].extraAlpha);
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        __m256i o[layerCount];
        __m256i any = _mm256_setzero_si256();
        for (int l = 0; l < layerCount; ++l)
        {
            o[l] = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (layers[l].over + x));
            any = _mm256_or_si256 (any, o[l]);
        }
        if (_mm256_testz_si256 (any, any))
            continue;
        __m256i u = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (under + x));
        for (int l = 0; l < layerCount; ++l)
            u = blendEight (u, o[l], extras[l], true);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (under + x), u);
    }
    _mm256_zeroupper();
    if (x < count)
    {
        LayerRun rest[layerCount];
        for (int l = 0; l < layerCount; ++l)
            rest[l] = { layers[l].over + x, layers[l].extraAlpha };
        blendLayersNarrow<layerCount> (under + x, rest, count - x);
    }
}

/** The sixteen frame pixels at `under + x` (in `lanes` only, by masked loads and a masked store,
    when `masked`). */
template <int layerCount, bool masked>
__attribute__ ((target ("avx512f,avx512bw"))) inline void
blendSixteenLayers (juce::uint32* under, const LayerRun* layers, int x, const __m512i* extras, __mmask16 lanes)
{
    __m512i o[layerCount];
    __m512i any = _mm512_setzero_si512();
    for (int l = 0; l < layerCount; ++l)
    {
        o[l] = masked ? _mm512_maskz_loadu_epi32 (lanes, layers[l].over + x) : _mm512_loadu_si512 (layers[l].over + x);
        any = _mm512_or_si512 (any, o[l]);
    }
    if (_mm512_test_epi32_mask (any, any) == 0)
        return;
    __m512i u = masked ? _mm512_maskz_loadu_epi32 (lanes, under + x) : _mm512_loadu_si512 (under + x);
    for (int l = 0; l < layerCount; ++l)
        u = blendWidest (u, o[l], extras[l], true);
    if (masked)
        _mm512_mask_storeu_epi32 (under + x, lanes, u);
    else
        _mm512_storeu_si512 (under + x, u);
}

/** The thirty-two frame pixels at `under + x`, as two runs of sixteen side by side, so that the
    processor works on both at once. */
template <int layerCount>
__attribute__ ((target ("avx512f,avx512bw"))) inline void
blendThirtyTwoLayers (juce::uint32* under, const LayerRun* layers, int x, const __m512i* extras)
{
    __m512i first[layerCount], second[layerCount];
    __m512i any = _mm512_setzero_si512();
    for (int l = 0; l < layerCount; ++l)
    {
        first[l] = _mm512_loadu_si512 (layers[l].over + x);
        second[l] = _mm512_loadu_si512 (layers[l].over + x + 16);
        any = _mm512_or_si512 (any, _mm512_or_si512 (first[l], second[l]));
    }
    if (_mm512_test_epi32_mask (any, any) == 0)
        return;
    __m512i u = _mm512_loadu_si512 (under + x), v = _mm512_loadu_si512 (under + x + 16);
    for (int l = 0; l < layerCount; ++l)
    {
        u = blendWidest (u, first[l], extras[l], true);
        v = blendWidest (v, second[l], extras[l], true);
    }
    _mm512_storeu_si512 (under + x, u);
    _mm512_storeu_si512 (under + x + 16, v);
}

/** Sixteen pixels at a time, for processors with AVX-512, the last few through masked loads and a
    masked store. */
template <int layerCount>
__attribute__ ((target ("avx512f,avx512bw"))) void blendLayersWidest (juce::uint32* under, const LayerRun* layers,
                                                                      int count)
{
    __m512i extras[layerCount];
    for (int l = 0; l < layerCount; ++l)
        extras[l] = _mm512_set1_epi16 ((short) layers[l].extraAlpha);
    int x = 0;
    for (; x + 32 <= count; x += 32)
        blendThirtyTwoLayers<layerCount> (under, layers, x, extras);
    for (; x + 16 <= count; x += 16)
        blendSixteenLayers<layerCount, false> (under, layers, x, extras, (__mmask16) 0xffffu);
    if (x < count)
        blendSixteenLayers<layerCount, true> (under, layers, x, extras, (__mmask16) ((1u << (count - x)) - 1u));
    _mm256_zeroupper();
}

/** A run under `layerCount` layers, as wide at a time as the processor allows. */
template <int layerCount>
void blendLayersOf (juce::uint32* under, const LayerRun* layers, int count)
{
    if (widestBlends)
        blendLayersWidest<layerCount> (under, layers, count);
    else if (wideBlends && count >= 8)
        blendLayersWide<layerCount> (under, layers, count);
    else
        blendLayersNarrow<layerCount> (under, layers, count);
}

static_assert (FaceFrame::layersAtOnce == 4, "blendLayers takes up to four layers");

/** blendRow for each of `layers` (two to four) in turn over the same `count` frame pixels, each
    pixel read and written once. */
inline void blendLayers (juce::uint32* under, const LayerRun* layers, int layerCount, int count)
{
    if (layerCount == 2)
        blendLayersOf<2> (under, layers, count);
    else if (layerCount == 3)
        blendLayersOf<3> (under, layers, count);
    else
        blendLayersOf<4> (under, layers, count);
}

/** The renderer's factor for an opacity: the 8-bit alpha plus one, 256 (none) from 254 up, 0 for
    nothing to draw. */
juce::uint32 extraAlphaOf (float opacity)
{
    const int alpha = juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));
    return alpha == 0 ? 0u : alpha >= 0xfe ? 256u : (juce::uint32) alpha + 1u;
}

/** Where a turned picture is sampled along the frame's rows, in 16.16 texels: each row's first
    pixel worked out afresh, then a step a pixel, so that every sampler finds the same texels. */
struct SamplingSteps
{
    explicit SamplingSteps (const juce::AffineTransform& fromFrame)
        : t (fromFrame), u ((juce::int64) std::llround (fromFrame.mat00 * 65536.0)),
          v ((juce::int64) std::llround (fromFrame.mat10 * 65536.0))
    {
    }

    /** The texel position of frame pixel (x, y); texel centres lie half a pixel in from the pixels'
        corners. */
    std::pair<juce::int64, juce::int64> rowStart (int x, int y) const
    {
        const double x0 = x + 0.5, y0 = y + 0.5;
        return { (juce::int64) std::llround ((t.mat00 * x0 + t.mat01 * y0 + t.mat02 - 0.5) * 65536.0),
                 (juce::int64) std::llround ((t.mat10 * x0 + t.mat11 * y0 + t.mat12 - 0.5) * 65536.0) };
    }

    const juce::AffineTransform& t;
    /** The step a pixel along a row. */
    juce::int64 u, v;
};

/** Resamples the frame pixels `area` from premultiplied 32-bit `texels` (`columns` x `rows`, `stride`
    pixels a row) mapped by `fromFrame`, bilinear with the edge pixels repeated as the renderer
    samples a picture, into `out` (`outStride` pixels a row, its first row the area's top, its
    columns the frame's). Each pixel's
    middle is followed in 1/65536 pixel steps; the weights are taken to 1/256 as the renderer
    takes them, each of the two passes rounded. */
void sampleBilinear (const juce::uint32* texels, int columns, int rows, int stride,
                     const juce::AffineTransform& fromFrame, juce::Rectangle<int> area, juce::uint32* out,
                     int outStride)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16 (128);
    // The weights of the first pixel of a pair in lanes 0-3, of the second in lanes 4-7.
    const __m128i whole = _mm_set1_epi16 (256);
    const auto weights = [&] (int w)
    {
        const __m128i second = _mm_set1_epi16 ((short) w);
        return _mm_unpacklo_epi64 (_mm_sub_epi16 (whole, second), second);
    };
    // Two pixels' four channels (lanes 0-3 and 4-7) mixed by `w`, rounded, in lanes 0-3.
    const auto mix = [&] (__m128i pair, __m128i w)
    {
        const __m128i products = _mm_mullo_epi16 (pair, w);
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (products, _mm_srli_si128 (products, 8)), half), 8);
    };
    const SamplingSteps steps (fromFrame);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto [u, v] = steps.rowStart (area.getX(), y);
        const auto stepU = steps.u, stepV = steps.v;
        auto* to = out + (size_t) (y - area.getY()) * (size_t) outStride;
        for (int x = area.getX(); x < area.getRight(); ++x, u += stepU, v += stepV)
        {
            const auto column = (int) (u >> 16), row = (int) (v >> 16);
            const __m128i across = weights ((int) (u >> 8) & 0xff);
            __m128i upperPair, lowerPair;
            if (column >= 0 && column + 1 < columns && row >= 0 && row + 1 < rows)
            {
                // Inside the picture each row's two texels lie side by side.
                const auto* upper = texels + (size_t) row * (size_t) stride + (size_t) column;
                upperPair = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (upper));
                lowerPair = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (upper + stride));
            }
            else
            {
                const int left = juce::jlimit (0, columns - 1, column),
                          right = juce::jlimit (0, columns - 1, column + 1);
                const int top = juce::jlimit (0, rows - 1, row), bottom = juce::jlimit (0, rows - 1, row + 1);
                const auto* upper = texels + (size_t) top * (size_t) stride;
                const auto* lower = texels + (size_t) bottom * (size_t) stride;
                upperPair = _mm_set_epi32 (0, 0, (int) upper[right], (int) upper[left]);
                lowerPair = _mm_set_epi32 (0, 0, (int) lower[right], (int) lower[left]);
            }
            const __m128i upperRow = mix (_mm_unpacklo_epi8 (upperPair, zero), across);
            const __m128i lowerRow = mix (_mm_unpacklo_epi8 (lowerPair, zero), across);
            const __m128i mixed = mix (_mm_unpacklo_epi64 (upperRow, lowerRow), weights ((int) (v >> 8) & 0xff));
            to[x] = (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (mixed, mixed));
        }
    }
}

/** The two texels of each of a pixel's two rows, as sampleBilinear reads them: side by side inside
    the picture, the edge ones repeated outside it. Returns the upper row's in the low 8 bytes and the
    lower row's in the high 8. */
__attribute__ ((target ("avx2"))) inline __m128i texelSquare (const juce::uint32* texels, int columns, int rows,
                                                              int stride, int column, int row)
{
    if (column >= 0 && column + 1 < columns && row >= 0 && row + 1 < rows)
    {
        const auto* upper = texels + (size_t) row * (size_t) stride + (size_t) column;
        return _mm_unpacklo_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (upper)),
                                   _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (upper + stride)));
    }
    const int left = juce::jlimit (0, columns - 1, column), right = juce::jlimit (0, columns - 1, column + 1);
    const int top = juce::jlimit (0, rows - 1, row), bottom = juce::jlimit (0, rows - 1, row + 1);
    const auto* upper = texels + (size_t) top * (size_t) stride;
    const auto* lower = texels + (size_t) bottom * (size_t) stride;
    return _mm_set_epi32 ((int) lower[right], (int) lower[left], (int) upper[right], (int) upper[left]);
}

/** The weights of the first texel of a pair in lanes 0-3 of a 16-byte half, of the second in lanes
    4-7: `first`'s in the low half, `second`'s in the high one. */
__attribute__ ((target ("avx2"))) inline __m256i pairWeightsWide (int first, int second)
{
    const __m256i w = _mm256_set_m128i (_mm_set1_epi16 ((short) second), _mm_set1_epi16 ((short) first));
    return _mm256_unpacklo_epi64 (_mm256_sub_epi16 (_mm256_set1_epi16 (256), w), w);
}

/** In each 16-byte half, two texels' four channels (lanes 0-3 and 4-7) mixed by `w`, rounded, in
    lanes 0-3. */
__attribute__ ((target ("avx2"))) inline __m256i mixPairsWide (__m256i pair, __m256i w)
{
    const __m256i products = _mm256_mullo_epi16 (pair, w);
    return _mm256_srli_epi16 (
        _mm256_add_epi16 (_mm256_add_epi16 (products, _mm256_srli_si256 (products, 8)), _mm256_set1_epi16 (128)), 8);
}

/** How many rows ahead the pixels blended at screen pixels are asked for. */
constexpr int rowsAhead = 2;

/** The texels a pixel of a row samples: the row's first pixel's position and the step a pixel, in
    1/65536 texel, and the picture. */
struct TexelWalk
{
    const juce::uint32* texels;
    int columns, rows, stride;
    juce::int64 stepU, stepV;
};

/** sampleBilinear's `count` pixels of a row from `to`, the first at texel position (u, v), two at
    a time, one in each 16-byte half, with the same arithmetic: the same pixels to the bit. */
__attribute__ ((target ("avx2"))) inline void samplePairsWide (const TexelWalk& walk, juce::int64 u, juce::int64 v,
                                                               juce::uint32* to, int count)
{
    const auto stepU = walk.stepU, stepV = walk.stepV;
    // A last pixel alone is worked out with a second one past the end, which is not stored: the
    // texels it reads are clamped to the picture like any others.
    for (int x = 0; x < count; x += 2, u += 2 * stepU, v += 2 * stepV)
    {
        const auto u1 = u + stepU, v1 = v + stepV;
        const __m128i first =
            texelSquare (walk.texels, walk.columns, walk.rows, walk.stride, (int) (u >> 16), (int) (v >> 16));
        const __m128i second =
            texelSquare (walk.texels, walk.columns, walk.rows, walk.stride, (int) (u1 >> 16), (int) (v1 >> 16));
        // Each half: a pixel's upper texels, then its lower ones, as 16-bit lanes.
        const __m256i upperPairs = _mm256_set_m128i (_mm_cvtepu8_epi16 (second), _mm_cvtepu8_epi16 (first));
        const __m256i lowerPairs = _mm256_set_m128i (_mm_cvtepu8_epi16 (_mm_srli_si128 (second, 8)),
                                                     _mm_cvtepu8_epi16 (_mm_srli_si128 (first, 8)));
        const __m256i across = pairWeightsWide ((int) (u >> 8) & 0xff, (int) (u1 >> 8) & 0xff);
        const __m256i upperRow = mixPairsWide (upperPairs, across);
        const __m256i lowerRow = mixPairsWide (lowerPairs, across);
        const __m256i mixed = mixPairsWide (_mm256_unpacklo_epi64 (upperRow, lowerRow),
                                            pairWeightsWide ((int) (v >> 8) & 0xff, (int) (v1 >> 8) & 0xff));
        const __m256i packed = _mm256_packus_epi16 (mixed, mixed);
        to[x] = (juce::uint32) _mm_cvtsi128_si32 (_mm256_castsi256_si128 (packed));
        if (x + 1 < count)
            to[x + 1] = (juce::uint32) _mm_cvtsi128_si32 (_mm256_extracti128_si256 (packed, 1));
    }
}

/** sampleBilinear two pixels at a time, one in each 16-byte half, with the same arithmetic: the
    same pixels to the bit. */
__attribute__ ((target ("avx2"))) void sampleBilinearWide (const juce::uint32* texels, int columns, int rows,
                                                           int stride, const juce::AffineTransform& fromFrame,
                                                           juce::Rectangle<int> area, juce::uint32* out, int outStride)
{
    const SamplingSteps steps (fromFrame);
    const TexelWalk walk{ texels, columns, rows, stride, steps.u, steps.v };
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto [u, v] = steps.rowStart (area.getX(), y);
        samplePairsWide (walk, u, v, out + (size_t) (y - area.getY()) * (size_t) outStride + area.getX(),
                         area.getWidth());
    }
}

/** mixLanesWide in 32 lanes: (a x up + b x down + 128) / 256. */
__attribute__ ((target ("avx512f,avx512bw"))) inline __m512i mixLanesWidest (__m512i a, __m512i b, __m512i up,
                                                                             __m512i down)
{
    return _mm512_srli_epi16 (
        _mm512_add_epi16 (_mm512_add_epi16 (_mm512_mullo_epi16 (a, up), _mm512_mullo_epi16 (b, down)),
                          _mm512_set1_epi16 (128)),
        8);
}

/** Thirty-two pixels in two registers, the first sixteen in `low`. */
struct ThirtyTwo
{
    __m512i low, high;
};

/** The 32 pixels from `pixels`, those at `available` and past it read as zero (and not read). */
__attribute__ ((target ("avx512f"))) inline ThirtyTwo loadThirtyTwo (const juce::uint32* pixels, int available)
{
    const auto low = (__mmask16) (available >= 16 ? 0xffffu : (1u << available) - 1u);
    const auto high = (__mmask16) (available >= 32 ? 0xffffu : available <= 16 ? 0u : (1u << (available - 16)) - 1u);
    return { _mm512_maskz_loadu_epi32 (low, pixels), _mm512_maskz_loadu_epi32 (high, pixels + 16) };
}

/** Weights of 0..255 a 32-bit lane, in both its 16-bit halves. */
__attribute__ ((target ("avx512f"))) inline __m512i pairedWeights (__m512i w)
{
    return _mm512_or_si512 (w, _mm512_slli_epi32 (w, 16));
}

/** The bilinear mix of sixteen pixels' four texels by their weights across and down (each pixel's in
    both halves of its lane), for the first two or (`second`) the last two pixels of each 16-byte
    quarter, as 16-bit lanes in the order unpacking the texels gives. */
template <bool second>
__attribute__ ((target ("avx512f,avx512bw"))) inline __m512i mixSquaresWidest (__m512i topLeft, __m512i topRight,
                                                                               __m512i bottomLeft, __m512i bottomRight,
                                                                               __m512i across, __m512i down)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i acrossLanes =
        second ? _mm512_unpackhi_epi32 (across, across) : _mm512_unpacklo_epi32 (across, across);
    const __m512i downLanes = second ? _mm512_unpackhi_epi32 (down, down) : _mm512_unpacklo_epi32 (down, down);
    const __m512i whole = _mm512_set1_epi16 (256);
    const __m512i leftLanes = _mm512_sub_epi16 (whole, acrossLanes), upLanes = _mm512_sub_epi16 (whole, downLanes);
    const __m512i upperRow = mixLanesWidest (
        second ? _mm512_unpackhi_epi8 (topLeft, zero) : _mm512_unpacklo_epi8 (topLeft, zero),
        second ? _mm512_unpackhi_epi8 (topRight, zero) : _mm512_unpacklo_epi8 (topRight, zero), leftLanes, acrossLanes);
    const __m512i lowerRow =
        mixLanesWidest (second ? _mm512_unpackhi_epi8 (bottomLeft, zero) : _mm512_unpacklo_epi8 (bottomLeft, zero),
                        second ? _mm512_unpackhi_epi8 (bottomRight, zero) : _mm512_unpacklo_epi8 (bottomRight, zero),
                        leftLanes, acrossLanes);
    return mixLanesWidest (upperRow, lowerRow, upLanes, downLanes);
}

/** How many frame rows ahead the texels of a resampled picture are asked for. */
constexpr int texelRowsAhead = 3;

/** Asks memory for the texels of a picture's rows `top` to `bottom` (clamped to its `rows`), columns
    `left` to `right` (clamped to its `columns`), but for the rows up to `askedTo`, the last row asked
    for before: a picture is seldom in the cache when a frame comes, and its rows, read a short span
    at a time and a row or two apart, are not a run the processor sees coming. */
inline void prefetchTexelRows (const juce::uint32* texels, int columns, int rows, int stride, int top, int bottom,
                               int left, int right, int& askedTo)
{
    top = juce::jmax (juce::jlimit (0, rows - 1, top), askedTo + 1);
    bottom = juce::jlimit (0, rows - 1, bottom);
    left = juce::jlimit (0, columns - 1, left);
    right = juce::jlimit (0, columns - 1, right);
    for (int r = top; r <= bottom; ++r)
        prefetchPixels (texels + (size_t) r * (size_t) stride + left, right - left + 1);
    askedTo = juce::jmax (askedTo, bottom);
}

/** The most rows sixteen pixels of a turned picture may step over and still be picked out of rows
    loaded whole. */
constexpr int maxRowSpread = 6;

/** sampleBilinear sixteen pixels at a time where the sixteen start on at most seven neighbouring
    rows of texels and within 32 neighbouring columns, as a picture turned by less than about a
    fifth of a quarter does: the texels of those rows and the row below are loaded side by side and
    each pixel's four picked out of them, with the same arithmetic. Other pixels go two at a time.
    The same pixels to the bit. */
__attribute__ ((target ("avx512f,avx512bw,avx2"))) void sampleBilinearWidest (const juce::uint32* texels, int columns,
                                                                              int rows, int stride,
                                                                              const juce::AffineTransform& fromFrame,
                                                                              juce::Rectangle<int> area,
                                                                              juce::uint32* out, int outStride)
{
    const SamplingSteps steps (fromFrame);
    // Turned so far that every sixteen pixels step over more rows than are loaded, it goes two at a time.
    if (std::abs (16 * steps.v) >> 16 > maxRowSpread)
    {
        sampleBilinearWide (texels, columns, rows, stride, fromFrame, area, out, outStride);
        return;
    }
    const TexelWalk walk{ texels, columns, rows, stride, steps.u, steps.v };
    const auto stepU = steps.u, stepV = steps.v;
    // The sixteen lanes' positions are worked out in 32 bits from the first one's: only where no
    // position of the row, nor sixteen steps, can leave that range.
    constexpr juce::int64 reach = (juce::int64) 1 << 29;
    const bool steps32 = std::abs (stepU) < reach / 16 && std::abs (stepV) < reach / 16;
    const __m512i lane = _mm512_set_epi32 (15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i laneU = _mm512_mullo_epi32 (lane, _mm512_set1_epi32 ((int) stepU));
    const __m512i laneV = _mm512_mullo_epi32 (lane, _mm512_set1_epi32 ((int) stepV));
    const __m512i byte = _mm512_set1_epi32 (0xff), zero = _mm512_setzero_si512();
    const __m512i lastColumn = _mm512_set1_epi32 (columns - 1);
    const int width = area.getWidth();
    int askedTo = std::numeric_limits<int>::min();
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        if (y + texelRowsAhead < area.getBottom())
        {
            const auto [aheadU, aheadV] = steps.rowStart (area.getX(), y + texelRowsAhead);
            const auto lastU = aheadU + (juce::int64) (width - 1) * stepU,
                       lastV = aheadV + (juce::int64) (width - 1) * stepV;
            prefetchTexelRows (texels, columns, rows, stride, (int) (juce::jmin (aheadV, lastV) >> 16),
                               (int) (juce::jmax (aheadV, lastV) >> 16) + 1, (int) (juce::jmin (aheadU, lastU) >> 16),
                               (int) (juce::jmax (aheadU, lastU) >> 16) + 1, askedTo);
        }
        auto [u, v] = steps.rowStart (area.getX(), y);
        auto* to = out + (size_t) (y - area.getY()) * (size_t) outStride + area.getX();
        const auto endU = u + (juce::int64) width * stepU, endV = v + (juce::int64) width * stepV;
        if (!steps32 || std::abs (u) >= reach || std::abs (v) >= reach || std::abs (endU) >= reach
            || std::abs (endV) >= reach)
        {
            samplePairsWide (walk, u, v, to, width);
            continue;
        }
        for (int x = 0; x < width; x += 16, u += 16 * stepU, v += 16 * stepV)
        {
            const int count = juce::jmin (16, width - x);
            // Along a row the positions move one way: the first and last pixels' bound them all.
            const auto lastU = u + (count - 1) * stepU, lastV = v + (count - 1) * stepV;
            const int rowLow = (int) (juce::jmin (v, lastV) >> 16), rowHigh = (int) (juce::jmax (v, lastV) >> 16);
            const int columnLow = juce::jlimit (0, columns - 1, (int) (juce::jmin (u, lastU) >> 16));
            const int columnHigh = juce::jlimit (0, columns - 1, (int) (juce::jmax (u, lastU) >> 16) + 1);
            if (rowHigh - rowLow > maxRowSpread || columnHigh - columnLow > 31)
            {
                samplePairsWide (walk, u, v, to + x, count);
                continue;
            }
            const __m512i us = _mm512_add_epi32 (_mm512_set1_epi32 ((int) u), laneU);
            const __m512i vs = _mm512_add_epi32 (_mm512_set1_epi32 ((int) v), laneV);
            const __m512i column = _mm512_srai_epi32 (us, 16);
            const __m512i base = _mm512_set1_epi32 (columnLow);
            const __m512i left =
                _mm512_sub_epi32 (_mm512_min_epi32 (_mm512_max_epi32 (column, zero), lastColumn), base);
            const __m512i right = _mm512_sub_epi32 (
                _mm512_min_epi32 (_mm512_max_epi32 (_mm512_add_epi32 (column, _mm512_set1_epi32 (1)), zero),
                                  lastColumn),
                base);
            // Each pixel's row, from the group's first.
            const __m512i rowOf = _mm512_sub_epi32 (_mm512_srai_epi32 (vs, 16), _mm512_set1_epi32 (rowLow));
            // The 32 columns from columnLow of each row the pixels' texels lie on, the rows clamped to
            // the picture, and the texels picked out of them: the upper ones from the pixel's row, the
            // lower from the next.
            __m512i topLeft = zero, topRight = zero, bottomLeft = zero, bottomRight = zero;
            for (int k = 0; k <= rowHigh - rowLow + 1; ++k)
            {
                const auto* line =
                    texels + (size_t) juce::jlimit (0, rows - 1, rowLow + k) * (size_t) stride + (size_t) columnLow;
                const auto [low, high] = loadThirtyTwo (line, columns - columnLow);
                const __mmask16 upperHere = _mm512_cmpeq_epi32_mask (rowOf, _mm512_set1_epi32 (k));
                const __mmask16 lowerHere = _mm512_cmpeq_epi32_mask (rowOf, _mm512_set1_epi32 (k - 1));
                const __m512i leftHere = _mm512_permutex2var_epi32 (low, left, high);
                const __m512i rightHere = _mm512_permutex2var_epi32 (low, right, high);
                topLeft = _mm512_mask_mov_epi32 (topLeft, upperHere, leftHere);
                topRight = _mm512_mask_mov_epi32 (topRight, upperHere, rightHere);
                bottomLeft = _mm512_mask_mov_epi32 (bottomLeft, lowerHere, leftHere);
                bottomRight = _mm512_mask_mov_epi32 (bottomRight, lowerHere, rightHere);
            }
            // Each pixel's weights in both 16-bit halves of its lane.
            const __m512i across = pairedWeights (_mm512_and_si512 (_mm512_srai_epi32 (us, 8), byte));
            const __m512i down = pairedWeights (_mm512_and_si512 (_mm512_srai_epi32 (vs, 8), byte));
            const __m512i packed =
                _mm512_packus_epi16 (mixSquaresWidest<false> (topLeft, topRight, bottomLeft, bottomRight, across, down),
                                     mixSquaresWidest<true> (topLeft, topRight, bottomLeft, bottomRight, across, down));
            _mm512_mask_storeu_epi32 (to + x, (__mmask16) ((1u << count) - 1u), packed);
        }
    }
    _mm256_zeroupper();
}

/** sampleBilinear as wide at a time as the processor allows. */
inline void sampleBilinearFastest (const juce::uint32* texels, int columns, int rows, int stride,
                                   const juce::AffineTransform& fromFrame, juce::Rectangle<int> area, juce::uint32* out,
                                   int outStride)
{
    (widestBlends ? sampleBilinearWidest
     : wideBlends ? sampleBilinearWide
                  : sampleBilinear) (texels, columns, rows, stride, fromFrame, area, out, outStride);
}

/** Rows of the frame's width that a band of a picture is resampled into before it is blended:
    few enough to stay in the cache. */
constexpr int scratchRows = 32;

/** What compositing one picture works on: the frame's pixels, the scratch rows that a band of the
    picture is resampled into, and the picture, wrapped for pixman with its transform set and, when
    it is turned or slanted, as 32-bit texels of its own. */
struct LayerTarget
{
    juce::uint32* frame;
    /** Pixels from one frame row to the next; the scratch rows are `width` apart. */
    int frameStride;
    juce::uint32* scratch;
    int width;
    pixman_image_t* scratchTarget;
    pixman_image_t* source;
    /** Set for a picture that is turned or slanted, which pixman resamples by its slow general
        path: it is then sampled here. */
    const juce::uint32* texels = nullptr;
    int columns = 0, rows = 0, stride = 0;
    juce::AffineTransform fromFrame;

    /** The frame row that the first scratch row holds. */
    mutable int scratchTop = 0;

    juce::uint32* frameRow (int y) const { return frame + (size_t) y * (size_t) frameStride; }
    /** The scratch row that holds frame row `y` of the band last resampled. */
    const juce::uint32* scratchRow (int y) const { return scratch + (size_t) (y - scratchTop) * (size_t) width; }

    /** Resamples the frame pixels `area`, at most scratchRows high, into the scratch rows. */
    void resample (juce::Rectangle<int> area) const
    {
        jassert (area.getHeight() <= scratchRows);
        scratchTop = area.getY();
        if (texels != nullptr)
            sampleBilinearFastest (texels, columns, rows, stride, fromFrame, area, scratch, width);
        else
            pixman_image_composite32 (PIXMAN_OP_SRC, source, nullptr, scratchTarget, area.getX(), area.getY(), 0, 0,
                                      area.getX(), 0, area.getWidth(), area.getHeight());
    }
};

} // namespace

/** The box of a picture's ink in each band of its rows, bands with none left out: its pixels that
    are not all zero, the only ones a blend does not leave the frame as it is under. */
struct InkBands
{
    static constexpr int rowsPerBand = 16;
    /** Clear columns across a band that part its ink into two pieces: wide enough that a blend
        stepping over them pays for the loop it starts again after them. */
    static constexpr int partingColumns = 64;
    std::vector<juce::Rectangle<int>> boxes;
    /** The ink of each band in pieces that clear runs of at least partingColumns columns part,
        each as tall as the band's box, left to right, band after band. */
    std::vector<juce::Rectangle<int>> pieces;
};

namespace
{

InkBands inkBandsOf (const juce::Image& picture)
{
    InkBands ink;
    if (picture.getFormat() != juce::Image::ARGB)
    {
        ink.boxes.push_back (picture.getBounds());
        ink.pieces = ink.boxes;
        return ink;
    }
    const juce::Image::BitmapData bits (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
    // Which columns of the band being looked at hold ink.
    std::vector<juce::uint8> inked ((size_t) bits.width);
    for (int top = 0; top < bits.height; top += InkBands::rowsPerBand)
    {
        const int bottom = juce::jmin (top + InkBands::rowsPerBand, bits.height);
        int left = bits.width, right = 0, first = bottom, last = top;
        std::fill (inked.begin(), inked.end(), juce::uint8 (0));
        for (int y = top; y < bottom; ++y)
        {
            const auto* line = reinterpret_cast<const juce::uint32*> (bits.getLinePointer (y));
            int from = 0, to = bits.width;
            while (from < to && line[from] == 0)
                ++from;
            if (from == to)
                continue;
            while (line[to - 1] == 0)
                --to;
            for (int x = from; x < to; ++x)
                inked[(size_t) x] |= line[x] != 0 ? 1 : 0;
            left = juce::jmin (left, from);
            right = juce::jmax (right, to);
            first = juce::jmin (first, y);
            last = y + 1;
        }
        if (right <= left)
            continue;
        ink.boxes.push_back ({ left, first, right - left, last - first });
        for (int x = left; x < right;)
        {
            int end = x + 1, clear = 0;
            for (; end < right && clear < InkBands::partingColumns; ++end)
                clear = inked[(size_t) end] != 0 ? 0 : clear + 1;
            if (clear >= InkBands::partingColumns)
                end -= clear;
            ink.pieces.push_back ({ x, first, end - x, last - first });
            x = end;
            while (x < right && inked[(size_t) x] == 0)
                ++x;
        }
    }
    return ink;
}

/** Pixels pixman resamples into the scratch in one call before they are blended: enough that
    the setting up of a call is little beside it, few enough to stay in the cache. */
constexpr int pixmanBandPixels = 32768;

/** What compositing a picture whose rows stay level keeps between paints, so that a paint makes
    none: for each frame column of the area, where its pair of texels starts in the row of
    vertically mixed texels and its weight (four times over, one a channel), and that row. A picture
    that is only scaled and moved has its column tables worked out once, a leaning one for each row. */
struct ScaledTables
{
    std::vector<int> pairAt;
    std::vector<juce::uint16> weights;
    std::vector<juce::uint32> mixed;
};

} // namespace

struct FaceFrame::Pictures
{
    struct Source
    {
        juce::Image picture;
        pixman_image_t* wrapped = nullptr;
        /** An RGB picture's colours as opaque 32-bit pixels, made when it is first copied. */
        PixelBlock colours;
        /** Where its ink lies, found when it is first resampled or blended a second time at screen
            pixels. */
        std::optional<InkBands> ink;
        /** Whether it has been blended at screen pixels. */
        bool seen = false;
    };

    /** Where the ink of `picture` (held in `sources`) lies. */
    const InkBands& inkOf (const juce::Image& picture)
    {
        auto& kept = sources[picture.getPixelData()];
        if (!kept.ink.has_value())
            kept.ink = inkBandsOf (picture);
        return *kept.ink;
    }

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
    /** The rows of the turned picture being composited, kept between paints. */
    std::vector<RowSpan> rowSpans;
    /** The tables of the scaled or leaning picture being composited, kept between paints. */
    ScaledTables scaled;
};

FaceFrame::FaceFrame (std::shared_ptr<Pictures> shared)
    : pictures (shared != nullptr ? std::move (shared) : makePictures())
{
}

FaceFrame::~FaceFrame() { release(); }

bool FaceFrame::allowWideRegisters (bool allowed)
{
    return useLanes (allowed ? PixelLanes::sixteen : PixelLanes::four) != PixelLanes::four;
}

PixelLanes FaceFrame::useLanes (PixelLanes widest)
{
    LevelBilinear::allowWideRegisters (widest != PixelLanes::four);
    ScreenMask::useLanes (widest);
    frameLanes = lanesFor (widest);
    wideBlends = frameLanes != PixelLanes::four;
    widestBlends = frameLanes == PixelLanes::sixteen;
    return frameLanes;
}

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
        scratch.allocate ((size_t) width * (size_t) scratchRows);
        scratchTarget = pixman_image_create_bits (PIXMAN_a8r8g8b8, width, scratchRows, scratch.get(), width * 4);
        tilesAcross = (width + tileSide - 1) / tileSide;
        tilesDown = (height + tileSide - 1) / tileSide;
        // Until a paint has recorded its drawing, all of it counts as drawn.
        drawnTiles.assign ((size_t) (tilesAcross * tilesDown), 1);
        drawnBefore.assign ((size_t) (tilesAcross * tilesDown), 1);
    }
    external = window.isValid();
    if (!external && pixels == nullptr)
        pixels.allocate ((size_t) width * (size_t) height);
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
        view = juce::Image (new OpaquePixels (rows, width, height, rowStride));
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
    const auto format = picture.getFormat() == juce::Image::ARGB ? PIXMAN_a8r8g8b8
                        : picture.getFormat() == juce::Image::RGB
                            ? (bits.pixelStride == 4 ? PIXMAN_x8r8g8b8 : PIXMAN_r8g8b8)
                            : PIXMAN_a8;
    auto* wrapped = pixman_image_create_bits (format, bits.width, bits.height, reinterpret_cast<uint32_t*> (bits.data),
                                              bits.lineStride);
    if (wrapped == nullptr)
        return nullptr;
    sources.emplace (data, Pictures::Source{ picture, wrapped, {}, {}, false });
    return wrapped;
}

void FaceFrame::fill (juce::Colour colour)
{
    if (target == nullptr)
        return;
    pixman_fill (rows, rowStride, 32, 0, 0, width, height, colour.getPixelARGB().getNativeARGB());
    markTiles (drawnTiles, { 0, 0, width, height });
}

void FaceFrame::markTiles (std::vector<juce::uint8>& tiles, juce::Rectangle<int> area)
{
    area = area.getIntersection ({ 0, 0, width, height });
    if (area.isEmpty() || tiles.size() != (size_t) (tilesAcross * tilesDown))
        return;
    const int right = (area.getRight() - 1) / tileSide, bottom = (area.getBottom() - 1) / tileSide;
    for (int ty = area.getY() / tileSide; ty <= bottom; ++ty)
        std::memset (tiles.data() + (size_t) (ty * tilesAcross + area.getX() / tileSide), 1,
                     (size_t) (right - area.getX() / tileSide + 1));
}

void FaceFrame::beginPaint()
{
    std::swap (drawnTiles, drawnBefore);
    std::fill (drawnTiles.begin(), drawnTiles.end(), (juce::uint8) 0);
}

void FaceFrame::markDrawn (juce::Rectangle<float> area)
{
    markTiles (drawnTiles, area.transformedBy (editorToFrame).getSmallestIntegerContainer().expanded (1));
}

void FaceFrame::markDrawnBefore (juce::Rectangle<int> area) { markTiles (drawnBefore, area); }

void FaceFrame::copyBase (const juce::Image& picture, juce::Point<int> corner, bool onlyWhereDrawnBefore,
                          juce::Rectangle<int> hole)
{
    if (target == nullptr || !picture.isValid())
        return;
    int colourStride = 0;
    const auto* colours = picture.getFormat() == juce::Image::RGB ? opaqueCopyOf (picture, &colourStride) : nullptr;
    if (colours == nullptr)
    {
        // Only opaque pictures make a base; anything else is drawn as a layer is.
        compositeAtScreenPixels (picture, corner, 1.0f);
        return;
    }
    const auto at = corner - covered.getPosition();
    const auto bounds = picture.getBounds().translated (at.x, at.y).getIntersection ({ 0, 0, width, height });
    if (bounds.isEmpty())
        return;
    const auto copyRow = [&] (int y, int left, int right)
    {
        if (left < right)
            std::memcpy (row (y) + left, colours + (size_t) (y - at.y) * (size_t) colourStride + (size_t) (left - at.x),
                         (size_t) (right - left) * 4);
    };
    const auto skipped = hole.translated (-covered.getX(), -covered.getY());
    const auto copyRows = [&] (int left, int right, int top, int bottom)
    {
        for (int y = top; y < bottom; ++y)
        {
            if (y < skipped.getY() || y >= skipped.getBottom() || skipped.getRight() <= left || skipped.getX() >= right)
            {
                copyRow (y, left, right);
                continue;
            }
            copyRow (y, left, skipped.getX());
            copyRow (y, juce::jmax (left, skipped.getRight()), right);
        }
    };
    if (!onlyWhereDrawnBefore || drawnBefore.size() != (size_t) (tilesAcross * tilesDown))
    {
        copyRows (bounds.getX(), bounds.getRight(), bounds.getY(), bounds.getBottom());
        return;
    }
    // Runs of drawn tiles along each row of tiles, copied a run at a time.
    for (int ty = 0; ty < tilesDown; ++ty)
    {
        const int top = juce::jmax (bounds.getY(), ty * tileSide);
        const int bottom = juce::jmin (bounds.getBottom(), (ty + 1) * tileSide);
        if (top >= bottom)
            continue;
        const auto* tiles = drawnBefore.data() + (size_t) (ty * tilesAcross);
        for (int tx = 0; tx < tilesAcross;)
        {
            if (tiles[tx] == 0)
            {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < tilesAcross && tiles[end] != 0)
                ++end;
            const int left = juce::jmax (bounds.getX(), tx * tileSide);
            const int right = juce::jmin (bounds.getRight(), end * tileSide);
            if (left < right)
                copyRows (left, right, top, bottom);
            tx = end;
        }
    }
}

namespace
{
/** A wholly covered pixel blends at the opacity; a partly covered one (`cover` 0..256) at its share of it. */
inline void blendPartly (juce::uint32& under, juce::uint32 over, int cover, juce::uint32 extraAlpha)
{
    if (cover <= 0)
        return;
    const auto alpha = cover >= 256 ? extraAlpha : ((juce::uint32) juce::jmin (cover, 255) * extraAlpha) >> 8;
    if (alpha > 0)
        under = blendPixel (under, over, alpha);
}

/** Resamples the spans of `bounds` into the scratch pixels a band of rows at a time and hands each
    band's rows (counted from the top of `bounds`) to `blendRows` straight after, while what was
    resampled is still in the cache. The frame's own loop takes a few rows a band; pixman, whose every
    call costs the setting up of its fast path, more. */
template <typename BlendRows>
void resampleAndBlend (const LayerTarget& layer, juce::Rectangle<int> bounds, const std::vector<RowSpan>& spans,
                       BlendRows&& blendRows)
{
    const int rowsPerBand = layer.texels != nullptr
                                ? 8
                                : juce::jlimit (8, scratchRows, pixmanBandPixels / juce::jmax (1, bounds.getWidth()));
    for (int top = 0; top < bounds.getHeight(); top += rowsPerBand)
    {
        const int bottom = juce::jmin (top + rowsPerBand, bounds.getHeight());
        int from = bounds.getWidth(), to = 0;
        for (int r = top; r < bottom; ++r)
            if (spans[(size_t) r].to > spans[(size_t) r].from)
            {
                from = juce::jmin (from, spans[(size_t) r].from);
                to = juce::jmax (to, spans[(size_t) r].to);
            }
        if (to <= from)
            continue;
        // The band's frame pixels come in from memory while the picture is resampled.
        for (int r = top; r < bottom; ++r)
            prefetchPixels (layer.frameRow (bounds.getY() + r) + bounds.getX() + from, to - from);
        layer.resample ({ bounds.getX() + from, bounds.getY() + top, to - from, bottom - top });
        blendRows (top, bottom);
    }
}

void compositeTurned (const LayerTarget& layer, const InkBands& ink, const juce::Image& picture,
                      const juce::AffineTransform& toFrame, juce::Rectangle<int> bounds, juce::uint32 extraAlpha,
                      std::vector<RowSpan>& spans)
{
    // A turned picture's outline crosses the rows at a slant: a pixel's share comes from how far
    // its middle lies inside each pair of edges, in frame pixels.
    const auto toPicture = toFrame.inverted();
    const float uPixels = std::hypot (toFrame.mat00, toFrame.mat10),
                vPixels = std::hypot (toFrame.mat01, toFrame.mat11);
    const float pictureWidth = (float) picture.getWidth(), pictureHeight = (float) picture.getHeight();
    const auto turnedCover = [&] (float u, float v)
    {
        const float across = juce::jlimit (0.0f, 1.0f, juce::jmin (u, pictureWidth - u) * uPixels + 0.5f);
        const float down = juce::jlimit (0.0f, 1.0f, juce::jmin (v, pictureHeight - v) * vPixels + 0.5f);
        return (int) (across * down * 256.0f + 0.5f);
    };
    // Half a frame pixel in the picture's pixels along each axis: how far past its edges the
    // outline still covers part of a pixel, and how far inside them it covers pixels wholly.
    const float uHalf = 0.5f / uPixels, vHalf = 0.5f / vPixels;
    const float du = toPicture.mat00, dv = toPicture.mat10;
    const int columns = bounds.getWidth();

    // Each row's span of pixels the picture can show in, and inside it the run that the outline
    // covers wholly.
    inkSpans (ink.boxes.data(), ink.boxes.size(), pictureWidth, pictureHeight, toPicture, uHalf, vHalf, bounds, spans);
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
    {
        auto& span = spans[(size_t) (y - bounds.getY())];
        if (span.to <= span.from)
            continue;
        const float rowX = (float) bounds.getX() + 0.5f, rowY = (float) y + 0.5f;
        const float u0 = toPicture.mat00 * rowX + toPicture.mat01 * rowY + toPicture.mat02;
        const float v0 = toPicture.mat10 * rowX + toPicture.mat11 * rowY + toPicture.mat12;
        float first = 0.0f, last = (float) columns;
        RowAxis u (du), v (dv);
        u.start = u0;
        v.start = v0;
        u.clip (uHalf, pictureWidth - uHalf, first, last);
        v.clip (vHalf, pictureHeight - vHalf, first, last);
        if (last < first)
            continue;
        int fullFrom = juce::jlimit (span.from, span.to, (int) std::ceil (first));
        int fullTo = juce::jlimit (fullFrom, span.to, (int) std::floor (last) + 1);
        const auto whole = [&] (int i) { return turnedCover (u0 + du * (float) i, v0 + dv * (float) i) >= 256; };
        while (fullFrom < fullTo && !whole (fullFrom))
            ++fullFrom;
        while (fullTo > fullFrom && !whole (fullTo - 1))
            --fullTo;
        span.fullFrom = fullFrom;
        span.fullTo = fullTo;
    }
    resampleAndBlend (
        layer, bounds, spans,
        [&] (int top, int bottom)
        {
            for (int y = bounds.getY() + top; y < bounds.getY() + bottom; ++y)
            {
                const auto& span = spans[(size_t) (y - bounds.getY())];
                if (span.to <= span.from)
                    continue;
                auto* out = layer.frameRow (y) + bounds.getX();
                const auto* in = layer.scratchRow (y) + bounds.getX();
                if (span.fullTo > span.fullFrom)
                    blendRow (out + span.fullFrom, in + span.fullFrom, span.fullTo - span.fullFrom, extraAlpha);
                const float rowX = (float) bounds.getX() + 0.5f, rowY = (float) y + 0.5f;
                const float u0 = toPicture.mat00 * rowX + toPicture.mat01 * rowY + toPicture.mat02;
                const float v0 = toPicture.mat10 * rowX + toPicture.mat11 * rowY + toPicture.mat12;
                const auto edgePixel = [&] (int i)
                {
                    if (in[i] != 0)
                        blendPartly (out[i], in[i], turnedCover (u0 + du * (float) i, v0 + dv * (float) i), extraAlpha);
                };
                const bool run = span.fullTo > span.fullFrom;
                for (int i = span.from; i < (run ? span.fullFrom : span.to); ++i)
                    edgePixel (i);
                if (run)
                    for (int i = span.fullTo; i < span.to; ++i)
                        edgePixel (i);
            }
        });
}

void compositeLevelRows (const LayerTarget& layer, const InkBands& ink, const juce::Image& picture,
                         const juce::AffineTransform& toFrame, juce::Rectangle<int> bounds, juce::uint32 extraAlpha,
                         std::vector<RowSpan>& spans)
{
    // The renderer fills the picture's outline with coverage worked out to 1/256 of a pixel. Where
    // the picture's top and bottom edges stay level, each row gets the share of each pixel the
    // outline covers, its side edges taken where they cross the row's middle.
    const auto outline = picture.getBounds().toFloat().transformedBy (toFrame);

    // Resampled into the scratch pixels over the rows' spans that can show anything, a band at a
    // time; the blend onto the frame then takes the opacity with the renderer's own arithmetic.
    inkSpans (ink.boxes.data(), ink.boxes.size(), (float) picture.getWidth(), (float) picture.getHeight(),
              toFrame.inverted(), 0.5f / std::abs (toFrame.mat00), 0.5f / std::abs (toFrame.mat11), bounds, spans);
    resampleAndBlend (layer, bounds, spans,
                      [&] (int top, int bottom)
                      {
                          for (int y = bounds.getY() + top; y < bounds.getY() + bottom; ++y)
                          {
                              const auto& span = spans[(size_t) (y - bounds.getY())];
                              if (span.to <= span.from)
                                  continue;
                              const int spanFrom = bounds.getX() + span.from, spanTo = bounds.getX() + span.to;
                              const int rowCover = coverage (y, steps (outline.getY()), steps (outline.getBottom()));
                              if (rowCover <= 0)
                                  continue;
                              // The picture's row under this row's middle, and where its side edges cross it.
                              const float pictureY = ((float) y + 0.5f - toFrame.mat12) / toFrame.mat11;
                              const float leftEdge = toFrame.mat01 * pictureY + toFrame.mat02;
                              const float rightEdge = leftEdge + toFrame.mat00 * (float) picture.getWidth();
                              const int left = steps (juce::jmin (leftEdge, rightEdge)),
                                        right = steps (juce::jmax (leftEdge, rightEdge));
                              // Pixels wholly inside the sides take the row's cover alone; a wholly covered run of them
                              // is blended four at a time.
                              const int fullFrom = (left + 255) / 256, fullTo = right / 256;
                              auto* out = layer.frameRow (y);
                              const auto* in = layer.scratchRow (y);
                              const int runFrom = juce::jmax (fullFrom, spanFrom), runTo = juce::jmin (fullTo, spanTo);
                              const bool run = rowCover >= 256 && runTo > runFrom;
                              if (run)
                                  blendRow (out + runFrom, in + runFrom, runTo - runFrom, extraAlpha);
                              const auto edgePixel = [&] (int x)
                              {
                                  if (in[x] == 0)
                                      return;
                                  const int cover = (x >= fullFrom && x < fullTo)
                                                        ? rowCover
                                                        : (rowCover * coverage (x, left, right)) >> 8;
                                  blendPartly (out[x], in[x], cover, extraAlpha);
                              };
                              for (int x = spanFrom; x < (run ? runFrom : spanTo); ++x)
                                  edgePixel (x);
                              if (run)
                                  for (int x = runTo; x < spanTo; ++x)
                                      edgePixel (x);
                          }
                      });
}

/** `a` and `b` mixed by `w` (0..255 of 256 towards b), each channel rounded: (a (256 - w) + b w + 128) / 256. */
inline juce::uint32 mixPixels (juce::uint32 a, juce::uint32 b, juce::uint32 w)
{
    const juce::uint32 rest = 256u - w;
    const juce::uint32 rb = (((a & 0x00ff00ffu) * rest + (b & 0x00ff00ffu) * w + 0x00800080u) >> 8) & 0x00ff00ffu;
    const juce::uint32 ag =
        ((((a >> 8) & 0x00ff00ffu) * rest + ((b >> 8) & 0x00ff00ffu) * w + 0x00800080u) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

/** mixPixels over `count` pixels of the rows `upper` and `lower` into `out`, four at a time. */
void mixRowsNarrow (const juce::uint32* upper, const juce::uint32* lower, juce::uint32* out, int count, juce::uint32 w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16 (128);
    const __m128i down = _mm_set1_epi16 ((short) w), up = _mm_set1_epi16 ((short) (256u - w));
    const auto mixHalves = [&] (__m128i a, __m128i b)
    {
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (a, up), _mm_mullo_epi16 (b, down)), half),
                               8);
    };
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const __m128i a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (upper + x));
        const __m128i b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lower + x));
        const __m128i low = mixHalves (_mm_unpacklo_epi8 (a, zero), _mm_unpacklo_epi8 (b, zero));
        const __m128i high = mixHalves (_mm_unpackhi_epi8 (a, zero), _mm_unpackhi_epi8 (b, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (low, high));
    }
    for (; x < count; ++x)
        out[x] = mixPixels (upper[x], lower[x], w);
}

/** Frame pixels [from, to) of a row (`out` at the area's left) sampled from the mixed row through the
    column tables (at the area's left as well), blended at `extraAlpha` four at a time, as mixPixels and
    blendPixel would one at a time. */
void sampleAndBlendRunNarrow (juce::uint32* out, const juce::uint32* mixed, const int* pairAt,
                              const juce::uint16* weights, int from, int to, juce::uint32 extraAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16 (128);
    const __m128i whole = _mm_set1_epi16 (256);
    const __m128i extra = _mm_set1_epi16 ((short) extraAlpha);
    const bool scaled = extraAlpha < 256;
    const auto blendHalf = [&] (__m128i left, __m128i right, __m128i w, __m128i u)
    {
        __m128i o = _mm_srli_epi16 (
            _mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (left, _mm_sub_epi16 (whole, w)), _mm_mullo_epi16 (right, w)),
                           half),
            8);
        if (scaled)
            o = _mm_srli_epi16 (_mm_mullo_epi16 (o, extra), 8);
        const __m128i alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (o, 0xff), 0xff);
        return _mm_add_epi16 (o, _mm_srli_epi16 (_mm_mullo_epi16 (u, _mm_sub_epi16 (whole, alpha)), 8));
    };
    int x = from;
    for (; x + 4 <= to; x += 4)
    {
        // Each pixel's pair of texels lies side by side in the mixed row.
        const __m128i p01 =
            _mm_unpacklo_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mixed + pairAt[x])),
                                _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mixed + pairAt[x + 1])));
        const __m128i p23 =
            _mm_unpacklo_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mixed + pairAt[x + 2])),
                                _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mixed + pairAt[x + 3])));
        // Four pixels whose texels are all clear leave the frame as it is.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_or_si128 (p01, p23), zero)) == 0xffff)
            continue;
        const __m128i lefts = _mm_castps_si128 (
            _mm_shuffle_ps (_mm_castsi128_ps (p01), _mm_castsi128_ps (p23), _MM_SHUFFLE (2, 0, 2, 0)));
        const __m128i rights = _mm_castps_si128 (
            _mm_shuffle_ps (_mm_castsi128_ps (p01), _mm_castsi128_ps (p23), _MM_SHUFFLE (3, 1, 3, 1)));
        const __m128i w01 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + 4 * x));
        const __m128i w23 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + 4 * x + 8));
        const __m128i u = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + x));
        const __m128i low = blendHalf (_mm_unpacklo_epi8 (lefts, zero), _mm_unpacklo_epi8 (rights, zero), w01,
                                       _mm_unpacklo_epi8 (u, zero));
        const __m128i high = blendHalf (_mm_unpackhi_epi8 (lefts, zero), _mm_unpackhi_epi8 (rights, zero), w23,
                                        _mm_unpackhi_epi8 (u, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (low, high));
    }
    for (; x < to; ++x)
    {
        const auto* pair = mixed + pairAt[x];
        const auto over = mixPixels (pair[0], pair[1], weights[4 * x]);
        if (over != 0)
            out[x] = blendPixel (out[x], over, extraAlpha);
    }
}

/** Two rows' pixels in 16-bit lanes, `a` (256 - w) + `b` w rounded to 8 bits (w in `down`, 256 - w in `up`). */
__attribute__ ((target ("avx2"))) inline __m256i mixLanesWide (__m256i a, __m256i b, __m256i up, __m256i down)
{
    return _mm256_srli_epi16 (
        _mm256_add_epi16 (_mm256_add_epi16 (_mm256_mullo_epi16 (a, up), _mm256_mullo_epi16 (b, down)),
                          _mm256_set1_epi16 (128)),
        8);
}

/** mixRows eight pixels at a time, for processors with AVX2; what is left over goes to it. */
__attribute__ ((target ("avx2"))) void mixRowsWide (const juce::uint32* upper, const juce::uint32* lower,
                                                    juce::uint32* out, int count, juce::uint32 w)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i down = _mm256_set1_epi16 ((short) w), up = _mm256_set1_epi16 ((short) (256u - w));
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const __m256i a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (upper + x));
        const __m256i b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lower + x));
        const __m256i low = mixLanesWide (_mm256_unpacklo_epi8 (a, zero), _mm256_unpacklo_epi8 (b, zero), up, down);
        const __m256i high = mixLanesWide (_mm256_unpackhi_epi8 (a, zero), _mm256_unpackhi_epi8 (b, zero), up, down);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), _mm256_packus_epi16 (low, high));
    }
    _mm256_zeroupper();
    if (x < count)
        mixRowsNarrow (upper + x, lower + x, out + x, count - x, w);
}

/** Pixels in 16-bit lanes mixed from their `left` and `right` texels by `w`, scaled by `extra` when
    `scaled`, and blended onto the frame's `under`: mixPixels and blendPixel. */
__attribute__ ((target ("avx2"))) inline __m256i mixAndBlendWide (__m256i left, __m256i right, __m256i w, __m256i under,
                                                                  __m256i extra, bool scaled)
{
    const __m256i whole = _mm256_set1_epi16 (256);
    __m256i o = mixLanesWide (left, right, _mm256_sub_epi16 (whole, w), w);
    if (scaled)
        o = _mm256_srli_epi16 (_mm256_mullo_epi16 (o, extra), 8);
    const __m256i alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (o, 0xff), 0xff);
    return _mm256_add_epi16 (o, _mm256_srli_epi16 (_mm256_mullo_epi16 (under, _mm256_sub_epi16 (whole, alpha)), 8));
}

/** Where pixel `x`'s pair of texels lies in the mixed row, in the low half. */
inline __m128i pairOf (const juce::uint32* mixed, const int* pairAt, int x)
{
    return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (mixed + pairAt[x]));
}

/** Pixels `x` and `x + 1`'s weights, four lanes each. */
inline __m128i weightsOf (const juce::uint16* weights, int x)
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + 4 * x));
}

/** sampleAndBlendRun eight pixels at a time, for processors with AVX2; what is left over goes to
    it. */
__attribute__ ((target ("avx2"))) void sampleAndBlendRunWide (juce::uint32* out, const juce::uint32* mixed,
                                                              const int* pairAt, const juce::uint16* weights, int from,
                                                              int to, juce::uint32 extraAlpha)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i extra = _mm256_set1_epi16 ((short) extraAlpha);
    const bool scaled = extraAlpha < 256;
    int x = from;
    for (; x + 8 <= to; x += 8)
    {
        // Each 128-bit half holds four pixels, as the narrow loop's registers do.
        const __m256i p01 =
            _mm256_set_m128i (_mm_unpacklo_epi64 (pairOf (mixed, pairAt, x + 4), pairOf (mixed, pairAt, x + 5)),
                              _mm_unpacklo_epi64 (pairOf (mixed, pairAt, x), pairOf (mixed, pairAt, x + 1)));
        const __m256i p23 =
            _mm256_set_m128i (_mm_unpacklo_epi64 (pairOf (mixed, pairAt, x + 6), pairOf (mixed, pairAt, x + 7)),
                              _mm_unpacklo_epi64 (pairOf (mixed, pairAt, x + 2), pairOf (mixed, pairAt, x + 3)));
        const __m256i any = _mm256_or_si256 (p01, p23);
        if (_mm256_testz_si256 (any, any))
            continue;
        const __m256i lefts = _mm256_castps_si256 (
            _mm256_shuffle_ps (_mm256_castsi256_ps (p01), _mm256_castsi256_ps (p23), _MM_SHUFFLE (2, 0, 2, 0)));
        const __m256i rights = _mm256_castps_si256 (
            _mm256_shuffle_ps (_mm256_castsi256_ps (p01), _mm256_castsi256_ps (p23), _MM_SHUFFLE (3, 1, 3, 1)));
        // The low quarters of the halves unpack to pixels 0, 1 and 4, 5; the high ones to 2, 3 and 6, 7.
        const __m256i wLow = _mm256_set_m128i (weightsOf (weights, x + 4), weightsOf (weights, x));
        const __m256i wHigh = _mm256_set_m128i (weightsOf (weights, x + 6), weightsOf (weights, x + 2));
        const __m256i u = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (out + x));
        const __m256i low = mixAndBlendWide (_mm256_unpacklo_epi8 (lefts, zero), _mm256_unpacklo_epi8 (rights, zero),
                                             wLow, _mm256_unpacklo_epi8 (u, zero), extra, scaled);
        const __m256i high = mixAndBlendWide (_mm256_unpackhi_epi8 (lefts, zero), _mm256_unpackhi_epi8 (rights, zero),
                                              wHigh, _mm256_unpackhi_epi8 (u, zero), extra, scaled);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), _mm256_packus_epi16 (low, high));
    }
    _mm256_zeroupper();
    if (x < to)
        sampleAndBlendRunNarrow (out, mixed, pairAt, weights, x, to, extraAlpha);
}

/** Two rows' sixteen pixels mixed, `a` (256 - w) + `b` w, w in `down` and 256 - w in `up`. */
__attribute__ ((target ("avx512f,avx512bw"))) inline __m512i mixWidest (__m512i a, __m512i b, __m512i up, __m512i down)
{
    const __m512i zero = _mm512_setzero_si512();
    return _mm512_packus_epi16 (
        mixLanesWidest (_mm512_unpacklo_epi8 (a, zero), _mm512_unpacklo_epi8 (b, zero), up, down),
        mixLanesWidest (_mm512_unpackhi_epi8 (a, zero), _mm512_unpackhi_epi8 (b, zero), up, down));
}

/** mixRows sixteen pixels at a time, for processors with AVX-512, the last few through masked loads
    and a masked store. */
__attribute__ ((target ("avx512f,avx512bw"))) void mixRowsWidest (const juce::uint32* upper, const juce::uint32* lower,
                                                                  juce::uint32* out, int count, juce::uint32 w)
{
    const __m512i down = _mm512_set1_epi16 ((short) w), up = _mm512_set1_epi16 ((short) (256u - w));
    int x = 0;
    for (; x + 16 <= count; x += 16)
        _mm512_storeu_si512 (out + x,
                             mixWidest (_mm512_loadu_si512 (upper + x), _mm512_loadu_si512 (lower + x), up, down));
    if (x < count)
    {
        const auto lanes = (__mmask16) ((1u << (count - x)) - 1u);
        _mm512_mask_storeu_epi32 (out + x, lanes,
                                  mixWidest (_mm512_maskz_loadu_epi32 (lanes, upper + x),
                                             _mm512_maskz_loadu_epi32 (lanes, lower + x), up, down));
    }
    _mm256_zeroupper();
}

/** mixAndBlendWide in 32 lanes. */
__attribute__ ((target ("avx512f,avx512bw"))) inline __m512i
mixAndBlendWidest (__m512i left, __m512i right, __m512i w, __m512i under, __m512i extra, bool scaled)
{
    const __m512i whole = _mm512_set1_epi16 (256);
    __m512i o = mixLanesWidest (left, right, _mm512_sub_epi16 (whole, w), w);
    if (scaled)
        o = _mm512_srli_epi16 (_mm512_mullo_epi16 (o, extra), 8);
    const __m512i alpha = _mm512_shufflehi_epi16 (_mm512_shufflelo_epi16 (o, 0xff), 0xff);
    return _mm512_add_epi16 (o, _mm512_srli_epi16 (_mm512_mullo_epi16 (under, _mm512_sub_epi16 (whole, alpha)), 8));
}

/** Four 16-byte quarters, `q0` the lowest. */
__attribute__ ((target ("avx512f"))) inline __m512i quarters (__m128i q0, __m128i q1, __m128i q2, __m128i q3)
{
    return _mm512_inserti64x4 (_mm512_castsi256_si512 (_mm256_set_m128i (q1, q0)), _mm256_set_m128i (q3, q2), 1);
}

/** Pixels `x` and `x + 1`'s pairs of texels. */
inline __m128i twoPairsOf (const juce::uint32* mixed, const int* pairAt, int x)
{
    return _mm_unpacklo_epi64 (pairOf (mixed, pairAt, x), pairOf (mixed, pairAt, x + 1));
}

/** sampleAndBlendRun sixteen pixels at a time, for processors with AVX-512; what is left over goes
    to the eight-pixel loop or the narrow one. Each 16-byte quarter holds four pixels, as the
    narrow loop's registers do. Where sixteen pixels' pairs lie within 32 texels of the mixed row
    (`mixedCount` long), as they do for a picture shrunk to more than half or enlarged, they are
    picked out of those texels loaded side by side; elsewhere each pair is loaded alone. */
__attribute__ ((target ("avx512f,avx512bw"))) void
sampleAndBlendRunWidest (juce::uint32* out, const juce::uint32* mixed, int mixedCount, const int* pairAt,
                         const juce::uint16* weights, int from, int to, juce::uint32 extraAlpha)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i extra = _mm512_set1_epi16 ((short) extraAlpha);
    const bool scaled = extraAlpha < 256;
    int x = from;
    for (; x + 16 <= to; x += 16)
    {
        __m512i lefts, rights;
        const int first = juce::jmin (pairAt[x], pairAt[x + 15]), last = juce::jmax (pairAt[x], pairAt[x + 15]);
        if (last + 1 - first < 32)
        {
            // The sixteen pairs lie within 32 texels of the mixed row: those are loaded side by side
            // and each pixel's pair picked out of them.
            const auto [low, high] = loadThirtyTwo (mixed + first, mixedCount - first);
            const __m512i index = _mm512_sub_epi32 (_mm512_loadu_si512 (pairAt + x), _mm512_set1_epi32 (first));
            lefts = _mm512_permutex2var_epi32 (low, index, high);
            rights = _mm512_permutex2var_epi32 (low, _mm512_add_epi32 (index, _mm512_set1_epi32 (1)), high);
        }
        else
        {
            const __m512i p01 = quarters (twoPairsOf (mixed, pairAt, x), twoPairsOf (mixed, pairAt, x + 4),
                                          twoPairsOf (mixed, pairAt, x + 8), twoPairsOf (mixed, pairAt, x + 12));
            const __m512i p23 = quarters (twoPairsOf (mixed, pairAt, x + 2), twoPairsOf (mixed, pairAt, x + 6),
                                          twoPairsOf (mixed, pairAt, x + 10), twoPairsOf (mixed, pairAt, x + 14));
            lefts = _mm512_castps_si512 (
                _mm512_shuffle_ps (_mm512_castsi512_ps (p01), _mm512_castsi512_ps (p23), _MM_SHUFFLE (2, 0, 2, 0)));
            rights = _mm512_castps_si512 (
                _mm512_shuffle_ps (_mm512_castsi512_ps (p01), _mm512_castsi512_ps (p23), _MM_SHUFFLE (3, 1, 3, 1)));
        }
        const __m512i any = _mm512_or_si512 (lefts, rights);
        if (_mm512_test_epi32_mask (any, any) == 0)
            continue;
        const __m512i wLow = quarters (weightsOf (weights, x), weightsOf (weights, x + 4), weightsOf (weights, x + 8),
                                       weightsOf (weights, x + 12));
        const __m512i wHigh = quarters (weightsOf (weights, x + 2), weightsOf (weights, x + 6),
                                        weightsOf (weights, x + 10), weightsOf (weights, x + 14));
        const __m512i u = _mm512_loadu_si512 (out + x);
        const __m512i low = mixAndBlendWidest (_mm512_unpacklo_epi8 (lefts, zero), _mm512_unpacklo_epi8 (rights, zero),
                                               wLow, _mm512_unpacklo_epi8 (u, zero), extra, scaled);
        const __m512i high = mixAndBlendWidest (_mm512_unpackhi_epi8 (lefts, zero), _mm512_unpackhi_epi8 (rights, zero),
                                                wHigh, _mm512_unpackhi_epi8 (u, zero), extra, scaled);
        _mm512_storeu_si512 (out + x, _mm512_packus_epi16 (low, high));
    }
    _mm256_zeroupper();
    if (to - x >= 8)
        sampleAndBlendRunWide (out, mixed, pairAt, weights, x, to, extraAlpha);
    else if (x < to)
        sampleAndBlendRunNarrow (out, mixed, pairAt, weights, x, to, extraAlpha);
}

/** mixRows as wide at a time as the processor allows. */
inline void mixRows (const juce::uint32* upper, const juce::uint32* lower, juce::uint32* out, int count, juce::uint32 w)
{
    if (widestBlends)
        mixRowsWidest (upper, lower, out, count, w);
    else if (wideBlends && count >= 8)
        mixRowsWide (upper, lower, out, count, w);
    else
        mixRowsNarrow (upper, lower, out, count, w);
}

/** sampleAndBlendRun as wide at a time as the processor allows. */
inline void sampleAndBlendRun (juce::uint32* out, const juce::uint32* mixed, int mixedCount, const int* pairAt,
                               const juce::uint16* weights, int from, int to, juce::uint32 extraAlpha)
{
    if (widestBlends && to - from >= 16)
        sampleAndBlendRunWidest (out, mixed, mixedCount, pairAt, weights, from, to, extraAlpha);
    else if (wideBlends && to - from >= 8)
        sampleAndBlendRunWide (out, mixed, pairAt, weights, from, to, extraAlpha);
    else
        sampleAndBlendRunNarrow (out, mixed, pairAt, weights, from, to, extraAlpha);
}

/** A picture's premultiplied 32-bit texels as the frame's own resampling loops read them. */
struct TexelRows
{
    const juce::uint32* texels;
    int columns, rows, stride;
};

/** Where a level row's outline lies across the frame, in 1/256 pixel steps, and the frame pixels
    [fullFrom, fullTo) wholly inside it. */
struct RowSides
{
    int left, right, fullFrom, fullTo;

    static RowSides between (float leftEdge, float rightEdge)
    {
        const int l = steps (juce::jmin (leftEdge, rightEdge)), r = steps (juce::jmax (leftEdge, rightEdge));
        return { l, r, (l + 255) / 256, r / 256 };
    }
};

/** The column tables' entries [from, to) for a row whose pixel `from` samples the picture at `u`
    (16.16 texels, the texel centres at whole numbers) and each next pixel `stepU` further: where
    its pair lies in the mixed row and its weight. */
void placeColumns (ScaledTables& tables, int columns, juce::int64 u, juce::int64 stepU, int from, int to)
{
    for (int i = from; i < to; ++i, u += stepU)
    {
        tables.pairAt[(size_t) i] = juce::jlimit (-1, columns - 1, (int) (u >> 16)) + 1;
        const auto w = (juce::uint16) ((u >> 8) & 0xff);
        for (int c = 0; c < 4; ++c)
            tables.weights[(size_t) i * 4 + (size_t) c] = w;
    }
}

/** placeColumns four columns at a time, in 32-bit lanes: `u` and everywhere the row takes it to
    must stay within 2^31. */
void placeColumnsNear (ScaledTables& tables, int columns, juce::int64 u, juce::int64 stepU, int from, int to)
{
    const __m128i step4 = _mm_set1_epi32 ((int) (4 * stepU));
    const __m128i lowest = _mm_set1_epi32 (-1), highest = _mm_set1_epi32 (columns - 1);
    const __m128i one = _mm_set1_epi32 (1), byteMask = _mm_set1_epi32 (0xff);
    __m128i at =
        _mm_add_epi32 (_mm_set1_epi32 ((int) u), _mm_set_epi32 ((int) (3 * stepU), (int) (2 * stepU), (int) stepU, 0));
    int i = from;
    for (; i + 4 <= to; i += 4, at = _mm_add_epi32 (at, step4))
    {
        __m128i column = _mm_srai_epi32 (at, 16);
        const __m128i below = _mm_cmplt_epi32 (column, lowest), above = _mm_cmpgt_epi32 (column, highest);
        column = _mm_or_si128 (_mm_andnot_si128 (below, column), _mm_and_si128 (below, lowest));
        column = _mm_or_si128 (_mm_andnot_si128 (above, column), _mm_and_si128 (above, highest));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (tables.pairAt.data() + i), _mm_add_epi32 (column, one));
        // Each weight in the two 16-bit halves of its lane, then each lane twice: four weights a pixel.
        __m128i w = _mm_and_si128 (_mm_srai_epi32 (at, 8), byteMask);
        w = _mm_or_si128 (w, _mm_slli_epi32 (w, 16));
        auto* to4 = tables.weights.data() + (size_t) i * 4;
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to4), _mm_unpacklo_epi32 (w, w));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to4 + 8), _mm_unpackhi_epi32 (w, w));
    }
    placeColumns (tables, columns, u + (i - from) * stepU, stepU, i, to);
}

/** placeColumnsNear eight columns at a time, for processors with AVX2; what is left over goes to it. */
__attribute__ ((target ("avx2"))) void placeColumnsWide (ScaledTables& tables, int columns, juce::int64 u,
                                                         juce::int64 stepU, int from, int to)
{
    const auto step = (int) stepU;
    const __m256i step8 = _mm256_set1_epi32 (8 * step);
    const __m256i lowest = _mm256_set1_epi32 (-1), highest = _mm256_set1_epi32 (columns - 1);
    const __m256i one = _mm256_set1_epi32 (1), byteMask = _mm256_set1_epi32 (0xff);
    // Each pixel's weight, held twice in its lane, to both lanes of its four weights.
    const __m256i firstFour = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3),
                  lastFour = _mm256_setr_epi32 (4, 4, 5, 5, 6, 6, 7, 7);
    __m256i at =
        _mm256_add_epi32 (_mm256_set1_epi32 ((int) u),
                          _mm256_mullo_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 (step)));
    int i = from;
    for (; i + 8 <= to; i += 8, at = _mm256_add_epi32 (at, step8))
    {
        const __m256i column = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_srai_epi32 (at, 16), lowest), highest);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (tables.pairAt.data() + i), _mm256_add_epi32 (column, one));
        __m256i w = _mm256_and_si256 (_mm256_srai_epi32 (at, 8), byteMask);
        w = _mm256_or_si256 (w, _mm256_slli_epi32 (w, 16));
        auto* to8 = tables.weights.data() + (size_t) i * 4;
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to8), _mm256_permutevar8x32_epi32 (w, firstFour));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to8 + 16), _mm256_permutevar8x32_epi32 (w, lastFour));
    }
    _mm256_zeroupper();
    placeColumnsNear (tables, columns, u + (i - from) * stepU, stepU, i, to);
}

/** placeColumnsNear sixteen columns at a time, for processors with AVX-512; what is left over goes
    to it. */
__attribute__ ((target ("avx512f"))) void placeColumnsWidest (ScaledTables& tables, int columns, juce::int64 u,
                                                              juce::int64 stepU, int from, int to)
{
    const auto step = (int) stepU;
    const __m512i step16 = _mm512_set1_epi32 (16 * step);
    const __m512i lowest = _mm512_set1_epi32 (-1), highest = _mm512_set1_epi32 (columns - 1);
    const __m512i one = _mm512_set1_epi32 (1), byteMask = _mm512_set1_epi32 (0xff);
    const __m512i firstEight = _mm512_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i lastEight = _mm512_setr_epi32 (8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    __m512i at =
        _mm512_add_epi32 (_mm512_set1_epi32 ((int) u),
                          _mm512_mullo_epi32 (_mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                              _mm512_set1_epi32 (step)));
    int i = from;
    for (; i + 16 <= to; i += 16, at = _mm512_add_epi32 (at, step16))
    {
        const __m512i column = _mm512_min_epi32 (_mm512_max_epi32 (_mm512_srai_epi32 (at, 16), lowest), highest);
        _mm512_storeu_si512 (tables.pairAt.data() + i, _mm512_add_epi32 (column, one));
        __m512i w = _mm512_and_si512 (_mm512_srai_epi32 (at, 8), byteMask);
        w = _mm512_or_si512 (w, _mm512_slli_epi32 (w, 16));
        auto* to16 = tables.weights.data() + (size_t) i * 4;
        _mm512_storeu_si512 (to16, _mm512_permutexvar_epi32 (firstEight, w));
        _mm512_storeu_si512 (to16 + 32, _mm512_permutexvar_epi32 (lastEight, w));
    }
    _mm256_zeroupper();
    placeColumnsNear (tables, columns, u + (i - from) * stepU, stepU, i, to);
}

/** placeColumnsNear as wide at a time as the processor allows: the same tables at every width. */
inline void placeLeaningColumns (ScaledTables& tables, int columns, juce::int64 u, juce::int64 stepU, int from, int to)
{
    if (widestBlends && to - from >= 16)
        placeColumnsWidest (tables, columns, u, stepU, from, to);
    else if (wideBlends && to - from >= 8)
        placeColumnsWide (tables, columns, u, stepU, from, to);
    else
        placeColumnsNear (tables, columns, u, stepU, from, to);
}

/** One row of a picture whose rows stay level, resampled from the picture rows it lies between and
    blended in one pass over `span` (counted from `left`, the area's left): those two rows mixed by
    the row's weight over the columns the span reaches, each pixel then mixing its pair of them
    through the column tables, wholly covered pixels blended as a run, the outline's edge pixels at
    their share of `rowCover`. `v` is where the row's pixels sample the picture, in 16.16 texels. */
void blendLevelRow (juce::uint32* out, const TexelRows& picture, ScaledTables& tables, juce::int64 v, int left,
                    const RowSpan& span, int rowCover, const RowSides& sides, juce::uint32 extraAlpha)
{
    const int columns = picture.columns, rows = picture.rows;
    auto* const mixed = tables.mixed.data();
    const int* const pairAt = tables.pairAt.data();
    const juce::uint16* const weights = tables.weights.data();

    // The mixed row holds the picture's columns one place in, its edge texels repeated on either
    // side, so that every column's pair lies side by side however far past the edges it falls.
    const auto pictureRow = (int) (v >> 16);
    const auto* upper = picture.texels + (size_t) juce::jlimit (0, rows - 1, pictureRow) * (size_t) picture.stride;
    const auto* lower = picture.texels + (size_t) juce::jlimit (0, rows - 1, pictureRow + 1) * (size_t) picture.stride;
    const int firstPair = juce::jmin (pairAt[span.from], pairAt[span.to - 1]);
    const int lastPair = juce::jmax (pairAt[span.from], pairAt[span.to - 1]) + 1;
    const int firstColumn = juce::jmax (0, firstPair - 1), lastColumn = juce::jmin (columns - 1, lastPair - 1);
    const auto down = (juce::uint32) ((v >> 8) & 0xff);
    mixRows (upper + firstColumn, lower + firstColumn, mixed + firstColumn + 1, lastColumn - firstColumn + 1, down);
    // The repeated edge texels are mixed afresh rather than copied: reading back what the wide
    // stores have only just written would wait for them.
    if (firstPair == 0)
        mixed[0] = mixPixels (upper[0], lower[0], down);
    if (lastPair > columns)
        mixed[columns + 1] = mixPixels (upper[columns - 1], lower[columns - 1], down);

    const int spanFrom = span.from, spanTo = span.to;
    const int runFrom = juce::jlimit (spanFrom, spanTo, sides.fullFrom - left),
              runTo = juce::jlimit (runFrom, spanTo, sides.fullTo - left);
    const bool run = rowCover >= 256 && runTo > runFrom;
    if (run)
        sampleAndBlendRun (out, mixed, (int) tables.mixed.size(), pairAt, weights, runFrom, runTo, extraAlpha);
    const auto edgePixel = [&] (int i)
    {
        const auto* pair = mixed + pairAt[i];
        const auto over = mixPixels (pair[0], pair[1], weights[4 * i]);
        if (over == 0)
            return;
        const int x = left + i;
        const int cover = (x >= sides.fullFrom && x < sides.fullTo)
                              ? rowCover
                              : (rowCover * coverage (x, sides.left, sides.right)) >> 8;
        blendPartly (out[i], over, cover, extraAlpha);
    };
    for (int i = spanFrom; i < (run ? runFrom : spanTo); ++i)
        edgePixel (i);
    if (run)
        for (int i = runTo; i < spanTo; ++i)
            edgePixel (i);
}

/** Asks for the frame pixels of `span` in `row` (at the area's left) from memory: a span is too
    short for the processor to see the run coming on its own. */
inline void prefetchSpan (const juce::uint32* row, const RowSpan& span)
{
    prefetchPixels (row + span.from, span.to - span.from);
}

/** Asks memory for the frame pixels of the spans of `bounds` up to a few rows after row `y`, but for
    the rows up to `askedTo`, the last row asked for before. */
inline void prefetchFrameRows (const juce::uint32* frame, int frameStride, juce::Rectangle<int> bounds,
                               const std::vector<RowSpan>& spans, int y, int& askedTo)
{
    const int last = juce::jmin (bounds.getBottom() - 1, y + texelRowsAhead);
    for (int r = juce::jmax (y, askedTo + 1); r <= last; ++r)
        prefetchSpan (frame + (size_t) r * (size_t) frameStride + (size_t) bounds.getX(),
                      spans[(size_t) (r - bounds.getY())]);
    askedTo = juce::jmax (askedTo, last);
}

/** Sizes the tables for an area `width` pixels wide over a picture `columns` wide. */
void sizeTables (ScaledTables& tables, int width, int columns)
{
    tables.pairAt.resize ((size_t) width);
    tables.weights.resize ((size_t) width * 4 + 8);
    tables.mixed.resize ((size_t) columns + 2);
}

/** Composites a picture that `toFrame` only scales and moves, resampling and blending in one pass:
    for each row, the two picture rows it lies between are mixed by the row's weight (the texels it
    needs, no more), and each pixel then mixes its pair of those by its column's weight, worked out
    once for the picture, and is blended straight onto the frame. The sampling follows
    sampleBilinear's (each pixel's middle in 1/65536 pixel steps, weights to 1/256 as the renderer
    takes them, each pass rounded), its two passes taken in the other order; the outline's cover is
    compositeLevelRows'. */
void compositeScaled (juce::uint32* frame, int frameStride, const TexelRows& picture, const InkBands& ink,
                      const juce::AffineTransform& toFrame, juce::Rectangle<int> bounds, juce::uint32 extraAlpha,
                      std::vector<RowSpan>& spans, ScaledTables& tables)
{
    const int columns = picture.columns, rows = picture.rows;
    const auto fromFrame = toFrame.inverted();
    inkSpans (ink.boxes.data(), ink.boxes.size(), (float) columns, (float) rows, fromFrame,
              0.5f / std::abs (toFrame.mat00), 0.5f / std::abs (toFrame.mat11), bounds, spans);

    const int width = bounds.getWidth();
    sizeTables (tables, width, columns);
    const auto stepU = (juce::int64) std::llround (fromFrame.mat00 * 65536.0);
    placeColumns (
        tables, columns,
        (juce::int64) std::llround ((fromFrame.mat00 * (bounds.getX() + 0.5) + fromFrame.mat02 - 0.5) * 65536.0), stepU,
        0, width);

    const auto outline = juce::Rectangle<float> (0.0f, 0.0f, (float) columns, (float) rows).transformedBy (toFrame);
    const auto sides = RowSides::between (outline.getX(), outline.getRight());
    const int top = steps (outline.getY()), bottom = steps (outline.getBottom());
    // The picture's columns the area reads.
    const auto columnAt = [&] (int x)
    { return (int) std::floor (fromFrame.mat00 * (x + 0.5) + fromFrame.mat02 - 0.5); };
    const int firstColumn = juce::jmin (columnAt (bounds.getX()), columnAt (bounds.getRight() - 1));
    const int lastColumn = juce::jmax (columnAt (bounds.getX()), columnAt (bounds.getRight() - 1)) + 1;
    int askedTo = std::numeric_limits<int>::min(), frameAskedTo = std::numeric_limits<int>::min();
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
    {
        const auto& span = spans[(size_t) (y - bounds.getY())];
        if (span.to <= span.from)
            continue;
        const int rowCover = coverage (y, top, bottom);
        if (rowCover <= 0)
            continue;
        prefetchFrameRows (frame, frameStride, bounds, spans, y, frameAskedTo);
        const int ahead = (int) std::floor (fromFrame.mat11 * (y + texelRowsAhead + 0.5) + fromFrame.mat12 - 0.5);
        prefetchTexelRows (picture.texels, columns, rows, picture.stride, ahead, ahead + 1, firstColumn, lastColumn,
                           askedTo);
        const auto v = (juce::int64) std::llround ((fromFrame.mat11 * (y + 0.5) + fromFrame.mat12 - 0.5) * 65536.0);
        blendLevelRow (frame + (size_t) y * (size_t) frameStride + (size_t) bounds.getX(), picture, tables, v,
                       bounds.getX(), span, rowCover, sides, extraAlpha);
    }
}

/** Whether compositeSheared takes a picture `columns` x `rows` that `toFrame` maps: its rows
    level (and downwards), its columns slanted or not, not mirrored, and every place its area's
    pixels sample held in 32 bits of 16.16 texels, and so are sixteen of its steps along a row (a
    step under 64 texels). */
bool shearedRowsFit (const juce::AffineTransform& toFrame, int columns, int rows)
{
    if (toFrame.mat10 != 0.0f || toFrame.mat00 * 64.0f <= 1.0f || toFrame.mat11 <= 0.0f)
        return false;
    // The area's pixels lie within a pixel of the outline's box, which reaches past the picture's
    // columns by as far as its rows lean.
    const double reach = columns + rows * std::abs ((double) toFrame.mat01 / toFrame.mat00) + 4.0 / toFrame.mat00;
    return reach < 16384.0 && rows < 16384;
}

/** Composites a picture whose rows `toFrame` keeps level while it slants its columns (and scales
    and moves it) as compositeScaled does a scaled one: every frame row samples one place down the
    picture, so its two picture rows are mixed once and each pixel takes its pair of those, the
    column tables worked out afresh for each row, as far along as the slant has moved it. The
    outline's cover is compositeLevelRows': its sides taken where they cross each row's middle. */
void compositeSheared (juce::uint32* frame, int frameStride, const TexelRows& picture, const InkBands& ink,
                       const juce::AffineTransform& toFrame, juce::Rectangle<int> bounds, juce::uint32 extraAlpha,
                       std::vector<RowSpan>& spans, ScaledTables& tables)
{
    const int columns = picture.columns, rows = picture.rows;
    const auto fromFrame = toFrame.inverted();
    inkSpans (ink.boxes.data(), ink.boxes.size(), (float) columns, (float) rows, fromFrame,
              0.5f / std::abs (toFrame.mat00), 0.5f / std::abs (toFrame.mat11), bounds, spans);
    sizeTables (tables, bounds.getWidth(), columns);

    const auto stepU = (juce::int64) std::llround (fromFrame.mat00 * 65536.0);
    const auto outline = juce::Rectangle<float> (0.0f, 0.0f, (float) columns, (float) rows).transformedBy (toFrame);
    const int top = steps (outline.getY()), bottom = steps (outline.getBottom());
    int askedTo = std::numeric_limits<int>::min(), frameAskedTo = std::numeric_limits<int>::min();
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
    {
        const auto& span = spans[(size_t) (y - bounds.getY())];
        if (span.to <= span.from)
            continue;
        const int rowCover = coverage (y, top, bottom);
        if (rowCover <= 0)
            continue;
        prefetchFrameRows (frame, frameStride, bounds, spans, y, frameAskedTo);
        {
            const double aheadY = y + texelRowsAhead + 0.5;
            const auto columnAt = [&] (int x) {
                return (int) std::floor (fromFrame.mat00 * (x + 0.5) + fromFrame.mat01 * aheadY + fromFrame.mat02
                                         - 0.5);
            };
            const int ahead = (int) std::floor (fromFrame.mat11 * aheadY + fromFrame.mat12 - 0.5);
            prefetchTexelRows (picture.texels, columns, rows, picture.stride, ahead, ahead + 1,
                               juce::jmin (columnAt (bounds.getX()), columnAt (bounds.getRight() - 1)),
                               juce::jmax (columnAt (bounds.getX()), columnAt (bounds.getRight() - 1)) + 1, askedTo);
        }

        // The row's first pixel of the span sampled as sampleBilinear samples a row's first pixel.
        const double rowX = bounds.getX() + span.from + 0.5, rowY = y + 0.5;
        const auto u = (juce::int64) std::llround (
            (fromFrame.mat00 * rowX + fromFrame.mat01 * rowY + fromFrame.mat02 - 0.5) * 65536.0);
        placeLeaningColumns (tables, columns, u, stepU, span.from, span.to);
        const auto v = (juce::int64) std::llround ((fromFrame.mat11 * rowY + fromFrame.mat12 - 0.5) * 65536.0);

        // The picture's row under this row's middle, and where its side edges cross it.
        const float pictureY = ((float) y + 0.5f - toFrame.mat12) / toFrame.mat11;
        const float leftEdge = toFrame.mat01 * pictureY + toFrame.mat02;
        const auto sides = RowSides::between (leftEdge, leftEdge + toFrame.mat00 * (float) columns);
        blendLevelRow (frame + (size_t) y * (size_t) frameStride + (size_t) bounds.getX(), picture, tables, v,
                       bounds.getX(), span, rowCover, sides, extraAlpha);
    }
}

} // namespace

void FaceFrame::composite (const juce::Image& picture, const juce::AffineTransform& toFrame, float opacity)
{
    if (target == nullptr || !picture.isValid() || opacity <= 0.0f || toFrame.isSingularity())
        return;

    if (wholePixelMove (toFrame))
    {
        compositeAtScreenPixels (picture, wholePixelsOf (toFrame) + covered.getPosition(), opacity);
        return;
    }
    // The frame pixels the picture lands on, with a pixel to spare for the filter.
    const auto bounds = picture.getBounds()
                            .toFloat()
                            .transformedBy (toFrame)
                            .getSmallestIntegerContainer()
                            .expanded (1)
                            .getIntersection ({ 0, 0, width, height });
    const auto extraAlpha = extraAlphaOf (opacity);
    if (bounds.isEmpty() || extraAlpha == 0)
        return;

    auto* source = sourceFor (picture);
    if (source == nullptr)
        return;

    // Every path below works out each row's span where the picture can show anything: only the
    // tiles under those count as drawn. Without them, all of `bounds` does.
    auto& spans = pictures->rowSpans;
    spans.clear();
    const auto markSpans = [&]
    {
        if (spans.size() != (size_t) bounds.getHeight())
        {
            markTiles (drawnTiles, bounds);
            return;
        }
        for (int top = bounds.getY(); top < bounds.getBottom();)
        {
            const int bottom = juce::jmin (bounds.getBottom(), (top / tileSide + 1) * tileSide);
            int from = bounds.getWidth(), to = 0;
            for (int y = top; y < bottom; ++y)
                if (const auto& span = spans[(size_t) (y - bounds.getY())]; span.to > span.from)
                {
                    from = juce::jmin (from, span.from);
                    to = juce::jmax (to, span.to);
                }
            if (to > from)
                markTiles (drawnTiles, { bounds.getX() + from, top, to - from, bottom - top });
            top = bottom;
        }
    };

    // A picture with alpha that is only scaled and moved (the smoke's puffs), or whose rows stay
    // level while its columns lean (the flames), is resampled here and blended in the same pass.
    if (picture.getFormat() == juce::Image::ARGB
        && ((toFrame.mat01 == 0.0f && toFrame.mat10 == 0.0f)
            || shearedRowsFit (toFrame, picture.getWidth(), picture.getHeight())))
    {
        const juce::Image::BitmapData bits (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
        const TexelRows texels{ reinterpret_cast<const juce::uint32*> (bits.data), bits.width, bits.height,
                                bits.lineStride / 4 };
        (toFrame.mat01 == 0.0f ? compositeScaled : compositeSheared) (
            rows, rowStride, texels, pictures->inkOf (picture), toFrame, bounds, extraAlpha, spans, pictures->scaled);
        markSpans();
        return;
    }

    // pixman maps the frame's pixels back to the picture's. The renderer samples a picture with
    // its edge pixels repeated.
    const auto fromFrame = toFrame.inverted();
    const auto fixed = toPixman (fromFrame);
    pixman_image_set_transform (source, &fixed);
    pixman_image_set_filter (source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat (source, PIXMAN_REPEAT_PAD);

    LayerTarget layer{ rows, rowStride, scratch.get(), width, scratchTarget, source };
    if (toFrame.mat01 != 0.0f || toFrame.mat10 != 0.0f)
    {
        const juce::Image::BitmapData bits (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
        if (picture.getFormat() == juce::Image::ARGB)
            layer.texels = reinterpret_cast<const juce::uint32*> (bits.data);
        else if (picture.getFormat() == juce::Image::RGB)
            layer.texels = opaqueCopyOf (picture);
        layer.columns = picture.getWidth();
        layer.rows = picture.getHeight();
        layer.stride = layer.texels == reinterpret_cast<const juce::uint32*> (bits.data) ? bits.lineStride / 4
                                                                                         : picture.getWidth();
        layer.fromFrame = fromFrame;
    }
    if (toFrame.mat10 == 0.0f && toFrame.mat11 != 0.0f)
        compositeLevelRows (layer, pictures->inkOf (picture), picture, toFrame, bounds, extraAlpha, spans);
    else
        compositeTurned (layer, pictures->inkOf (picture), picture, toFrame, bounds, extraAlpha, spans);
    markSpans();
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

    int colourStride = 0;
    const auto* colours = picture.getFormat() == juce::Image::RGB ? opaqueCopyOf (picture, &colourStride) : nullptr;
    const juce::Image::BitmapData source (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
    const auto blendArea = [&] (juce::Rectangle<int> area)
    {
        markTiles (drawnTiles, area);
        const int fromX = area.getX() - at.x, fromY = area.getY() - at.y;
        const auto inAt = [&] (int y)
        {
            return colours != nullptr
                       ? colours + (size_t) (fromY + y) * (size_t) colourStride + (size_t) fromX
                       : reinterpret_cast<const juce::uint32*> (source.getPixelPointer (fromX, fromY + y));
        };
        for (int y = 0; y < area.getHeight(); ++y)
        {
            if (y + rowsAhead < area.getHeight())
            {
                prefetchPixels (inAt (y + rowsAhead), area.getWidth());
                prefetchPixels (row (area.getY() + y + rowsAhead) + area.getX(), area.getWidth());
            }
            auto* out = row (area.getY() + y) + area.getX();
            const auto* in = inAt (y);
            // An opaque picture at full opacity is copied.
            if (colours != nullptr && extraAlpha == 256u)
                std::memcpy (out, in, (size_t) area.getWidth() * 4);
            else
                blendRow (out, in, area.getWidth(), extraAlpha);
        }
    };
    // A picture with alpha blended here before is blended only where its ink lies, and only the
    // tiles under that count as drawn: the next frame then copies the page drawing over fewer.
    // The first time it is blended in whole (its ink is not looked for on a page's first showing).
    if (const auto* ink = colours == nullptr ? inkSeenBefore (picture) : nullptr)
    {
        for (const auto& piece : ink->pieces)
            if (const auto area = piece.translated (at.x, at.y).getIntersection (bounds); !area.isEmpty())
                blendArea (area);
        return;
    }
    blendArea (bounds);
}

void FaceFrame::compositeAtScreenPixels (const ScreenLayer* layers, size_t count)
{
    if (target == nullptr)
        return;
    for (; count > layersAtOnce; layers += layersAtOnce, count -= layersAtOnce)
        compositeAtScreenPixels (layers, layersAtOnce);

    /** A layer taken into the pass: where its pixels lie, its factor, and the frame pixels it is
        blended over, either `bounds` whole or its ink boxes within them (a row of the frame lies in
        at most one box, and the boxes go down the picture: `nextBox` follows the rows). */
    struct Taken
    {
        const juce::uint8* pixels;
        size_t lineStride;
        juce::Point<int> at;
        juce::uint32 extraAlpha;
        bool copies;
        juce::Rectangle<int> bounds;
        const InkBands* ink;
        size_t nextBox;
    };
    Taken taken[layersAtOnce];
    std::optional<juce::Image::BitmapData> sources[layersAtOnce];
    int layerCount = 0, top = height, bottom = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& layer = layers[i];
        if (layer.picture == nullptr || !layer.picture->isValid() || layer.opacity <= 0.0f)
            continue;
        const auto& picture = *layer.picture;
        const auto at = layer.corner - covered.getPosition();
        const auto bounds = picture.getBounds().translated (at.x, at.y).getIntersection ({ 0, 0, width, height });
        const auto extraAlpha = extraAlphaOf (layer.opacity);
        if (bounds.isEmpty() || extraAlpha == 0)
            continue;

        int colourStride = 0;
        const auto* colours = picture.getFormat() == juce::Image::RGB ? opaqueCopyOf (picture, &colourStride) : nullptr;
        auto& source =
            sources[layerCount].emplace (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
        const auto* ink = colours == nullptr ? inkSeenBefore (picture) : nullptr;
        taken[layerCount++] = { colours != nullptr ? reinterpret_cast<const juce::uint8*> (colours) : source.data,
                                colours != nullptr ? (size_t) colourStride * 4 : (size_t) source.lineStride,
                                at,
                                extraAlpha,
                                colours != nullptr && extraAlpha == 256u,
                                bounds,
                                ink,
                                0 };
        // The tiles the layer draws into, as it would mark them alone.
        if (ink == nullptr)
            markTiles (drawnTiles, bounds);
        else
            for (const auto& box : ink->boxes)
                markTiles (drawnTiles, box.translated (at.x, at.y).getIntersection (bounds));
        top = juce::jmin (top, bounds.getY());
        bottom = juce::jmax (bottom, bounds.getBottom());
    }

    for (int y = top; y < bottom; ++y)
    {
        // The run of the row each layer covers (in the layers' order), and where runs start or end.
        int from[layersAtOnce], to[layersAtOnce], active[layersAtOnce], cuts[2 * layersAtOnce];
        int spans = 0, cutCount = 0;
        for (int l = 0; l < layerCount; ++l)
        {
            auto& layer = taken[l];
            if (y < layer.bounds.getY() || y >= layer.bounds.getBottom())
                continue;
            int left = layer.bounds.getX(), right = layer.bounds.getRight();
            if (layer.ink != nullptr)
            {
                const auto& boxes = layer.ink->boxes;
                while (layer.nextBox < boxes.size() && boxes[layer.nextBox].getBottom() + layer.at.y <= y)
                    ++layer.nextBox;
                if (layer.nextBox == boxes.size() || boxes[layer.nextBox].getY() + layer.at.y > y)
                    continue;
                const auto& box = boxes[layer.nextBox];
                left = juce::jmax (left, box.getX() + layer.at.x);
                right = juce::jmin (right, box.getRight() + layer.at.x);
                if (left >= right)
                    continue;
            }
            from[spans] = left;
            to[spans] = right;
            active[spans++] = l;
            for (const int cut : { left, right })
            {
                // Kept in order, each once.
                int place = cutCount;
                while (place > 0 && cuts[place - 1] > cut)
                    --place;
                if (place > 0 && cuts[place - 1] == cut)
                    continue;
                std::memmove (cuts + place + 1, cuts + place, (size_t) (cutCount - place) * sizeof (int));
                cuts[place] = cut;
                ++cutCount;
            }
        }
        if (spans == 0)
            continue;

        auto* out = row (y);
        const auto pixelsOf = [&] (const Taken& layer, int x, int rowsOn = 0)
        {
            return reinterpret_cast<const juce::uint32*> (layer.pixels
                                                          + (size_t) (y + rowsOn - layer.at.y) * layer.lineStride)
                   + (x - layer.at.x);
        };
        // This row's runs a few rows on, in the layers and the frame.
        for (int s = 0; s < spans; ++s)
            if (y + rowsAhead < taken[active[s]].bounds.getBottom())
                prefetchPixels (pixelsOf (taken[active[s]], from[s], rowsAhead), to[s] - from[s]);
        if (y + rowsAhead < bottom)
            prefetchPixels (row (y + rowsAhead) + cuts[0], cuts[cutCount - 1] - cuts[0]);
        // Between two cuts the same layers cover every pixel.
        for (int c = 0; c + 1 < cutCount; ++c)
        {
            const int left = cuts[c], right = cuts[c + 1];
            LayerRun runs[layersAtOnce];
            int runCount = 0;
            bool copied = false;
            for (int s = 0; s < spans; ++s)
            {
                if (from[s] > left || to[s] < right)
                    continue;
                const auto& layer = taken[active[s]];
                // An opaque picture copied at full opacity hides whatever went under it.
                if (layer.copies)
                    runCount = 0;
                copied = runCount == 0 && layer.copies;
                runs[runCount++] = { pixelsOf (layer, left), layer.extraAlpha };
            }
            if (runCount == 0)
                continue;
            if (runCount == 1 && copied)
                std::memcpy (out + left, runs[0].over, (size_t) (right - left) * 4);
            else if (runCount == 1)
                blendRow (out + left, runs[0].over, right - left, runs[0].extraAlpha);
            else
                blendLayers (out + left, runs, runCount, right - left);
        }
    }
}

const InkBands* FaceFrame::inkSeenBefore (const juce::Image& picture)
{
    if (sourceFor (picture) == nullptr)
        return nullptr;
    auto& kept = pictures->sources[picture.getPixelData()];
    if (!kept.ink.has_value() && !std::exchange (kept.seen, true))
        return nullptr;
    return &pictures->inkOf (picture);
}

const juce::uint32* FaceFrame::opaqueCopyOf (const juce::Image& picture, int* stride)
{
    // Pictures already of 32-bit opaque pixels are read where they are.
    int ownStride = 0;
    if (const auto* own = OpaquePixels::pixelsOf (picture, ownStride))
    {
        if (stride != nullptr)
            *stride = ownStride;
        return own;
    }
    if (sourceFor (picture) == nullptr)
        return nullptr;
    if (stride != nullptr)
        *stride = picture.getWidth();
    auto& kept = pictures->sources[picture.getPixelData()];
    if (kept.colours == nullptr)
    {
        const juce::Image::BitmapData bits (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
        kept.colours.allocate ((size_t) bits.width * (size_t) bits.height);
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

void FaceFrame::fillEllipse (juce::Rectangle<float> area, juce::Colour colour)
{
    shape.clear();
    shape.addEllipse (area);
    fillShape (colour);
}

void FaceFrame::drawCircle (juce::Rectangle<float> area, float lineThickness, juce::Colour colour)
{
    // The circle's outline as the renderer strokes a circle: the ring between two circles.
    shape.clear();
    shape.addEllipse (area.expanded (lineThickness * 0.5f));
    shape.addEllipse (area.reduced (lineThickness * 0.5f));
    shape.setUsingNonZeroWinding (false);
    fillShape (colour);
}

namespace
{
/** Blends a colour over the frame's pixels at the levels of an edge table, as the renderer's solid
    colour fill does. */
struct SolidFill
{
    juce::uint32* pixels;
    /** Pixels from one row to the next. */
    int stride;
    juce::uint32 colour;
    juce::uint32* row = nullptr;

    void setEdgeTableYPos (int y) { row = pixels + (size_t) y * (size_t) stride; }
    void handleEdgeTablePixel (int x, int level) const
    {
        row[x] = blendPixel (row[x], colour, (juce::uint32) level + 1u);
    }
    void handleEdgeTablePixelFull (int x) const { row[x] = blendPixel (row[x], colour, 256u); }
    void handleEdgeTableLine (int x, int count, int level) const
    {
        for (int i = 0; i < count; ++i)
            handleEdgeTablePixel (x + i, level);
    }
    void handleEdgeTableLineFull (int x, int count) const
    {
        for (int i = 0; i < count; ++i)
            handleEdgeTablePixelFull (x + i);
    }
};
} // namespace

void FaceFrame::fillShape (juce::Colour colour)
{
    if (target == nullptr || colour.getAlpha() == 0)
        return;
    const auto area = shape.getBoundsTransformed (editorToFrame)
                          .getSmallestIntegerContainer()
                          .expanded (1)
                          .getIntersection ({ 0, 0, width, height });
    if (area.isEmpty())
        return;
    markTiles (drawnTiles, area);
    const juce::EdgeTable edges (area, shape, editorToFrame);
    SolidFill fill{ rows, rowStride, colour.getPixelARGB().getNativeARGB() };
    edges.iterate (fill);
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

bool FaceFrame::drawImageMasked (const juce::Image& picture, juce::Rectangle<float> area, juce::Rectangle<int> box,
                                 const juce::Image& mask, juce::Point<int> maskCorner)
{
    if (target == nullptr || !picture.isValid() || area.isEmpty() || picture.getFormat() != juce::Image::ARGB
        || !mask.isValid() || mask.getFormat() != juce::Image::ARGB)
        return false;
    const auto toFrame = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (picture.getBounds().toFloat(), area)
                             .followedBy (editorToFrame);
    const auto boxOnFrame = box.toFloat().transformedBy (editorToFrame);
    const auto boxPixels = boxOnFrame.toNearestInt();
    if (toFrame.mat01 != 0.0f || toFrame.mat10 != 0.0f || toFrame.mat00 <= 0.0f || toFrame.mat11 <= 0.0f
        || boxPixels.toFloat() != boxOnFrame)
        return false;

    // The renderer blends each resampled pixel at the picture's outline's cover (in 1/256 of a
    // pixel) clipped by the mask's alpha, the two levels taken together as its clipping does.
    const auto at = maskCorner - covered.getPosition();
    const auto outline = picture.getBounds().toFloat().transformedBy (toFrame);
    const auto bounds = outline.getSmallestIntegerContainer()
                            .expanded (1)
                            .getIntersection (mask.getBounds().translated (at.x, at.y))
                            .getIntersection (boxPixels)
                            .getIntersection ({ 0, 0, width, height });
    if (bounds.isEmpty())
        return true;
    const juce::Image::BitmapData bits (const_cast<juce::Image&> (picture), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData clipping (const_cast<juce::Image&> (mask), juce::Image::BitmapData::readOnly);
    const int top = steps (outline.getY()), bottom = steps (outline.getBottom());
    const int left = steps (outline.getX()), right = steps (outline.getRight());
    const auto fromFrame = toFrame.inverted();
    for (int band = bounds.getY(); band < bounds.getBottom(); band += scratchRows)
    {
        const auto rowsOfBand = bounds.withTop (band).withHeight (juce::jmin (scratchRows, bounds.getBottom() - band));
        sampleBilinearFastest (reinterpret_cast<const juce::uint32*> (bits.data), bits.width, bits.height,
                               bits.lineStride / 4, fromFrame, rowsOfBand, scratch.get(), width);
        for (int y = rowsOfBand.getY(); y < rowsOfBand.getBottom(); ++y)
        {
            const int rowCover = coverage (y, top, bottom);
            if (rowCover <= 0)
                continue;
            auto* out = row (y);
            const auto* in = scratch.get() + (size_t) (y - band) * (size_t) width;
            const auto* clips = reinterpret_cast<const juce::uint32*> (clipping.getLinePointer (y - at.y)) - at.x;
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            {
                const int clip = (int) (clips[x] >> 24);
                if (clip == 0 || in[x] == 0)
                    continue;
                const int level = juce::jmin (255, (rowCover * coverage (x, left, right)) >> 8);
                const int cover = (clip * (level + 1)) >> 8;
                blendPartly (out[x], in[x], cover >= 255 ? 256 : cover, 256u);
            }
        }
    }
    markTiles (drawnTiles, bounds);
    return true;
}

void FaceFrame::drawInto (juce::Graphics& g) const
{
    if (view.isValid() && !external)
        LayerCache::drawAtScreenPixels (g, view, covered.getPosition(), physical);
}
