#include "face/ScreenMask.h"

#include "face/PrefetchPixels.h"
#include "face/ProcessorFeatures.h"
#include "face/VectorIntrinsics.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
/** How many screen rows ahead the mix asks memory for its pixels. */
constexpr int mixRowsAhead = 3;

/** value / 255 rounded to the nearest integer, for value in 0..65025. */
inline juce::uint8 divideBy255 (int value)
{
    const int v = value + 128;
    return (juce::uint8) ((v + (v >> 8)) >> 8);
}

/** Each byte of `count` 4-byte pixels mixed from `under` toward `over` by the pixel's weight
    (0..255): divideBy255 (u x (255 - w) + o x w), four pixels at a time in 16-bit lanes, where every
    step stays below 65536. */
void blendRun (const juce::uint8* under, const juce::uint8* over, juce::uint8* out, const juce::uint8* weights,
               int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi16 (255);
    const __m128i half = _mm_set1_epi16 (128);
    const auto mixLanes = [&] (__m128i u, __m128i o, __m128i w)
    {
        const __m128i sum = _mm_add_epi16 (_mm_mullo_epi16 (u, _mm_sub_epi16 (most, w)), _mm_mullo_epi16 (o, w));
        const __m128i v = _mm_add_epi16 (sum, half);
        return _mm_srli_epi16 (_mm_add_epi16 (v, _mm_srli_epi16 (v, 8)), 8);
    };
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        juce::int32 four;
        std::memcpy (&four, weights + x, sizeof (four));
        // Each pixel's weight in all four of its bytes.
        __m128i w = _mm_cvtsi32_si128 (four);
        w = _mm_unpacklo_epi8 (w, w);
        w = _mm_unpacklo_epi16 (w, w);
        const __m128i u = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (under + 4 * x));
        const __m128i o = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (over + 4 * x));
        const __m128i low =
            mixLanes (_mm_unpacklo_epi8 (u, zero), _mm_unpacklo_epi8 (o, zero), _mm_unpacklo_epi8 (w, zero));
        const __m128i high =
            mixLanes (_mm_unpackhi_epi8 (u, zero), _mm_unpackhi_epi8 (o, zero), _mm_unpackhi_epi8 (w, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 4 * x), _mm_packus_epi16 (low, high));
    }
    for (; x < count; ++x)
        for (int channel = 0; channel < 4; ++channel)
        {
            const int w = weights[x];
            out[4 * x + channel] = divideBy255 (under[4 * x + channel] * (255 - w) + over[4 * x + channel] * w);
        }
}

/** memcpy with the whole 64-byte lines of `out` written past the cache, for pixels not read again
    here: no line is read before it is written over. Needs an _mm_sfence() before the pixels are
    handed on. */
void copyStreaming (juce::uint8* out, const juce::uint8* in, size_t bytes)
{
    const auto misaligned = (size_t) (-(std::uintptr_t) out & 63u);
    if (bytes < misaligned + 256)
    {
        std::memcpy (out, in, bytes);
        return;
    }
    std::memcpy (out, in, misaligned);
    size_t at = misaligned;
    for (; at + 64 <= bytes; at += 64)
    {
        const auto* from = reinterpret_cast<const __m128i*> (in + at);
        auto* to = reinterpret_cast<__m128i*> (out + at);
        const __m128i a = _mm_loadu_si128 (from), b = _mm_loadu_si128 (from + 1), c = _mm_loadu_si128 (from + 2),
                      d = _mm_loadu_si128 (from + 3);
        _mm_stream_si128 (to, a);
        _mm_stream_si128 (to + 1, b);
        _mm_stream_si128 (to + 2, c);
        _mm_stream_si128 (to + 3, d);
    }
    std::memcpy (out + at, in + at, bytes - at);
}

/** The size of picture above which copies into it are written past the cache: a picture that
    large (a face of more than about 1450 screen pixels square), painted and mixed with the face's
    other pictures in the same frame, is mostly pushed out of a last-level cache of a few tens of
    megabytes before it is read again. */
size_t streamingAbove = (size_t) 8 << 20;

/** The mix of blendRun in 16-bit lanes, sixteen at a time. */
__attribute__ ((target ("avx2"))) inline __m256i mixLanesWide (__m256i u, __m256i o, __m256i w)
{
    const __m256i most = _mm256_set1_epi16 (255);
    const __m256i half = _mm256_set1_epi16 (128);
    const __m256i sum =
        _mm256_add_epi16 (_mm256_mullo_epi16 (u, _mm256_sub_epi16 (most, w)), _mm256_mullo_epi16 (o, w));
    const __m256i v = _mm256_add_epi16 (sum, half);
    return _mm256_srli_epi16 (_mm256_add_epi16 (v, _mm256_srli_epi16 (v, 8)), 8);
}

