/*
 * Checks two kinds of pixel storage: raw blocks of 32-bit pixels, and RGB images whose pixels can
 * be read as whole 32-bit words. The block tests write a pattern computed from each index and
 * recompute it to check what was read back, and they compare addresses to tell memory handed on
 * from memory copied. The image test writes pixels directly, draws over them through
 * juce::Graphics, then compares the raw words with a copy and with getPixelAt.
 */
#include "face/PixelBlock.h"
#include "face/OpaquePixels.h"

#include <gtest/gtest.h>

#include <utility>

TEST (PixelBlock, HoldsEveryPixelWrittenSmallOrLargeAndMovesWithoutCopying)
{
    // Well below a huge page, and several huge pages with a part of one over.
    for (const size_t count : { (size_t) 1000, (size_t) 1512 * 1512 })
    {
        SCOPED_TRACE (count);
        PixelBlock block;
        EXPECT_TRUE (block == nullptr);
        block.allocate (count);
        ASSERT_TRUE (block != nullptr);
        for (size_t i = 0; i < count; ++i)
            block.get()[i] = (juce::uint32) (i * 2654435761u);

        // The address is noted before the move because block is null afterwards; finding it again
        // in moved shows that the memory changed owner.
        auto* pixels = block.get();
        PixelBlock moved (std::move (block));
        EXPECT_TRUE (block == nullptr);
        ASSERT_EQ (moved.get(), pixels);
        // One flag gathers the result, so a bad block gives one failure rather than up to
        // 2,286,144.
        bool same = true;
        for (size_t i = 0; i < count; ++i)
            same = same && moved.get()[i] == (juce::uint32) (i * 2654435761u);
        EXPECT_TRUE (same);

        moved.free();
        EXPECT_TRUE (moved == nullptr);
    }
}

TEST (OpaquePixels, DrawnIntoAsAnRgbImageKeepsEveryAlphaWholeAndCopiesAsItIs)
{
    auto image = OpaquePixels::make (37, 21);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);
    {
        int stride = 0;
        auto* pixels = const_cast<juce::uint32*> (OpaquePixels::pixelsOf (image, stride));
        ASSERT_NE (pixels, nullptr);
        EXPECT_EQ (stride, 37);
        // A single index reaches all 777 pixels only because the stride equals the width, with no
        // padding between rows.
        for (int i = 0; i < 37 * 21; ++i)
            pixels[i] = 0xff102030u;
    }
    {
        // The inner scope destroys the Graphics before the pixels are read, so its drawing is
        // finished by then.
        juce::Graphics g (image);
        g.setColour (juce::Colour (0x80c08040u));
        g.fillEllipse (3.5f, 2.25f, 20.0f, 15.0f);
    }
    const auto copy = image.createCopy();
    int stride = 0, copyStride = 0;
    const auto* pixels = OpaquePixels::pixelsOf (image, stride);
    const auto* copied = OpaquePixels::pixelsOf (copy, copyStride);
    ASSERT_NE (copied, nullptr);
    EXPECT_NE (copied, pixels);
    bool opaque = true, same = true, drawn = false;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
        {
            const auto pixel = pixels[y * stride + x];
            opaque = opaque && (pixel >> 24) == 0xffu;
            same = same && copied[y * copyStride + x] == pixel;
            drawn = drawn || pixel != 0xff102030u;
            EXPECT_EQ (juce::Colour (pixel), image.getPixelAt (x, y)) << x << ", " << y;
        }
    EXPECT_TRUE (opaque);
    EXPECT_TRUE (same);
    // Without this, the alpha and copy checks would also pass if nothing had been drawn.
    EXPECT_TRUE (drawn);
    // An ordinary RGB image is three bytes a pixel: not read as 32-bit pixels.
    EXPECT_EQ (OpaquePixels::pixelsOf (juce::Image (juce::Image::RGB, 4, 4, true), stride), nullptr);
}

TEST (PixelBlock, ABlockLetGoGivesItsMemoryToTheNextOfAboutItsSizeWhileSparesAreKept)
{
    // Declared before the blocks, so it outlives them all.
    const PixelBlock::SpareKeeping keeping;
    constexpr size_t count = (size_t) 1800 * 1200;
    PixelBlock first;
    first.allocate (count);
    ASSERT_TRUE (first != nullptr);
    auto* const memory = first.get();
    for (size_t i = 0; i < count; ++i)
        memory[i] = (juce::uint32) i;
    first.free();
    // Kept a moment ago, it is not given back yet.
    PixelBlock::letOldSparesGo();

    // A block far smaller does not take it; one of the same size does, and holds what it writes.
    PixelBlock small;
    // Asked for while the spare is still free; after next has taken it, a different address would
    // prove nothing.
    small.allocate (count / 4);
    EXPECT_NE (small.get(), memory);
    PixelBlock next;
    next.allocate (count - 100);
    EXPECT_EQ (next.get(), memory);
    bool same = true;
    for (size_t i = 0; i < count - 100; ++i)
        next.get()[i] = (juce::uint32) (i * 3u);
    for (size_t i = 0; i < count - 100; ++i)
        same = same && next.get()[i] == (juce::uint32) (i * 3u);
    EXPECT_TRUE (same);
}
