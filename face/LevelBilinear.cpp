#include "face/LevelBilinear.h"

#include "face/ProcessorFeatures.h"
#include "face/ReserveAtLeast.h"
#include "face/VectorIntrinsics.h"

#include <cstring>

namespace
{
/** pixman's bilinear weights: 7 bits, 128 the whole. */
constexpr int weightBits = 7;
constexpr int weightWhole = 1 << weightBits;
constexpr pixman_fixed_t fixedHalf = pixman_fixed_1 / 2;

/** Two picture rows mixed by their weights, four 16-bit channels a pixel (each below 2^15, so that
    the column pass may take them as signed); `alpha` is or'ed into each pixel first. */
void mixRowsNarrow (const juce::uint32* top, const juce::uint32* bottom, int count, int upper, int lower,
                    juce::uint32 alpha, juce::uint16* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i up = _mm_set1_epi16 ((short) upper), down = _mm_set1_epi16 ((short) lower);
    const __m128i forced = _mm_set1_epi32 ((int) alpha);
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const __m128i t = _mm_or_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (top + x)), forced);
        const __m128i b = _mm_or_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (bottom + x)), forced);
        const __m128i low = _mm_add_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (t, zero), up),
                                           _mm_mullo_epi16 (_mm_unpacklo_epi8 (b, zero), down));
        const __m128i high = _mm_add_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (t, zero), up),
                                            _mm_mullo_epi16 (_mm_unpackhi_epi8 (b, zero), down));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 4 * x), low);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 4 * x + 8), high);
    }
    for (; x < count; ++x)
    {
        const juce::uint32 t = top[x] | alpha, b = bottom[x] | alpha;
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = (juce::uint16) (((t >> (8 * c)) & 0xffu) * (juce::uint32) upper
                                             + ((b >> (8 * c)) & 0xffu) * (juce::uint32) lower);
    }
}

/** One pixel from its pair of mixed columns at `at` and its weights, its four channels as 32-bit
    lanes. */
inline __m128i sampleOne (const juce::uint16* at, __m128i w)
{
    const __m128i pair = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (at));
    const __m128i channels = _mm_unpacklo_epi16 (pair, _mm_srli_si128 (pair, 8));
    return _mm_srli_epi32 (_mm_madd_epi16 (channels, w), 2 * weightBits);
}

/** The frame row's pixels from the mixed row through the column taps. */
void sampleColumnsNarrow (const juce::uint16* mixed, const int* taps, const juce::uint32* weights, int count,
                          juce::uint32* out)
{
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        const __m128i w = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + x));
        const __m128i p0 = sampleOne (mixed + taps[x], _mm_shuffle_epi32 (w, _MM_SHUFFLE (0, 0, 0, 0)));
        const __m128i p1 = sampleOne (mixed + taps[x + 1], _mm_shuffle_epi32 (w, _MM_SHUFFLE (1, 1, 1, 1)));
        const __m128i p2 = sampleOne (mixed + taps[x + 2], _mm_shuffle_epi32 (w, _MM_SHUFFLE (2, 2, 2, 2)));
        const __m128i p3 = sampleOne (mixed + taps[x + 3], _mm_shuffle_epi32 (w, _MM_SHUFFLE (3, 3, 3, 3)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x),
                          _mm_packus_epi16 (_mm_packs_epi32 (p0, p1), _mm_packs_epi32 (p2, p3)));
    }
    for (; x < count; ++x)
    {
        const __m128i p = sampleOne (mixed + taps[x], _mm_set1_epi32 ((int) weights[x]));
        const __m128i packed = _mm_packs_epi32 (p, p);
        out[x] = (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (packed, packed));
    }
}

/** Four pixels of mixRowsNarrow's, from `x` on. */
__attribute__ ((target ("avx2"))) inline void mixFour (const juce::uint32* top, const juce::uint32* bottom, int x,
                                                       __m256i up, __m256i down, __m128i alpha, juce::uint16* out)
{
    const __m128i t = _mm_or_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (top + x)), alpha);
    const __m128i b = _mm_or_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (bottom + x)), alpha);
    const __m256i sum = _mm256_add_epi16 (_mm256_mullo_epi16 (_mm256_cvtepu8_epi16 (t), up),
                                          _mm256_mullo_epi16 (_mm256_cvtepu8_epi16 (b), down));
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + 4 * x), sum);
}