/** blendRun eight pixels at a time, with the same arithmetic (the unpacking and packing both work
    within each 16-byte half, so the pixels keep their order). */
__attribute__ ((target ("avx2"))) void blendRunWide (const juce::uint8* under, const juce::uint8* over,
                                                     juce::uint8* out, const juce::uint8* weights, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        // Each pixel's weight in all four of its bytes.
        const __m128i eight = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (weights + x));
        const __m128i pairs = _mm_unpacklo_epi8 (eight, eight);
        const __m256i w = _mm256_set_m128i (_mm_unpackhi_epi16 (pairs, pairs), _mm_unpacklo_epi16 (pairs, pairs));
        const __m256i u = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (under + 4 * x));
        const __m256i o = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (over + 4 * x));
        const __m256i low = mixLanesWide (_mm256_unpacklo_epi8 (u, zero), _mm256_unpacklo_epi8 (o, zero),
                                          _mm256_unpacklo_epi8 (w, zero));
        const __m256i high = mixLanesWide (_mm256_unpackhi_epi8 (u, zero), _mm256_unpackhi_epi8 (o, zero),
                                           _mm256_unpackhi_epi8 (w, zero));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + 4 * x), _mm256_packus_epi16 (low, high));
    }
    if (x < count)
        blendRun (under + 4 * x, over + 4 * x, out + 4 * x, weights + x, count - x);
}

/** The soft edge's weights of `count` screen pixels between two mask samples, `left` and `right`
    (x 256), by each pixel's weight of the second (0..256): what the scalar loop works out, eight at
    a time. Writes up to seven weights past `count`, from as many taps past it. */
__attribute__ ((target ("avx2"))) void softEdgeWeightsWide (int left, int right, const int* taps, juce::uint8* out,
                                                            int count)
{
    const __m256i base = _mm256_set1_epi32 (left * 256 + 0x8000);
    const __m256i step = _mm256_set1_epi32 (right - left);
    // The eight 32-bit weights' low bytes, gathered into the first eight bytes.
    const __m256i lowBytes = _mm256_setr_epi8 (0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int x = 0; x < count; x += 8)
    {
        const __m256i t = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (taps + x));
        const __m256i w = _mm256_srli_epi32 (_mm256_add_epi32 (base, _mm256_mullo_epi32 (step, t)), 16);
        const __m256i bytes = _mm256_shuffle_epi8 (w, lowBytes);
        const auto four = _mm_unpacklo_epi32 (_mm256_castsi256_si128 (bytes), _mm256_extracti128_si256 (bytes, 1));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + x), four);
    }
}

/** The mix of blendRun in 16-bit lanes, thirty-two at a time. */
__attribute__ ((target ("avx512f,avx512bw"))) inline __m512i mixLanesWidest (__m512i u, __m512i o, __m512i w)
{
    const __m512i most = _mm512_set1_epi16 (255);
    const __m512i half = _mm512_set1_epi16 (128);
    const __m512i sum =
        _mm512_add_epi16 (_mm512_mullo_epi16 (u, _mm512_sub_epi16 (most, w)), _mm512_mullo_epi16 (o, w));
    const __m512i v = _mm512_add_epi16 (sum, half);
    return _mm512_srli_epi16 (_mm512_add_epi16 (v, _mm512_srli_epi16 (v, 8)), 8);
}

/** Sixteen pixels' `under` mixed toward `over` by their sixteen weights (bytes), with blendRun's
    arithmetic in each 16-byte quarter. */
__attribute__ ((target ("avx512f,avx512bw"))) inline __m512i blendSixteen (__m128i weightBytes, __m512i u, __m512i o)
{
    // Each quarter of the sixteen weights spread over their pixels' four bytes each.
    alignas (64) static constexpr juce::uint8 spread[64] = { 0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,
                                                             3,  3,  3,  4,  4,  4,  4,  5,  5,  5,  5,  6,  6,
                                                             6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,
                                                             9,  10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12,
                                                             13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15 };
    const __m512i zero = _mm512_setzero_si512();
    // (The masked broadcast with every lane kept: the plain one trips a warning in GCC 12's header.)
    const __m512i w =
        _mm512_shuffle_epi8 (_mm512_maskz_broadcast_i32x4 (0xffff, weightBytes), _mm512_load_si512 (spread));
    const __m512i low =
        mixLanesWidest (_mm512_unpacklo_epi8 (u, zero), _mm512_unpacklo_epi8 (o, zero), _mm512_unpacklo_epi8 (w, zero));
    const __m512i high =
        mixLanesWidest (_mm512_unpackhi_epi8 (u, zero), _mm512_unpackhi_epi8 (o, zero), _mm512_unpackhi_epi8 (w, zero));
    return _mm512_packus_epi16 (low, high);
}

