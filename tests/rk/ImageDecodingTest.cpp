/*
 * Checks rk::decodeImage against JUCE's own image loader, which serves as the reference for what a
 * valid PNG should look like. writePng produces files in many PNG layouts through libpng, the two
 * decoders read the same bytes, and expectSamePixels compares the results exactly. Interlaced data
 * is instead compared with a plain file holding the same picture. The last test turns to broken
 * input, where the decoder must return a null image or, for a changed byte that does no harm, one
 * of the right size.
 */
#include "rk/ImageDecoding.h"

#include "ArtTestSet.h"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

namespace
{
// One PNG variant for writePng. The transparency flag adds a tRNS chunk, which PNG allows only for
// colour types without an alpha channel of their own, so it must stay false for the grey-alpha and
// RGBA types.
struct PngLayout
{
    const char* what;
    int colourType;
    int bitDepth;
    bool interlaced;
    bool transparency;
};

// libpng calls this for each piece of output. The stream comes back through the io pointer given
// to png_set_write_fn, so that call must pass a MemoryOutputStream for the cast to hold.
void appendBytes (png_structp png, png_bytep data, png_size_t length)
{
    static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, length);
}

// Writes a 7x5 gradient in the given layout with libpng, so that layouts JUCE's own writer never
// produces (grey, palette, 16-bit, interlaced, transparency chunk) can be compared.
juce::MemoryBlock writePng (const PngLayout& layout)
{
    // An odd width makes packed rows end inside a byte: 7 pixels of 4 bits take 28 bits, so half
    // of the fourth byte is padding.
    constexpr int width = 7, height = 5;
    juce::MemoryOutputStream stream;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (png, &stream, appendBytes, nullptr);
    png_set_IHDR (png, info, width, height, layout.bitDepth, layout.colourType,
                  layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);

    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        std::vector<png_color> palette;

        // No more entries than the bit depth can address: 4 at 2 bits, but 16 rather than 256 at 8
        // bits. The limit of 16 also keeps i * 16 within a byte, with 240 as its highest value.
        for (int i = 0; i < juce::jmin (16, 1 << layout.bitDepth); ++i)
            palette.push_back ({ static_cast<png_byte> (i * 16), static_cast<png_byte> (255 - i * 8), 77 });

        png_set_PLTE (png, info, palette.data(), static_cast<int> (palette.size()));

        if (layout.transparency)
        {
            // Covers only the first four palette entries. PNG treats entries beyond the list as
            // opaque, so one file mixes clear, translucent and opaque colours.
            png_byte alphas[] = { 0, 64, 128, 255 };
            png_set_tRNS (png, info, alphas, 4, nullptr);
        }
    }
    else if (layout.transparency)
    {
        png_color_16 transparent{};
        transparent.red = transparent.green = transparent.blue = transparent.gray = 3;
        png_set_tRNS (png, info, nullptr, 0, &transparent);
    }

    png_write_info (png, info);

    const auto channels = png_get_channels (png, info);
    const auto bytesPerSample = layout.bitDepth == 16 ? 2 : 1;
    // A whole byte per sample is more than packed depths need, so the size is an upper bound: 7 *
    // 4 * 2 + 8 = 64 bytes for 16-bit RGBA.
    std::vector<png_byte> row (static_cast<size_t> (width * channels * bytesPerSample) + 8);
    // Gives 7 passes for Adam7 and 1 otherwise. libpng picks the pixels belonging to each pass
    // itself, but needs every full row again each time, so the row content must depend on i and y
    // alone and not on the pass.
    const auto passes = png_set_interlace_handling (png);

    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < height; ++y)
        {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<png_byte> (layout.bitDepth < 8 ? (i * 37 + static_cast<size_t> (y) * 11) & 0xff
                                                                    : (i * 29 + static_cast<size_t> (y) * 53) & 0xff);

            // Keeps 8-bit indices inside the 16-entry palette, so 53 becomes 5. At 2 bits every
            // possible value is already one of the 4 entries.
            if (layout.colourType == PNG_COLOR_TYPE_PALETTE && layout.bitDepth == 8)
                for (auto& index : row)
                    index = static_cast<png_byte> (index % 16);

            png_write_row (png, row.data());
        }
    }

    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return stream.getMemoryBlock();
}

