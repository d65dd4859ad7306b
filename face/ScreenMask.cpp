#include "face/ScreenMask.h"

#include <cstring>

namespace
{
/** value / 255 rounded to the nearest integer, for value in 0..65025. */
inline juce::uint8 divideBy255 (int value)
{
    const int v = value + 128;
    return (juce::uint8) ((v + (v >> 8)) >> 8);
}
} // namespace

void ScreenMask::makeTaps (std::vector<Tap>& taps, int screenSize, int maskSize)
{
    taps.resize ((size_t) screenSize);
    const double step = (double) maskSize / (double) screenSize;
    for (int i = 0; i < screenSize; ++i)
    {
        // The screen pixel's centre in mask pixels, measured from the first mask pixel's centre.
        const double at = juce::jlimit (0.0, (double) (maskSize - 1), ((double) i + 0.5) * step - 0.5);
        const int first = (int) at;
        taps[(size_t) i] = { first, juce::jmin (first + 1, maskSize - 1), juce::roundToInt ((at - first) * 256.0) };
    }
}

void ScreenMask::prepare (const juce::Image& mask, int width, int height)
{
    if (width == screenWidth && height == screenHeight && mask.getWidth() == maskWidth
        && mask.getHeight() == maskHeight)
        return;

    screenWidth = width;
    screenHeight = height;
    maskWidth = mask.getWidth();
    maskHeight = mask.getHeight();
    makeTaps (columns, width, maskWidth);
    makeTaps (rows, height, maskHeight);
    row.resize ((size_t) maskWidth);
}

void ScreenMask::interpolateRow (const juce::Image::BitmapData& source, int y)
{
    const auto tap = rows[(size_t) y];
    const auto* top = source.getLinePointer (tap.first);
    const auto* bottom = source.getLinePointer (tap.next);
    for (int x = 0; x < maskWidth; ++x)
        row[(size_t) x] =
            top[x * source.pixelStride] * (256 - tap.weight) + bottom[x * source.pixelStride] * tap.weight;
}

void ScreenMask::release()
{
    picture = {};
    columns = {};
    rows = {};
    row = {};
    screenWidth = screenHeight = maskWidth = maskHeight = 0;
}

void ScreenMask::scale (const juce::Image& mask, int width, int height)
{
    if (!mask.isValid() || width <= 0 || height <= 0)
        return;

    prepare (mask, width, height);
    if (picture.getWidth() != width || picture.getHeight() != height)
        picture = juce::Image (juce::Image::SingleChannel, width, height, false);

    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        interpolateRow (source, y);
        auto* out = target.getLinePointer (y);
        for (int x = 0; x < width; ++x)
            out[x * target.pixelStride] = (juce::uint8) valueAt (x);
    }
}

void ScreenMask::mix (const juce::Image& mask, const juce::Image& under, const juce::Image& over, juce::Image& out)
{
    const int width = under.getWidth(), height = under.getHeight();
    if (!mask.isValid() || width <= 0 || height <= 0 || over.getBounds() != under.getBounds())
        return;

    prepare (mask, width, height);
    if (out.getBounds() != under.getBounds() || out.getFormat() != juce::Image::RGB)
        out = juce::Image (juce::Image::RGB, width, height, false);

    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (under, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (over, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        interpolateRow (source, y);
        const auto* pa = a.getLinePointer (y);
        const auto* pb = b.getLinePointer (y);
        auto* po = target.getLinePointer (y);
        for (int x = 0; x < width;)
        {
            // Most of the mask is wholly one page or the other: such runs are copied whole.
            const auto tap = columns[(size_t) x];
            const int left = row[(size_t) tap.first], right = row[(size_t) tap.next];
            if (left == right && (left == 0 || left == 255 * 256))
            {
                int end = x + 1;
                while (end < width && columns[(size_t) end].first == tap.first)
                    ++end;
                const auto* whole = left == 0 ? pa : pb;
                std::memcpy (po + x * target.pixelStride, whole + x * a.pixelStride,
                             (size_t) ((end - x) * target.pixelStride));
                x = end;
                continue;
            }

            const int weight = valueAt (x);
            const auto* from = pa + x * a.pixelStride;
            const auto* to = pb + x * b.pixelStride;
            auto* result = po + x * target.pixelStride;
            for (int channel = 0; channel < 3; ++channel)
                result[channel] = divideBy255 (from[channel] * (255 - weight) + to[channel] * weight);
            ++x;
        }
    }
}
