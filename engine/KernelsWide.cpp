// The eight-lane form of the anti-aliased stages; compiled with -mavx2 -mfma -ffp-contract=off
// (see CMakeLists.txt) and run only where wideLanes::available says so.
//
// Everything this file instantiates or defines inline takes Float8 or Mask8, which live in an
// unnamed namespace: so each such function is local to this file and the linker never picks an
// AVX2 copy of a function the rest of the program also uses. The curves' one-sample and four-lane
// forms are not used here.

#include "engine/WideLanes.h"

#if CHARREL_HAS_WIDE_LANES && defined(__AVX2__)
#include "engine/WideFloat8.h"

#include "engine/Kernels.h"

namespace
{
inline Float8 load8 (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
inline void store8 (float* p, Float8 x) noexcept { _mm256_storeu_ps (p, x.v); }

template <typename Curve>
int wideAuxiliaries (const float* inputs, float* auxiliaries, int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
        store8 (auxiliaries + i, Curve::auxiliary (load8 (inputs + i)));

    return i;
}

// The four-lane loop of antiAliasedBlock, eight lanes at a time.
template <typename Curve>
int wideOutputs (const float* inputs, const float* auxiliaries, float* outputs, int n) noexcept
{
    int i = n;

    for (; i - 8 >= 0; i -= 8)
    {
        const float* u = inputs + i - 8;
        const float* au = auxiliaries + i - 8;
        const Float8 current = load8 (u), previous = load8 (u - 1);
        const Mask8 near = lanes::absolute (current - previous) < lanes::constant<Float8> (antiAliasMinimumDelta);
        Float8 y;

        if (!lanes::anyOf (near))
            y = Curve::mean (current, previous, load8 (au), load8 (au - 1));
        else if (lanes::allOf (near))
            y = Curve::f ((current + previous) / lanes::constant<Float8> (2.0f));
        else
            y = antiAliasedFrom<Curve> (current, previous, load8 (au), load8 (au - 1));

        store8 (outputs + i - 8, y);
    }

    return i;
}
} // namespace

namespace wideLanes
{
int auxiliaries (const RareCurve&, const float* inputs, float* aux, int n) noexcept
{
    return wideAuxiliaries<RareCurve> (inputs, aux, n);
}

int auxiliaries (const MediumCurve&, const float* inputs, float* aux, int n) noexcept
{
    return wideAuxiliaries<MediumCurve> (inputs, aux, n);
}

int auxiliaries (const WellCurve&, const float* inputs, float* aux, int n) noexcept
{
    return wideAuxiliaries<WellCurve> (inputs, aux, n);
}

int outputs (const RareCurve&, const float* inputs, const float* aux, float* out, int n) noexcept
{
    return wideOutputs<RareCurve> (inputs, aux, out, n);
}

int outputs (const MediumCurve&, const float* inputs, const float* aux, float* out, int n) noexcept
{
    return wideOutputs<MediumCurve> (inputs, aux, out, n);
}

int outputs (const WellCurve&, const float* inputs, const float* aux, float* out, int n) noexcept
{
    return wideOutputs<WellCurve> (inputs, aux, out, n);
}
} // namespace wideLanes
#endif