/** blendRun sixteen pixels at a time, the last few through masked loads and a masked store. */
__attribute__ ((target ("avx512f,avx512bw"))) void blendRunWidest (const juce::uint8* under, const juce::uint8* over,
                                                                   juce::uint8* out, const juce::uint8* weights,
                                                                   int count)
{
    int x = 0;
    for (; x + 16 <= count; x += 16)
        _mm512_storeu_si512 (out + 4 * x,
                             blendSixteen (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + x)),
                                           _mm512_loadu_si512 (under + 4 * x), _mm512_loadu_si512 (over + 4 * x)));
    if (x < count)
    {
        const auto lanes = (__mmask16) ((1u << (count - x)) - 1u);
        const auto weightBytes = _mm512_castsi512_si128 (_mm512_maskz_loadu_epi8 ((__mmask64) lanes, weights + x));
        _mm512_mask_storeu_epi32 (out + 4 * x, lanes,
                                  blendSixteen (weightBytes, _mm512_maskz_loadu_epi32 (lanes, under + 4 * x),
                                                _mm512_maskz_loadu_epi32 (lanes, over + 4 * x)));
    }
    _mm256_zeroupper();
}

/** The widest paths the mix takes: the processor's widest, unless ScreenMask is told otherwise. */
PixelLanes maskLanes = lanesFor (PixelLanes::sixteen);
bool wideBlends = maskLanes != PixelLanes::four;
} // namespace

size_t ScreenMask::streamCopiesAbove (size_t bytes) { return std::exchange (streamingAbove, bytes); }

bool ScreenMask::allowWideRegisters (bool allowed)
{
    return useLanes (allowed ? PixelLanes::sixteen : PixelLanes::four) != PixelLanes::four;
}

PixelLanes ScreenMask::useLanes (PixelLanes widest)
{
    maskLanes = lanesFor (widest);
    wideBlends = maskLanes != PixelLanes::four;
    return maskLanes;
}

void ScreenMask::makeTaps (std::vector<Tap>& taps, int screenSize, int maskSize)
{
    taps.resize ((size_t) screenSize);
    const double step = (double) maskSize / (double) screenSize;
    for (int i = 0; i < screenSize; ++i)
    {
        // The screen pixel's centre in mask pixels, measured from the first mask pixel's centre.
        const double at = juce::jlimit (0.0, (double) (maskSize - 1), ((double) i + 0.5) * step - 0.5);
        const int first = (int) at;
        taps[(size_t) i] = { first, juce::jmin (first + 1, maskSize - 1), juce::roundToInt ((at - first) * 256.0) };
    }
}

void ScreenMask::prepare (const juce::Image& mask, int width, int height)
{
    if (width == screenWidth && height == screenHeight && mask.getWidth() == maskWidth
        && mask.getHeight() == maskHeight)
        return;

    screenWidth = width;
    screenHeight = height;
    maskWidth = mask.getWidth();
    maskHeight = mask.getHeight();
    makeTaps (columns, width, maskWidth);
    makeTaps (rows, height, maskHeight);
    // Eight spare entries each, for the weights worked out eight at a time past a column's end.
    columnWeights.assign ((size_t) width + 8, 0);
    for (size_t x = 0; x < columns.size(); ++x)
        columnWeights[x] = columns[x].weight;
    row.resize ((size_t) maskWidth);
    columnRuns.reserve ((size_t) maskWidth);
    weights.resize ((size_t) width + 8);

    // The screen columns' first samples never go back, so each mask column's pixels lie together.
    columnStarts.resize ((size_t) maskWidth + 1);
    for (int c = 0, x = 0; c <= maskWidth; ++c)
    {
        while (x < width && columns[(size_t) x].first < c)
            ++x;
        columnStarts[(size_t) c] = x;
    }
}

