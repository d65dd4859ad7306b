/*
 * Detects AVX2 and FMA during static initialisation, so the CPU data is initialised explicitly
 * first.
 */
#include "engine/WideLanes.h"

#if CHARREL_HAS_WIDE_LANES
namespace
{
bool detectWideLanes() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
} // namespace

const bool wideLanes::available = detectWideLanes();
#endif