// Validity comes first because two null images have equal, empty bounds and would otherwise pass.
// A failed ASSERT leaves only this helper, so the calling test goes on with its next layout.
void expectSamePixels (const juce::Image& actual, const juce::Image& expected, const char* what)
{
    ASSERT_TRUE (expected.isValid()) << what;
    ASSERT_TRUE (actual.isValid()) << what;
    EXPECT_EQ (actual.getFormat(), expected.getFormat()) << what;
    ASSERT_EQ (actual.getBounds(), expected.getBounds()) << what;

    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            ASSERT_EQ (actual.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                << what << " at " << x << "," << y;
}
} // namespace

TEST (ImageDecoding, MatchesJuceReaderOnValidFiles)
{
    for (const auto& layout : { PngLayout{ "rgb", PNG_COLOR_TYPE_RGB, 8, false, false },
                                PngLayout{ "rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false },
                                PngLayout{ "rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false },
                                PngLayout{ "grey4", PNG_COLOR_TYPE_GRAY, 4, false, false },
                                PngLayout{ "greyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false },
                                PngLayout{ "greyTransparent", PNG_COLOR_TYPE_GRAY, 8, false, true },
                                PngLayout{ "palette", PNG_COLOR_TYPE_PALETTE, 8, false, false },
                                PngLayout{ "paletteTransparent", PNG_COLOR_TYPE_PALETTE, 8, false, true },
                                PngLayout{ "palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false },
                                PngLayout{ "rgbTransparent", PNG_COLOR_TYPE_RGB, 8, false, true } })
    {
        const auto bytes = writePng (layout);
        expectSamePixels (rk::decodeImage (bytes.getData(), bytes.getSize()),
                          juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()), layout.what);
    }

    // JUCE's own writer, with premultiplied translucent pixels.
    juce::Image source (juce::Image::ARGB, 9, 4, true);
    // ARGB images store premultiplied colour, which loses precision at low alpha: red 0x22 under
    // alpha 0x11 is kept as about 2. Exact comparison therefore also catches a difference in
    // rounding.
    source.setPixelAt (2, 1, juce::Colour (0x80ff8040));
    source.setPixelAt (8, 3, juce::Colour (0x11223344));
    const auto bytes = rk::test::makePng (source);
    expectSamePixels (rk::decodeImage (bytes.getData(), bytes.getSize()),
                      juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()), "juce");
}

TEST (ImageDecoding, InterlacedFilesDecodeToTheSamePicture)
{
    // Both files get the same pixel rows and differ only in interlacing. The plain layout is the
    // "rgba" case already compared with JUCE above, which makes it a fair reference here.
    const auto plain = writePng ({ "rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false });
    const auto interlaced = writePng ({ "rgbaInterlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false });
    expectSamePixels (rk::decodeImage (interlaced.getData(), interlaced.getSize()),
                      rk::decodeImage (plain.getData(), plain.getSize()), "interlaced");
}

TEST (ImageDecoding, DamagedOrTruncatedDataGivesANullImage)
{
    const auto good = rk::test::makePng (32, 16, juce::Colours::orange);
    const auto* bytes = static_cast<const char*> (good.getData());

    // Every truncation, from the signature alone to one byte short.
    for (size_t length = 0; length < good.getSize(); ++length)
        EXPECT_FALSE (rk::decodeImage (bytes, length).isValid()) << length;

    // Every single-byte corruption: either it still decodes at the right size or it is rejected.
    for (size_t i = 8; i < good.getSize(); ++i)
    {
        // A fresh copy each time, so that exactly one byte differs from the good file. The loop
        // starts at 8 to leave the PNG signature intact.
        auto damaged = good;
        // XOR with a non-zero value changes whatever byte is there; 0x00 becomes 0x41, for
        // instance.
        damaged[i] = static_cast<char> (damaged[i] ^ 0x41);
        const auto image = rk::decodeImage (damaged.getData(), damaged.getSize());

        if (image.isValid())
        {
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (32, 16)) << i;
        }
    }

    // The non-zero size means the pointer itself has to be checked, not just the length.
    EXPECT_FALSE (rk::decodeImage (nullptr, 100).isValid());
    EXPECT_FALSE (rk::decodeImage ("not a picture at all", 20).isValid());
}