void ScreenMask::mixRun (Cover cover, int from, int to, const MixRow& pixels)
{
    const int count = to - from;
    // Written over the picture shown whole, its pixels are already what they should be.
    if (count <= 0 || (cover != Cover::blended && cover == pixels.written))
        return;

    const auto* under = pixels.under + from * pixels.underStride;
    const auto* over = pixels.over + from * pixels.overStride;
    auto* out = pixels.out + from * pixels.outStride;
    const bool sameStride = pixels.underStride == pixels.outStride && pixels.overStride == pixels.outStride;
    // The soft edge and the runs copied lie in short runs that move little from row to row: the
    // same columns a few rows on are asked for now, as the processor does not see them coming.
    if (sameStride && pixels.outStride == 4)
    {
        if (cover != Cover::over)
            prefetchPixels (pixels.underAhead + 4 * from, count);
        if (cover != Cover::under)
            prefetchPixels (pixels.overAhead + 4 * from, count);
        if (pixels.outAhead != pixels.underAhead && pixels.outAhead != pixels.overAhead)
            prefetchPixels (pixels.outAhead + 4 * from, count);
    }
    if (cover != Cover::blended && sameStride)
    {
        const auto* copied = cover == Cover::under ? under : over;
        if (pixels.streaming)
            copyStreaming (out, copied, (size_t) (count * pixels.outStride));
        else
            std::memcpy (out, copied, (size_t) (count * pixels.outStride));
        return;
    }

    auto* weight = weights.data() + from;
    if (cover != Cover::blended)
        std::memset (weight, cover == Cover::under ? 0 : 255, (size_t) count);
    if (sameStride && pixels.outStride == 4)
    {
        (maskLanes == PixelLanes::sixteen ? blendRunWidest
         : wideBlends                     ? blendRunWide
                                          : blendRun) (under, over, out, weight, count);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const int w = weight[i];
        for (int channel = 0; channel < 3; ++channel)
            out[i * pixels.outStride + channel] = divideBy255 (under[i * pixels.underStride + channel] * (255 - w)
                                                               + over[i * pixels.overStride + channel] * w);
    }
}

void ScreenMask::interpolateRow (const juce::Image::BitmapData& source, int y)
{
    const auto tap = rows[(size_t) y];
    const auto* top = source.getLinePointer (tap.first);
    const auto* bottom = source.getLinePointer (tap.next);
    // The two weights add up to 256, so entries run from 0 to 65280 and keep their full precision
    // for the horizontal step.
    for (int x = 0; x < maskWidth; ++x)
        row[(size_t) x] =
            top[x * source.pixelStride] * (256 - tap.weight) + bottom[x * source.pixelStride] * tap.weight;
}

void ScreenMask::release()
{
    picture = {};
    columns = {};
    columnWeights = {};
    rows = {};
    row = {};
    columnStarts = {};
    columnRuns = {};
    weights = {};
    screenWidth = screenHeight = maskWidth = maskHeight = 0;
}

void ScreenMask::scale (const juce::Image& mask, int width, int height)
{
    if (!mask.isValid() || width <= 0 || height <= 0)
        return;

    prepare (mask, width, height);
    // The new picture is not cleared, because the loop below writes each of its pixels.
    if (picture.getWidth() != width || picture.getHeight() != height)
        picture = juce::Image (juce::Image::SingleChannel, width, height, false);

    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        interpolateRow (source, y);
        auto* out = target.getLinePointer (y);
        for (int x = 0; x < width; ++x)
            out[x * target.pixelStride] = (juce::uint8) valueAt (x);
    }
}

