/*
 * Feeds random rows to rk::blendPremultipliedRow and checks each result against a blend of the
 * same pixel done singly by JUCE. Every row is blended twice from the same starting destination,
 * once as ARGB and once as RGB, and the match must be exact.
 */
#include "rk/PremultipliedBlend.h"

#include <gtest/gtest.h>

#include <vector>

// The row blend against the renderer's own pixel blends, juce::PixelARGB::blend for an ARGB
// destination and juce::PixelRGB::blend for an RGB one kept 4 bytes a pixel, on pixels of every
// kind: clear, opaque, translucent, and colours above their alpha (which the renderer clamps).
namespace
{
// Kind 0 is clear, 1 is opaque, and 2 and 3 have a random alpha with channels no higher than it,
// as premultiplied colour requires. Kind 4 ignores that limit, so alpha 10 with red 200 can occur.
std::vector<juce::uint32> sourcePixels (juce::Random& random, int count)
{
    std::vector<juce::uint32> pixels ((size_t) count);
    for (auto& p : pixels)
    {
        const int kind = random.nextInt (5);
        const auto alpha = (juce::uint32) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
        const auto channel = [&]
        {
            return kind == 4    ? (juce::uint32) random.nextInt (256)
                   : alpha == 0 ? 0u
                                : (juce::uint32) random.nextInt ((int) alpha + 1);
        };
        p = (alpha << 24) | (channel() << 16) | (channel() << 8) | channel();
    }
    return pixels;
}
} // namespace

TEST (PremultipliedBlend, GivesThePixelsOfTheRenderersBlendsOnEveryDestination)
{
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    juce::Random random (7);
    // Row lengths run from 0 to 39, so the empty row is covered too.
    for (int count = 0; count < 40; ++count)
        for (int round = 0; round < 20; ++round)
        {
            const auto source = sourcePixels (random, count);
            std::vector<juce::uint32> dest ((size_t) count);
            for (auto& d : dest)
                d = (juce::uint32) random.nextInt();

            for (const bool rgb : { false, true })
            {
                auto blended = dest;
                rk::blendPremultipliedRow (blended.data(), source.data(), count, rgb);
                for (size_t i = 0; i < (size_t) count; ++i)
                {
                    juce::PixelARGB s;
                    s.setARGB ((juce::uint8) (source[i] >> 24), (juce::uint8) (source[i] >> 16),
                               (juce::uint8) (source[i] >> 8), (juce::uint8) source[i]);
                    juce::uint32 expected = dest[i];
                    if (rgb)
                    {
                        juce::PixelRGB d;
                        d.setARGB (0xff, (juce::uint8) (expected >> 16), (juce::uint8) (expected >> 8),
                                   (juce::uint8) expected);
                        d.blend (s);
                        // An RGB destination has no alpha, so its top byte must come through
                        // unchanged: 0x12345678 keeps 0x12 whatever the source is.
                        expected = (expected & 0xff000000u) | (d.getInARGBMaskOrder() & 0x00ffffffu);
                    }
                    else
                    {
                        juce::PixelARGB d;
                        d.setARGB ((juce::uint8) (expected >> 24), (juce::uint8) (expected >> 16),
                                   (juce::uint8) (expected >> 8), (juce::uint8) expected);
                        d.blend (s);
                        expected = d.getInARGBMaskOrder();
                    }
                    // ASSERT ends the test at the first wrong pixel, which keeps one fault from
                    // printing thousands of messages.
                    ASSERT_EQ (blended[i], expected) << (rgb ? "RGB" : "ARGB") << ", pixel " << i << " of " << count
                                                     << ", source " << juce::String::toHexString ((int) source[i])
                                                     << ", destination " << juce::String::toHexString ((int) dest[i]);
                }
            }
        }
}
