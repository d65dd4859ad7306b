#include "rk/PremultipliedBlend.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define RK_BLEND_SSE2 1
#endif

namespace rk
{
namespace
{
inline juce::uint32 blendPixel (juce::uint32 dest, juce::uint32 source, juce::uint32 keptMask) noexcept
{
    // Two channels a word, as juce::PixelARGB::blend works them: each product stays within its
    // 16 bits, and a sum that carried into the ninth bit is clamped to 255.
    const juce::uint32 inverse = 0x100u - (source >> 24);
    const auto clamp = [] (juce::uint32 x) { return (x | (0x01000100u - ((x >> 8) & 0x00ff00ffu))) & 0x00ff00ffu; };
    const auto redBlue = clamp ((source & 0x00ff00ffu) + ((((dest & 0x00ff00ffu) * inverse) >> 8) & 0x00ff00ffu));
    const auto alphaGreen =
        clamp (((source >> 8) & 0x00ff00ffu) + (((((dest >> 8) & 0x00ff00ffu) * inverse) >> 8) & 0x00ff00ffu));
    const auto blended = redBlue | (alphaGreen << 8);
    return (blended & ~keptMask) | (dest & keptMask);
}
} // namespace

void blendPremultipliedRow (juce::uint32* dest, const juce::uint32* source, int count, bool keepDestTopByte) noexcept
{
    const juce::uint32 keptMask = keepDestTopByte ? 0xff000000u : 0u;
    int i = 0;
#if RK_BLEND_SSE2
    const auto zero = _mm_setzero_si128();
    const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
    const auto full = _mm_set1_epi16 (0x100);
    const auto kept = _mm_set1_epi32 ((int) keptMask);

    for (; i + 4 <= count; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;

        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + i));
        auto out = s;
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (s, opaque), opaque)) != 0xffff)
        {
            // Two pixels a register, a channel a 16-bit lane: d x (256 - a) stays below 65536,
            // and the pack saturates the sum at 255 as the renderer clamps it.
            const auto sLow = _mm_unpacklo_epi8 (s, zero), sHigh = _mm_unpackhi_epi8 (s, zero);
            const auto dLow = _mm_unpacklo_epi8 (d, zero), dHigh = _mm_unpackhi_epi8 (d, zero);
            const auto aLow = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sLow, 0xff), 0xff);
            const auto aHigh = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sHigh, 0xff), 0xff);
            const auto low =
                _mm_add_epi16 (sLow, _mm_srli_epi16 (_mm_mullo_epi16 (dLow, _mm_sub_epi16 (full, aLow)), 8));
            const auto high =
                _mm_add_epi16 (sHigh, _mm_srli_epi16 (_mm_mullo_epi16 (dHigh, _mm_sub_epi16 (full, aHigh)), 8));
            out = _mm_packus_epi16 (low, high);
        }
        out = _mm_or_si128 (_mm_andnot_si128 (kept, out), _mm_and_si128 (kept, d));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), out);
    }
#endif
    for (; i < count; ++i)
        if (source[i] != 0)
            dest[i] = blendPixel (dest[i], source[i], keptMask);
}
} // namespace rk
