/*
 * Turns the dissolve noise into a clip mask for one moment of the page change, sweeping a
 * brightness level up through it.
 */
#include "face/DissolveMask.h"

void writeDissolveMask (const juce::Image& noise, juce::Image& mask, float progress)
{
    if (!noise.isValid() || !mask.isValid())
        return;

    // The smallest of the four sides, so that neither image is read or written past its edge.
    const int side = juce::jmin (mask.getWidth(), mask.getHeight(), noise.getWidth(), noise.getHeight());
    const float level = progress * 1.1f * 255.0f;

    const juce::Image::BitmapData source (noise, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (mask, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < side; ++y)
    {
        const auto* in = source.getLinePointer (y);
        auto* out = target.getLinePointer (y);
        for (int x = 0; x < side; ++x)
        {
            // At progress 0.4 the level is 112.2: noise 80 gives 322, clamped to 255, noise 100
            // gives 122 and noise 113 gives 0.
            const float v = in[x * source.pixelStride];
            out[x * target.pixelStride] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((level - v) * 10.0f));
        }
    }
}
