#include "face/ScreenMask.h"

#include <cmath>

void ScreenMask::makeTaps (std::vector<Tap>& taps, int screenSize, int maskSize)
{
    taps.resize ((size_t) screenSize);
    const double step = (double) maskSize / (double) screenSize;
    for (int i = 0; i < screenSize; ++i)
    {
        // The screen pixel's centre in mask pixels, measured from the first mask pixel's centre.
        const double at = juce::jlimit (0.0, (double) (maskSize - 1), ((double) i + 0.5) * step - 0.5);
        const int first = juce::jmin ((int) at, maskSize - 2 < 0 ? 0 : maskSize - 2);
        taps[(size_t) i] = { first, maskSize < 2 ? 0 : juce::roundToInt ((at - first) * 256.0) };
    }
}

void ScreenMask::scale (const juce::Image& mask, int width, int height)
{
    if (!mask.isValid() || width <= 0 || height <= 0)
        return;

    if (picture.getWidth() != width || picture.getHeight() != height || maskWidth != mask.getWidth()
        || maskHeight != mask.getHeight())
    {
        picture = juce::Image (juce::Image::SingleChannel, width, height, false);
        maskWidth = mask.getWidth();
        maskHeight = mask.getHeight();
        makeTaps (columns, width, maskWidth);
        makeTaps (rows, height, maskHeight);
    }

    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (picture, juce::Image::BitmapData::writeOnly);
    const int secondColumn = maskWidth > 1 ? source.pixelStride : 0;
    const int secondRow = maskHeight > 1 ? source.lineStride : 0;
    for (int y = 0; y < height; ++y)
    {
        const auto row = rows[(size_t) y];
        const auto* top = source.getLinePointer (row.first);
        auto* out = target.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            const auto column = columns[(size_t) x];
            const auto* p = top + column.first * source.pixelStride;
            const int upper = p[0] * (256 - column.weight) + p[secondColumn] * column.weight;
            const int lower = p[secondRow] * (256 - column.weight) + p[secondRow + secondColumn] * column.weight;
            out[x * target.pixelStride] =
                (juce::uint8) ((upper * (256 - row.weight) + lower * row.weight + 0x8000) >> 16);
        }
    }
}
