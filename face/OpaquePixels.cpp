/*
 * Presents 32-bit pixels to JUCE as an RGB image with a pixel stride of 4, so its software
 * renderer can draw them. Views and owning images share one pointer and a row stride counted in
 * pixels, which becomes bytes only in the bitmap data. Writable access and new drawing contexts
 * announce a change to listeners.
 */
#include "face/OpaquePixels.h"

#include <algorithm>
#include <utility>

OpaquePixels::OpaquePixels (juce::uint32* pixelsToUse, int w, int h, int rowStride)
    : juce::ImagePixelData (juce::Image::RGB, w, h), pixels (pixelsToUse), stride (rowStride)
{
}

// `owned` is declared before `pixels`, so it already holds the block when its address is taken.
OpaquePixels::OpaquePixels (PixelBlock ownPixels, int w, int h)
    : juce::ImagePixelData (juce::Image::RGB, w, h), owned (std::move (ownPixels)), pixels (owned.get()), stride (w)
{
}

juce::Image OpaquePixels::make (int w, int h)
{
    // An empty size becomes one pixel: 0 x 5 gives 1 x 5.
    w = juce::jmax (1, w);
    h = juce::jmax (1, h);
    PixelBlock block;
    block.allocate ((size_t) w * (size_t) h);
    if (block == nullptr)
        return {};
    return juce::Image (new OpaquePixels (std::move (block), w, h));
}

const juce::uint32* OpaquePixels::pixelsOf (const juce::Image& image, int& rowStride)
{
    if (image.getFormat() != juce::Image::RGB)
        return nullptr;
    const juce::Image::BitmapData bits (const_cast<juce::Image&> (image), juce::Image::BitmapData::readOnly);
    // The stride must divide into whole pixels: 2240 bytes give 560.
    if (bits.pixelStride != 4 || bits.lineStride % 4 != 0)
        return nullptr;
    rowStride = bits.lineStride / 4;
    return reinterpret_cast<const juce::uint32*> (bits.data);
}

std::unique_ptr<juce::LowLevelGraphicsContext> OpaquePixels::createLowLevelContext()
{
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
}

juce::ImagePixelData::Ptr OpaquePixels::clone()
{
    auto copy = make (width, height);
    if (!copy.isValid())
        return {};
    // The copy's rows are packed, so its stride is `width`, whatever the source's is.
    auto* to = static_cast<OpaquePixels*> (copy.getPixelData());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            to->pixels[(size_t) y * (size_t) width + (size_t) x] =
                pixels[(size_t) y * (size_t) stride + (size_t) x] | 0xff000000u;
    return copy.getPixelData();
}

std::unique_ptr<juce::ImageType> OpaquePixels::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}

void OpaquePixels::initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                                         juce::Image::BitmapData::ReadWriteMode mode)
{
    data.pixelFormat = juce::Image::RGB;
    data.pixelStride = 4;
    data.lineStride = stride * 4;
    data.data = reinterpret_cast<juce::uint8*> (pixels + (size_t) y * (size_t) stride + (size_t) x);
    // The last row counts only to its end: 10 x 4 with stride 16, from (2, 1), gives 2 * 64 + 8 *
    // 4 = 160 bytes.
    data.size = (size_t) (height - y - 1) * (size_t) data.lineStride + (size_t) (width - x) * 4;
    if (mode != juce::Image::BitmapData::readOnly)
        sendDataChangeMessage();
}