/** mixRowsNarrow eight pixels at a time, for processors with AVX2; what is left over goes to it. */
__attribute__ ((target ("avx2"))) void mixRowsWide (const juce::uint32* top, const juce::uint32* bottom, int count,
                                                    int upper, int lower, juce::uint32 alpha, juce::uint16* out)
{
    const __m256i up = _mm256_set1_epi16 ((short) upper), down = _mm256_set1_epi16 ((short) lower);
    const __m128i forced = _mm_set1_epi32 ((int) alpha);
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        mixFour (top, bottom, x, up, down, forced, out);
        mixFour (top, bottom, x + 4, up, down, forced, out);
    }
    _mm256_zeroupper();
    if (x < count)
        mixRowsNarrow (top + x, bottom + x, count - x, upper, lower, alpha, out + 4 * x);
}

/** Pixels k and k + 4 of a run of eight from their mixed pairs, in the low and high halves. */
__attribute__ ((target ("avx2"))) inline __m256i sampleTwo (const juce::uint16* mixed, const int* taps, __m256i w,
                                                            int k)
{
    const __m256i pair = _mm256_inserti128_si256 (
        _mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (mixed + taps[k]))),
        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (mixed + taps[k + 4])), 1);
    const __m256i channels = _mm256_unpacklo_epi16 (pair, _mm256_srli_si256 (pair, 8));
    return _mm256_srli_epi32 (_mm256_madd_epi16 (channels, w), 2 * weightBits);
}

/** sampleColumnsNarrow eight pixels at a time, for processors with AVX2; what is left over goes to
    it. */
__attribute__ ((target ("avx2"))) void sampleColumnsWide (const juce::uint16* mixed, const int* taps,
                                                          const juce::uint32* weights, int count, juce::uint32* out)
{
    int x = 0;
    for (; x + 8 <= count; x += 8)
    {
        // Pixels 0-3 in the low half and 4-7 in the high one, each pixel's weights in all four lanes.
        const __m256i w = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (weights + x));
        const int* at = taps + x;
        const __m256i p0 = sampleTwo (mixed, at, _mm256_shuffle_epi32 (w, _MM_SHUFFLE (0, 0, 0, 0)), 0);
        const __m256i p1 = sampleTwo (mixed, at, _mm256_shuffle_epi32 (w, _MM_SHUFFLE (1, 1, 1, 1)), 1);
        const __m256i p2 = sampleTwo (mixed, at, _mm256_shuffle_epi32 (w, _MM_SHUFFLE (2, 2, 2, 2)), 2);
        const __m256i p3 = sampleTwo (mixed, at, _mm256_shuffle_epi32 (w, _MM_SHUFFLE (3, 3, 3, 3)), 3);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x),
                             _mm256_packus_epi16 (_mm256_packs_epi32 (p0, p1), _mm256_packs_epi32 (p2, p3)));
    }
    _mm256_zeroupper();
    if (x < count)
        sampleColumnsNarrow (mixed, taps + x, weights + x, count - x, out + x);
}

/** Three-byte pixels widened four at a time while a 16-byte load stays within the `bytes` that may
    be read; returns how many were. */
__attribute__ ((target ("avx2"))) int widenThreeByteRun (const juce::uint8* from, int count, int bytes,
                                                         juce::uint32* to)
{
    const __m128i spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32 ((int) 0xff000000u);
    int x = 0;
    for (; x + 4 <= count && x * 3 + 16 <= bytes; x += 4)
    {
        const __m128i packed = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + x * 3));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + x), _mm_or_si128 (_mm_shuffle_epi8 (packed, spread), alpha));
    }
    return x;
}

bool wideLoops = processorHasAvx2();
} // namespace

bool LevelBilinear::allowWideRegisters (bool allowed)
{
    wideLoops = allowed && processorHasAvx2();
    return wideLoops;
}

