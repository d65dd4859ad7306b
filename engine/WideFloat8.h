#pragma once

// Eight float lanes (AVX2) and the lane operations Kernels.h calls on them, for the files compiled
// with -mavx2 -mfma -ffp-contract=off (see CMakeLists.txt) only: include it before Kernels.h.
// The types live in an unnamed namespace, so each such file's instantiations on them are its own
// and the linker never picks an AVX2 copy of a function the rest of the program also uses.

#if !defined(__AVX2__)
#error "WideFloat8.h is for the AVX2 files only"
#endif

#include "engine/Lanes.h"

#include <immintrin.h>
#include <sleef.h>

namespace
{
struct Float8
{
    __m256 v;
};

struct Mask8
{
    __m256 v;
};

// Found by argument-dependent lookup, beside the types.
inline Float8 operator+ (Float8 a, Float8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
inline Float8 operator- (Float8 a, Float8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
inline Float8 operator* (Float8 a, Float8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
inline Float8 operator/ (Float8 a, Float8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
inline Mask8 operator<(Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OS) }; }
inline Mask8 operator<= (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OS) }; }
inline Mask8 operator== (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }
inline Mask8 operator&& (Mask8 a, Mask8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
} // namespace

// The lane operations Kernels.h calls, for eight lanes; declared before it so that its templates
// find them.
namespace lanes
{
inline bool anyOf (Mask8 m) noexcept { return _mm256_movemask_ps (m.v) != 0; }
inline bool allOf (Mask8 m) noexcept { return _mm256_movemask_ps (m.v) == 0xff; }
inline Float8 absolute (Float8 a) noexcept { return { _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v) }; }
inline Float8 squareRoot (Float8 a) noexcept { return { _mm256_sqrt_ps (a.v) }; }
inline Float8 minimum (Float8 a, Float8 b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }
inline Float8 maximum (Float8 a, Float8 b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }
inline Float8 select (Mask8 m, Float8 a, Float8 b) noexcept { return { _mm256_blendv_ps (b.v, a.v, m.v) }; }
inline Float8 copySign (Float8 magnitude, Float8 sign) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    return { _mm256_or_ps (_mm256_andnot_ps (signBit, magnitude.v), _mm256_and_ps (signBit, sign.v)) };
}

/** The AVX2 build of the log1p the four-lane form calls through SLEEF's dispatcher, which picks
    the same AVX2 build on these processors. */
inline Float8 logOnePlus (Float8 x) noexcept { return { Sleef_log1pf8_u10avx2 (x.v) }; }

template <>
inline Float8 constant<Float8> (float x) noexcept
{
    return { _mm256_set1_ps (x) };
}
} // namespace lanes
