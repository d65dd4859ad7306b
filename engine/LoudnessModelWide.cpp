// The loudness predictor's breakpoints in eight lanes; compiled with -mavx2 -mfma
// -ffp-contract=off (see CMakeLists.txt) and run only where wideLanes::available says so. Like
// KernelsWide.cpp it defines nothing inline that the rest of the program shares.

#include "engine/WideLanes.h"

#if CHARREL_HAS_WIDE_LANES && defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>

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

// One channel's eight weighting states in registers.
struct WeightingLanes
{
    __m256 shelfZ1, shelfZ2, highPassZ1, highPassZ2;

    explicit WeightingLanes (const wideLanes::PredictorStates& s) noexcept
        : shelfZ1 (_mm256_loadu_ps (s.shelfZ1)), shelfZ2 (_mm256_loadu_ps (s.shelfZ2)),
          highPassZ1 (_mm256_loadu_ps (s.highPassZ1)), highPassZ2 (_mm256_loadu_ps (s.highPassZ2))
    {
    }

    void storeTo (const wideLanes::PredictorStates& s) const noexcept
    {
        _mm256_storeu_ps (s.shelfZ1, shelfZ1);
        _mm256_storeu_ps (s.shelfZ2, shelfZ2);
        _mm256_storeu_ps (s.highPassZ1, highPassZ1);
        _mm256_storeu_ps (s.highPassZ2, highPassZ2);
    }
};

struct Weighting
{
    __m256 sb0, sb1, sb2, sa1, sa2, hb0, hb1, ha1, ha2;

    explicit Weighting (const wideLanes::PredictorCoefficients& k) noexcept
        : sb0 (_mm256_set1_ps (k.shelfB0)), sb1 (_mm256_set1_ps (k.shelfB1)), sb2 (_mm256_set1_ps (k.shelfB2)),
          sa1 (_mm256_set1_ps (k.shelfA1)), sa2 (_mm256_set1_ps (k.shelfA2)), hb0 (_mm256_set1_ps (k.highPassB0)),
          hb1 (_mm256_set1_ps (k.highPassB1)), ha1 (_mm256_set1_ps (k.highPassA1)), ha2 (_mm256_set1_ps (k.highPassA2))
    {
    }

    // The shelf, then the high-pass, on the eight predicted values; returns the squares.
    inline __m256 square (__m256 v, WeightingLanes& z) const noexcept
    {
        const __m256 s = _mm256_add_ps (_mm256_mul_ps (sb0, v), z.shelfZ1);
        z.shelfZ1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (sb1, v), _mm256_mul_ps (sa1, s)), z.shelfZ2);
        z.shelfZ2 = _mm256_sub_ps (_mm256_mul_ps (sb2, v), _mm256_mul_ps (sa2, s));

        const __m256 p = _mm256_add_ps (_mm256_mul_ps (hb0, s), z.highPassZ1);
        z.highPassZ1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (hb1, s), _mm256_mul_ps (ha1, p)), z.highPassZ2);
        z.highPassZ2 = _mm256_sub_ps (_mm256_mul_ps (hb0, s), _mm256_mul_ps (ha2, p));
        return _mm256_mul_ps (p, p);
    }
};

// The values go through the curves first, a group at a time: those steps are independent from
// value to value, so many run at once, while the filters that follow are one chain per channel.
constexpr int groupSize = 32; // even

// One value's squares: summed, and interpolated at the drive when atIndex >= 0.
struct Squares
{
    __m256 sum;
    int atIndex;
    float atFrac, atDrive;
    alignas (32) float lanes[8];

    inline void add (__m256 square) noexcept
    {
        sum = _mm256_add_ps (sum, square);

        if (atIndex >= 0)
        {
            _mm256_store_ps (lanes, square);
            atDrive += lanes[atIndex] + (lanes[atIndex + 1] - lanes[atIndex]) * atFrac;
        }
    }
};

template <typename Shape>
void predictWith (const float* xs, int count, bool alternate, int first, const wideLanes::PredictorCoefficients& k,
                  const wideLanes::PredictorStates (&states)[2], float* sums, int atIndex, float atFrac,
                  float& atDrive) noexcept
{
    const __m256 gains = _mm256_loadu_ps (k.breakpointGains);
    const __m256 stageGain = _mm256_set1_ps (k.interStageGain), scale = _mm256_set1_ps (k.outputScale);
    const Weighting weighting (k);

    // Even values go through the filters of `even`, odd ones through those of `odd` (the same
    // channel's when not alternating); the two chains are independent and run side by side.
    const auto& evenStates = states[alternate ? first : 0];
    const auto& oddStates = states[alternate ? 1 - first : 0];
    WeightingLanes even (evenStates), odd (oddStates);
    Squares squares{ _mm256_loadu_ps (sums), atIndex, atFrac, atDrive, {} };
    __m256 predicted[groupSize];

    for (int start = 0; start < count; start += groupSize)
    {
        const int n = std::min (groupSize, count - start);

        for (int j = 0; j < n; ++j)
            predicted[j] = _mm256_mul_ps (
                Shape::f (_mm256_mul_ps (stageGain, Shape::f (_mm256_mul_ps (_mm256_set1_ps (xs[start + j]), gains)))),
                scale);

        if (!alternate)
        {
            for (int j = 0; j < n; ++j)
                squares.add (weighting.square (predicted[j], even));

            continue;
        }

        // groupSize is even, so every group starts on an even value.
        int j = 0;

        for (; j + 1 < n; j += 2)
        {
            squares.add (weighting.square (predicted[j], even));
            squares.add (weighting.square (predicted[j + 1], odd));
        }

        if (j < n)
            squares.add (weighting.square (predicted[j], even));
    }

    _mm256_storeu_ps (sums, squares.sum);
    atDrive = squares.atDrive;
    even.storeTo (evenStates);

    if (alternate)
        odd.storeTo (oddStates);
}
} // namespace

void wideLanes::predictBreakpoints (int kind, const float* xs, int count, bool alternate, int first,
                                    const PredictorCoefficients& coefficients, const PredictorStates (&states)[2],
                                    float* sums, int atIndex, float atFrac, float& atDrive) noexcept
{
    if (kind == 0)
        predictWith<RareShape> (xs, count, alternate, first, coefficients, states, sums, atIndex, atFrac, atDrive);
    else if (kind == 1)
        predictWith<MediumShape> (xs, count, alternate, first, coefficients, states, sums, atIndex, atFrac, atDrive);
    else
        predictWith<WellShape> (xs, count, alternate, first, coefficients, states, sums, atIndex, atFrac, atDrive);
}
#endif