bool LevelBilinear::handles (const pixman_transform_t& fromFrame, int width)
{
    const auto& m = fromFrame.matrix;
    return width >= 2 && m[0][1] == 0 && m[1][0] == 0 && m[2][0] == 0 && m[2][1] == 0 && m[2][2] == pixman_fixed_1
           && m[0][0] > 0 && m[1][1] > 0;
}

void LevelBilinear::widenRow (const juce::uint8* from, int stride, int count, bool readPast, juce::uint32* to)
{
    int x = 0;
    if (stride == 4)
    {
        for (; x < count; ++x)
        {
            juce::uint32 word;
            std::memcpy (&word, from + x * 4, sizeof (word));
            to[x] = word | 0xff000000u;
        }
        return;
    }
    // Three bytes of blue, green and red read as the low bytes of a 32-bit word (the fourth, the
    // next pixel's blue, is replaced by the alpha), all but a row's last pixel unless told it may.
#if JUCE_LITTLE_ENDIAN
    if (stride == 3 && wideLoops)
        x = widenThreeByteRun (from, count, count * 3 + (readPast ? 1 : 0), to);
    if (stride == 3)
        for (const int words = readPast ? count : count - 1; x < words; ++x)
        {
            juce::uint32 word;
            std::memcpy (&word, from + x * 3, sizeof (word));
            to[x] = word | 0xff000000u;
        }
#endif
    for (; x < count; ++x)
    {
        const auto* p = from + x * stride;
        to[x] = 0xff000000u | (juce::uint32) p[2] << 16 | (juce::uint32) p[1] << 8 | p[0];
    }
}

void LevelBilinear::start (const juce::uint8* pixelsToUse, int rowStride, int bytesPerPixel, int width, int height,
                           bool opaquePicture, const pixman_transform_t& fromFrame)
{
    pixels = pixelsToUse;
    lineStride = rowStride;
    pixelStride = bytesPerPixel;
    sourceWidth = width;
    sourceHeight = height;
    opaque = opaquePicture;
    transform = fromFrame;
    placedColumns = -1;
    widenedRow[0] = widenedRow[1] = -1;
}

void LevelBilinear::placeColumns (int startX, int columns)
{
    if (startX == placedLeft && columns == placedColumns)
        return;
    placedLeft = startX;
    placedColumns = columns;
    if ((size_t) columns > columnCapacity)
    {
        taps.allocate ((size_t) columns, false);
        weights.allocate ((size_t) columns, false);
        columnCapacity = (size_t) columns;
    }
    // pixman's own column arithmetic: the position of each pixel's middle steps by the scale, the
    // left pixel is its whole part and the right one's weight its fraction's top bits. A pair that
    // reaches past an edge takes the edge pixel alone, as the repeated edge gives.
    const juce::int64 unit = transform.matrix[0][0];
    juce::int64 at = startX;
    for (int i = 0; i < columns; ++i, at += unit)
    {
        const auto pixel = (int) (at >> 16);
        int tap = pixel, right = (int) (at >> (16 - weightBits)) & (weightWhole - 1);
        if (pixel < 0)
            tap = 0, right = 0;
        else if (pixel >= sourceWidth - 1)
            tap = sourceWidth - 2, right = weightWhole;
        taps[i] = tap;
        weights[i] = (juce::uint32) (weightWhole - right) | (juce::uint32) right << 16;
    }
    firstColumn = columns > 0 ? taps[0] : 0;
    spanColumns = columns > 0 ? taps[columns - 1] + 2 - firstColumn : 0;
    for (int i = 0; i < columns; ++i)
        taps[i] = 4 * (taps[i] - firstColumn);
}