void ScreenMask::mix (const juce::Image& mask, const juce::Image& under, const juce::Image& over, juce::Image& out)
{
    const int width = under.getWidth(), height = under.getHeight();
    if (!mask.isValid() || width <= 0 || height <= 0 || over.getBounds() != under.getBounds())
        return;

    prepare (mask, width, height);
    if (out.getBounds() != under.getBounds() || out.getFormat() != juce::Image::RGB)
        out = juce::Image (juce::Image::RGB, width, height, false);

    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (under, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (over, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (out, juce::Image::BitmapData::writeOnly);
    mixRows (source, a, b, target, Cover::blended);
}

void ScreenMask::mixUnder (const juce::Image& mask, const juce::Image& under, const juce::Image& shown)
{
    const int width = under.getWidth(), height = under.getHeight();
    if (!mask.isValid() || width <= 0 || height <= 0 || shown.getBounds() != under.getBounds())
        return;

    prepare (mask, width, height);
    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (under, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (shown, juce::Image::BitmapData::readWrite);
    mixRows (source, a, b, b, Cover::over);
}

void ScreenMask::mixOver (const juce::Image& mask, const juce::Image& over, const juce::Image& left)
{
    const int width = left.getWidth(), height = left.getHeight();
    if (!mask.isValid() || width <= 0 || height <= 0 || over.getBounds() != left.getBounds())
        return;

    prepare (mask, width, height);
    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (left, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData b (over, juce::Image::BitmapData::readOnly);
    mixRows (source, a, b, a, Cover::under);
}

void ScreenMask::findSettledColumns (const juce::Image::BitmapData& source, int first, int next)
{
    // A mask column whose two samples are 0 on both mask rows is hidden on every screen row between
    // them, and one whose four samples are 255 is shown whole, whatever the row's weight.
    const auto* top = source.getLinePointer (first);
    const auto* bottom = source.getLinePointer (next);
    const auto sample = [&] (const juce::uint8* line, int c) { return (int) line[c * source.pixelStride]; };
    columnRuns.clear();
    for (int c = 0; c < maskWidth; ++c)
    {
        const int n = juce::jmin (c + 1, maskWidth - 1);
        const int any = sample (top, c) | sample (top, n) | sample (bottom, c) | sample (bottom, n);
        const int all = sample (top, c) & sample (top, n) & sample (bottom, c) & sample (bottom, n);
        const auto settled = any == 0 ? Settled::hidden : all == 255 ? Settled::shown : Settled::no;
        if (!columnRuns.empty() && columnRuns.back().settled == settled)
            columnRuns.back().end = c + 1;
        else
            columnRuns.push_back ({ c, c + 1, settled });
    }
}

void ScreenMask::mixRows (const juce::Image::BitmapData& source, const juce::Image::BitmapData& a,
                          const juce::Image::BitmapData& b, const juce::Image::BitmapData& target, Cover written)
{
    // Pixels copied into a picture larger than the cache keeps are written past it: they would not
    // be found there again, and this way no line of them is read before it is written.
    const bool streaming = (size_t) target.lineStride * (size_t) screenHeight > streamingAbove;
    int runsFirst = -1, runsNext = -1;
    for (int y = 0; y < screenHeight; ++y)
    {
        // The screen rows between one pair of mask rows share which columns are settled.
        const auto tap = rows[(size_t) y];
        if (tap.first != runsFirst || tap.next != runsNext)
        {
            findSettledColumns (source, tap.first, tap.next);
            runsFirst = tap.first;
            runsNext = tap.next;
        }
        interpolateRow (source, y);
        const int ahead = juce::jmin (y + mixRowsAhead, screenHeight - 1);
        const MixRow pixels{ a.getLinePointer (y),
                             b.getLinePointer (y),
                             target.getLinePointer (y),
                             a.pixelStride,
                             b.pixelStride,
                             target.pixelStride,
                             a.getLinePointer (ahead),
                             b.getLinePointer (ahead),
                             target.getLinePointer (ahead),
                             written,
                             streaming };
        // Neighbouring mask columns of one cover make one run; the soft edge's weights are worked
        // out column by column, each column's two samples taken once.
        const int* values = row.data();
        const int* tapWeights = columnWeights.data();
        const int* starts = columnStarts.data();
        juce::uint8* weight = weights.data();
        Cover run = Cover::under;
        int runFrom = 0;
        const auto extend = [&] (Cover cover, int from)
        {
            if (cover == run)
                return;
            mixRun (run, runFrom, from, pixels);
            run = cover;
            runFrom = from;
        };
        for (const auto& columnRun : columnRuns)
        {
            if (columnRun.settled != Settled::no)
            {
                if (starts[columnRun.first] < starts[columnRun.end])
                    extend (columnRun.settled == Settled::hidden ? Cover::under : Cover::over, starts[columnRun.first]);
                continue;
            }
            for (int c = columnRun.first; c < columnRun.end; ++c)
            {
                const int from = starts[c], to = starts[c + 1];
                if (from == to)
                    continue;
                const int left = values[c], right = values[juce::jmin (c + 1, maskWidth - 1)];
                const Cover cover = left != right       ? Cover::blended
                                    : left == 0         ? Cover::under
                                    : left == 255 * 256 ? Cover::over
                                                        : Cover::blended;
                if (cover == Cover::blended)
                {
                    if (left == right)
                        std::memset (weight + from, (left * 256 + 0x8000) >> 16, (size_t) (to - from));
                    else if (wideBlends)
                        softEdgeWeightsWide (left, right, tapWeights + from, weight + from, to - from);
                    else
                    {
                        // left x (256 - w) + right x w, as one product per pixel over contiguous weights.
                        const int base = left * 256 + 0x8000, step = right - left;
                        for (int x = from; x < to; ++x)
                            weight[x] = (juce::uint8) ((base + step * tapWeights[x]) >> 16);
                    }
                }
                extend (cover, from);
            }
        }
        mixRun (run, runFrom, screenWidth, pixels);
    }
    if (streaming)
        _mm_sfence();
}
