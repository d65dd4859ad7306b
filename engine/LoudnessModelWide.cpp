// The loudness predictor's breakpoints in eight lanes; compiled with -mavx2 -mfma
// -ffp-contract=off (see CMakeLists.txt) and run only where wideLanes::available says so. Like
// KernelsWide.cpp it defines nothing inline that the rest of the program shares.

#include "engine/WideLanes.h"

#if CHARREL_HAS_WIDE_LANES && defined(__AVX2__)
#include <immintrin.h>

namespace
{
// The predictors' curves, operation for operation as LoudnessModel.cpp writes them.
struct RareShape
{
    static inline __m256 f (__m256 u) noexcept
    {
        // Clears the sign bit of each lane to get the absolute value.
        const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), u);
        return _mm256_div_ps (u, _mm256_add_ps (_mm256_set1_ps (1.0f), magnitude));
    }
};

struct MediumShape
{
    static inline __m256 f (__m256 u) noexcept
    {
        return _mm256_div_ps (u, _mm256_sqrt_ps (_mm256_add_ps (_mm256_set1_ps (1.0f), _mm256_mul_ps (u, u))));
    }
};

struct WellShape
{
    static inline __m256 f (__m256 u) noexcept
    {
        // Limits to [-1, 1] before the cubic, so a lane at 3 gives the same 0.667 as a lane at 1.
        const __m256 c = _mm256_min_ps (_mm256_set1_ps (1.0f), _mm256_max_ps (_mm256_set1_ps (-1.0f), u));
        return _mm256_sub_ps (c, _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (c, c), c), _mm256_set1_ps (3.0f)));
    }
};

// Advances all eight breakpoints by one sample. Each pointer must address eight floats; the
// model's arrays promise only 16-byte alignment, hence the unaligned loads and stores. Multiplies
// and adds stay separate because a fused operation rounds once instead of twice and would drift
// from the four-lane results.
template <typename Shape>
inline void predictWith (float x, const wideLanes::PredictorCoefficients& k, float* shelfZ1, float* shelfZ2,
                         float* highPassZ1, float* highPassZ2, float* squares, float* sums) noexcept
{
    const __m256 v = _mm256_mul_ps (
        Shape::f (_mm256_mul_ps (_mm256_set1_ps (k.interStageGain),
                                 Shape::f (_mm256_mul_ps (_mm256_set1_ps (x), _mm256_loadu_ps (k.breakpointGains))))),
        _mm256_set1_ps (k.outputScale));

    __m256 z1 = _mm256_loadu_ps (shelfZ1), z2 = _mm256_loadu_ps (shelfZ2);
    const __m256 s = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (k.shelfB0), v), z1);
    // Needs the old z2, so it comes before z2 is replaced.
    z1 = _mm256_add_ps (
        _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (k.shelfB1), v), _mm256_mul_ps (_mm256_set1_ps (k.shelfA1), s)),
        z2);
    z2 = _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (k.shelfB2), v), _mm256_mul_ps (_mm256_set1_ps (k.shelfA2), s));
    _mm256_storeu_ps (shelfZ1, z1);
    _mm256_storeu_ps (shelfZ2, z2);

    const __m256 hb0 = _mm256_set1_ps (k.highPassB0);
    __m256 h1 = _mm256_loadu_ps (highPassZ1), h2 = _mm256_loadu_ps (highPassZ2);
    const __m256 p = _mm256_add_ps (_mm256_mul_ps (hb0, s), h1);
    h1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (k.highPassB1), s),
                                       _mm256_mul_ps (_mm256_set1_ps (k.highPassA1), p)),
                        h2);
    // hb0 is used again here because the high-pass has equal outer coefficients.
    h2 = _mm256_sub_ps (_mm256_mul_ps (hb0, s), _mm256_mul_ps (_mm256_set1_ps (k.highPassA2), p));
    _mm256_storeu_ps (highPassZ1, h1);
    _mm256_storeu_ps (highPassZ2, h2);

    const __m256 square = _mm256_mul_ps (p, p);
    // squares is overwritten for each sample, for the caller's interpolation at the drive, while
    // sums accumulates over the chunk and has to be cleared by the caller beforehand.
    _mm256_storeu_ps (squares, square);
    _mm256_storeu_ps (sums, _mm256_add_ps (_mm256_loadu_ps (sums), square));
}
} // namespace

void wideLanes::predictBreakpoints (int kind, float x, const PredictorCoefficients& coefficients, float* shelfZ1,
                                    float* shelfZ2, float* highPassZ1, float* highPassZ2, float* squares,
                                    float* sums) noexcept
{
    // The numbering must match the dispatch in LoudnessModel::analyse, where any kind other than 0
    // or 1 also takes the third curve; otherwise the curve would depend on the processor.
    if (kind == 0)
        predictWith<RareShape> (x, coefficients, shelfZ1, shelfZ2, highPassZ1, highPassZ2, squares, sums);
    else if (kind == 1)
        predictWith<MediumShape> (x, coefficients, shelfZ1, shelfZ2, highPassZ1, highPassZ2, squares, sums);
    else
        predictWith<WellShape> (x, coefficients, shelfZ1, shelfZ2, highPassZ1, highPassZ2, squares, sums);
}
#endif
