// The make-up calibration's renders in eight lanes; compiled with -mavx2 -mfma -ffp-contract=off
// (see CMakeLists.txt) and run only where wideLanes::available says so. Like KernelsWide.cpp, it
// instantiates its templates on types of its own only.

#include "engine/WideLanes.h"

#if CHARREL_HAS_WIDE_LANES && defined(__AVX2__)
#include "engine/WideFloat8.h"

#include "engine/CalibrationLaneRender.h"

#include <type_traits>

namespace
{
// Lives in an unnamed namespace, so GroupRender's instantiation on it belongs to this file alone
// and the linker can't merge its AVX2 code into callers built for lesser processors.
struct EightLanes
{
    using Vector = Float8;

    static inline Vector load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }

    struct Sums
    {
        // Lanes 0 to 3 add up in low, 4 to 7 in high; store writes them back in that order.
        __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();

        inline void add (Vector y) noexcept
        {
            const __m256d a = _mm256_cvtps_pd (_mm256_castps256_ps128 (y.v));
            const __m256d b = _mm256_cvtps_pd (_mm256_extractf128_ps (y.v, 1));
            low = _mm256_add_pd (low, _mm256_mul_pd (a, a));
            high = _mm256_add_pd (high, _mm256_mul_pd (b, b));
        }

        void store (double* sums) const noexcept
        {
            _mm256_storeu_pd (sums, low);
            _mm256_storeu_pd (sums + 4, high);
        }
    };

    // Rare's head leaves the registers for rareFourLaneOutputs, which computes the eight lanes as
    // two groups of four. The other curves keep the eight-lane form.
    template <typename Curve>
    static inline Vector headAntiAliased (Vector u, Vector p, Vector au, Vector ap) noexcept
    {
        if constexpr (std::is_same_v<Curve, RareCurve>)
        {
            // Rows 0 to 3 carry the inputs, row 4 the result. _mm256_store_ps needs 32-byte
            // alignment, which each row has because eight floats fill exactly 32 bytes.
            alignas (32) float values[5][calibrationLanes::maximumLanes];
            _mm256_store_ps (values[0], u.v);
            _mm256_store_ps (values[1], p.v);
            _mm256_store_ps (values[2], au.v);
            _mm256_store_ps (values[3], ap.v);
            calibrationLanes::rareFourLaneOutputs (values[0], values[1], values[2], values[3], values[4]);
            return load (values[4]);
        }
        else
        {
            return calibrationLanes::antiAliasedLanes<Vector, Curve> (u, p, au, ap);
        }
    }
};

template <typename Curve>
void render (const calibrationLanes::Setup& setup, const float* signal, calibrationLanes::ChunkSource& source,
             double* sums) noexcept
{
    calibrationLanes::GroupRender<EightLanes, Curve>::run (setup, signal, source, sums);
}
} // namespace

// Picks the curve once per render, so it is a compile-time type inside the sample loops. A kind
// other than 0 or 1 renders as Well.
void calibrationLanes::renderEightLanes (const Setup& setup, const float* signal, ChunkSource& source,
                                         double* sums) noexcept
{
    if (setup.kind == 0)
        render<RareCurve> (setup, signal, source, sums);
    else if (setup.kind == 1)
        render<MediumCurve> (setup, signal, source, sums);
    else
        render<WellCurve> (setup, signal, source, sums);
}
#endif
