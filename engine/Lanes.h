#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#include <sleef.h>
#define CHARREL_HAS_LANES 1
#else
#define CHARREL_HAS_LANES 0
#endif

/** Four float lanes and the handful of operations the kernels need, with scalar twins of the same
    names so that one template body serves a lane group and a single sample. Every lane operation
    is the same IEEE single-precision operation as its scalar twin, so both give identical bits.
*/
namespace lanes
{
inline float absolute (float x) noexcept { return std::abs (x); }
inline float squareRoot (float x) noexcept { return std::sqrt (x); }
inline float select (bool condition, float a, float b) noexcept { return condition ? a : b; }
inline void store (float* p, float x) noexcept { *p = x; }
inline float copySign (float magnitude, float sign) noexcept { return std::copysign (magnitude, sign); }
inline float minimum (float a, float b) noexcept { return a < b ? a : b; }
inline float maximum (float a, float b) noexcept { return a > b ? a : b; }
inline bool anyOf (bool condition) noexcept { return condition; }
inline bool allOf (bool condition) noexcept { return condition; }

#if CHARREL_HAS_LANES
struct Float4
{
    __m128 v;
};

struct Mask4
{
    __m128 v;
};

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
inline Mask4 operator<(Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline Mask4 operator<= (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline Mask4 operator== (Float4 a, Float4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }

inline Float4 splat4 (float x) noexcept { return { _mm_set1_ps (x) }; }
inline bool anyOf (Mask4 m) noexcept { return _mm_movemask_ps (m.v) != 0; }
inline bool allOf (Mask4 m) noexcept { return _mm_movemask_ps (m.v) == 0xf; }
inline Float4 absolute (Float4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
inline Float4 squareRoot (Float4 a) noexcept { return { _mm_sqrt_ps (a.v) }; }
/** The smaller and the larger of two, choosing exactly as the scalar twins do. */
inline Float4 minimum (Float4 a, Float4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
inline Float4 maximum (Float4 a, Float4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)) };
}
inline Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
inline void store (float* p, Float4 x) noexcept { _mm_storeu_ps (p, x.v); }
inline Mask4 operator&& (Mask4 a, Mask4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
inline Float4 copySign (Float4 magnitude, Float4 sign) noexcept
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    return { _mm_or_ps (_mm_andnot_ps (signBit, magnitude.v), _mm_and_ps (signBit, sign.v)) };
}

/** The lanes moved up by one or two places, zeros coming in at lane 0, and lane 3 in every lane:
    the steps of a scan along the lanes. */
inline Float4 shiftUpOne (Float4 a) noexcept
{
    return { _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (a.v), 4)) };
}
inline Float4 shiftUpTwo (Float4 a) noexcept
{
    return { _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (a.v), 8)) };
}
inline Float4 lastLane (Float4 a) noexcept { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (3, 3, 3, 3)) }; }
inline Float4 setLanes (float x0, float x1, float x2, float x3) noexcept { return { _mm_setr_ps (x0, x1, x2, x3) }; }

/** a with lane 0 taken from b's lane 0. */
inline Float4 withFirstLane (Float4 a, Float4 b) noexcept { return { _mm_move_ss (a.v, b.v) }; }

/** Lane 0 as a float. */
inline float firstLane (Float4 a) noexcept { return _mm_cvtss_f32 (a.v); }

/** How many lanes the mask holds. */
inline int count (Mask4 m) noexcept
{
    static constexpr signed char counts[16]{ 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4 };
    return counts[_mm_movemask_ps (m.v)];
}

/** log(1 + x) within 1 ulp, from SLEEF, which picks the widest instructions the processor has
    when the library loads. */
inline Float4 logOnePlus (Float4 x) noexcept { return { Sleef_log1pf4_u10 (x.v) }; }

/** The same function for one value, through lane 0, so that a single sample and a lane group
    give the same bits. */
inline float logOnePlus (float x) noexcept { return _mm_cvtss_f32 (Sleef_log1pf4_u10 (_mm_set1_ps (x))); }
#else
inline float logOnePlus (float x) noexcept { return std::log1p (x); }
#endif

/** Loads one float, or four lanes. */
template <typename T>
inline T loadAs (const float* p) noexcept;

template <>
inline float loadAs<float> (const float* p) noexcept
{
    return *p;
}

#if CHARREL_HAS_LANES
template <>
inline Float4 loadAs<Float4> (const float* p) noexcept
{
    return load (p);
}
#endif

/** Runs body (T{}, i) over [0, n): in lane groups of four where there are lanes, then one at a time. */
template <typename Body>
inline void forEachLane (int n, Body&& body) noexcept
{
    int i = 0;
#if CHARREL_HAS_LANES
    for (; i + 4 <= n; i += 4)
        body (Float4{}, i);
#endif
    for (; i < n; ++i)
        body (0.0f, i);
}

/** A constant in the type of T: a float, or four lanes of it. */
template <typename T>
inline T constant (float x) noexcept;

template <>
inline float constant<float> (float x) noexcept
{
    return x;
}

#if CHARREL_HAS_LANES
template <>
inline Float4 constant<Float4> (float x) noexcept
{
    return splat4 (x);
}
#endif
} // namespace lanes