const juce::uint32* LevelBilinear::sourceRow (int y, int keep)
{
    const auto* line = pixels + (size_t) y * (size_t) lineStride;
    if (pixelStride == 4)
        return reinterpret_cast<const juce::uint32*> (line) + firstColumn;
    for (int slot = 0; slot < 2; ++slot)
        if (widenedRow[slot] == y)
            return widened.get() + (size_t) slot * (size_t) spanColumns;
    // The slot the other row of the pair is not in; of two free to take, the one further up, as
    // the rows are asked for going down.
    int slot = widenedRow[0] == keep ? 1 : widenedRow[1] == keep ? 0 : (widenedRow[0] <= widenedRow[1] ? 0 : 1);
    widenedRow[slot] = y;
    auto* to = widened.get() + (size_t) slot * (size_t) spanColumns;
    widenRow (line + (size_t) firstColumn * (size_t) pixelStride, pixelStride, spanColumns,
              firstColumn + spanColumns < sourceWidth, to);
    return to;
}

void LevelBilinear::resample (int left, int top, int columns, int rows, juce::uint32* out, int outStride)
{
    if (columns <= 0 || rows <= 0)
        return;
    // The first pixel's middle in the picture, as pixman finds it.
    pixman_vector_t v{ { pixman_int_to_fixed (left) + fixedHalf, pixman_int_to_fixed (top) + fixedHalf,
                         pixman_fixed_1 } };
    if (!pixman_transform_point_3d (&transform, &v))
        return;
    const int oldFirst = firstColumn, oldSpan = spanColumns;
    placeColumns (v.vector[0] - fixedHalf, columns);
    if (firstColumn != oldFirst || spanColumns != oldSpan)
        widenedRow[0] = widenedRow[1] = -1;
    reserveAtLeast (mixed, mixedCapacity, (size_t) spanColumns * 4);
    if (pixelStride != 4)
        reserveAtLeast (widened, widenedCapacity, (size_t) spanColumns * 2);

    const juce::uint32 alpha = opaque ? 0xff000000u : 0u;
    const pixman_fixed_t unitY = transform.matrix[1][1];
    int prefetched = -1;
    pixman_fixed_t y = v.vector[1] - fixedHalf;
    for (int r = 0; r < rows; ++r, y += unitY)
    {
        // pixman takes a row that lies on a picture row as that row twice, at half weight each.
        int upper = pixman_fixed_to_int (y), lower = upper + 1;
        int lowerWeight = (y >> (16 - weightBits)) & (weightWhole - 1), upperWeight = weightWhole - lowerWeight;
        if (lowerWeight == 0)
        {
            lower = upper;
            upperWeight = lowerWeight = weightWhole / 2;
        }
        upper = juce::jlimit (0, sourceHeight - 1, upper);
        lower = juce::jlimit (0, sourceHeight - 1, lower);
        const auto* upperRow = sourceRow (upper, lower);
        const auto* lowerRow = lower == upper ? upperRow : sourceRow (lower, upper);
        // The picture row the next frame rows go on to is asked for from memory while these are
        // mixed: the processor does not see a run of rows coming on its own, and a large picture
        // is read from memory, not the caches.
        if (lower + 1 < sourceHeight && lower + 1 > prefetched)
        {
            prefetched = lower + 1;
            const auto* next =
                pixels + (size_t) prefetched * (size_t) lineStride + (size_t) firstColumn * (size_t) pixelStride;
            const int bytes = spanColumns * pixelStride;
            for (int b = 0; b < bytes; b += 64)
                _mm_prefetch (reinterpret_cast<const char*> (next + b), _MM_HINT_T0);
        }
        auto* line = out + (size_t) r * (size_t) outStride;
        if (wideLoops)
        {
            mixRowsWide (upperRow, lowerRow, spanColumns, upperWeight, lowerWeight, alpha, mixed.get());
            sampleColumnsWide (mixed.get(), taps.get(), weights.get(), columns, line);
        }
        else
        {
            mixRowsNarrow (upperRow, lowerRow, spanColumns, upperWeight, lowerWeight, alpha, mixed.get());
            sampleColumnsNarrow (mixed.get(), taps.get(), weights.get(), columns, line);
        }
    }
}

void LevelBilinear::release()
{
    taps.free();
    weights.free();
    mixed.free();
    widened.free();
    columnCapacity = mixedCapacity = widenedCapacity = 0;
    placedColumns = -1;
    widenedRow[0] = widenedRow[1] = -1;
}
