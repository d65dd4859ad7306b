/*
 * Builds the noise picture by summing three ever finer random lattices into a float buffer, then
 * stretching the sums over the whole byte range.
 */
#include "face/DissolveNoise.h"

#include <algorithm>
#include <vector>

void buildDissolveNoise (juce::Image& noise, juce::Random& random)
{
    if (!noise.isValid())
        return;

    const int width = noise.getWidth();
    const int height = noise.getHeight();
    std::vector<float> sum ((size_t) (width * height), 0.0f);

    float weight = 1.0f;
    for (const int cells : { 7, 14, 28 })
    {
        const int side = cells + 1;
        // The lattice is drawn before any pixel is visited, so the count of random numbers taken
        // does not depend on the image's size.
        std::vector<float> lattice ((size_t) (side * side));
        for (auto& value : lattice)
            value = random.nextFloat();

        const auto at = [&] (int row, int column) { return lattice[(size_t) (row * side + column)]; };
        const auto smooth = [] (float t) { return t * t * (3.0f - 2.0f * t); };

        for (int y = 0; y < height; ++y)
        {
            // y / height stays below 1, so iy + 1 is at most `cells`, the lattice's last row. With
            // 256 rows and 7 cells, y = 255 gives 6.97 and reads rows 6 and 7 of 8.
            const float fy = (float) y / (float) height * (float) cells;
            const int iy = (int) fy;
            const float wy = smooth (fy - (float) iy);

            for (int x = 0; x < width; ++x)
            {
                const float fx = (float) x / (float) width * (float) cells;
                const int ix = (int) fx;
                const float wx = smooth (fx - (float) ix);

                const float a = at (iy, ix) + (at (iy, ix + 1) - at (iy, ix)) * wx;
                const float b = at (iy + 1, ix) + (at (iy + 1, ix + 1) - at (iy + 1, ix)) * wx;
                sum[(size_t) (y * width + x)] += (a + (b - a) * wy) * weight;
            }
        }
        weight *= 0.5f;
    }

    const auto [lowest, highest] = std::minmax_element (sum.begin(), sum.end());
    const float low = *lowest;
    // The floor avoids a division by 0 when all sums are equal, as in a 1 x 1 image, which becomes
    // 0.
    const float range = juce::jmax (*highest - low, 0.000001f);

    juce::Image::BitmapData pixels (noise, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *pixels.getPixelPointer (x, y) =
                (juce::uint8) juce::roundToInt ((sum[(size_t) (y * width + x)] - low) * 255.0f / range);
}
