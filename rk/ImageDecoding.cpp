/*
 * Turns encoded image bytes into a juce::Image, choosing the decoder by bytes 1 to 3 of the data.
 * For PNG, a cursor over the memory feeds libpng, the rows are expanded into a plain buffer of
 * four bytes per pixel, and that buffer is copied into a JUCE image. libpng reports an error by a
 * long jump, so the function that sets the jump point only borrows its buffers, and its caller
 * destroys the libpng structures on either outcome.
 */
#include "rk/ImageDecoding.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace rk
{
namespace
{
struct PngReadState
{
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Everything the reader fills in; owned by the caller so that nothing with a destructor lives in
// the frame that libpng's error handler jumps out of.
struct PngPixels
{
    juce::HeapBlock<png_byte> buffer;
    juce::HeapBlock<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool hasAlpha = false;
};

// Called by libpng whenever it wants more input; it must deliver exactly length bytes or raise an
// error.
void readBytes (png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<PngReadState*> (png_get_io_ptr (png));

    // The position never passes the size, so the subtraction cannot wrap. With 100 bytes and
    // position 90, a request for 16 exceeds the 10 left and nothing is copied.
    if (length > state->size - state->position)
        png_error (png, "truncated");

    std::memcpy (out, state->data + state->position, length);
    state->position += length;
}

// libpng requires that an error handler does not return. The jump lands at the setjmp in readPng,
// which then reports failure.
[[noreturn]] void leaveDecoder (png_structp png, png_const_charp) { png_longjmp (png, 1); }

void ignoreWarning (png_structp, png_const_charp) {}

bool readPng (png_structp png, png_infop info, PngPixels& pixels)
{
    // Returns 0 when called directly and 1 after a jump, so it has to stand before the reading
    // calls below.
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_info (png, info);

    int bitDepth = 0, colourType = 0;
    png_get_IHDR (png, info, &pixels.width, &pixels.height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    // The same expansion to 8-bit RGB(A) as JUCE's reader.
    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    const auto hasTransparencyChunk = png_get_valid (png, info, PNG_INFO_tRNS) != 0;

    if (hasTransparencyChunk)
        png_set_expand (png);

    // Adds an opaque fourth byte where the file has no alpha; the stride of 4 bytes per pixel
    // below relies on it.
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    // Puts the transforms requested above into effect, so it must follow them and precede the
    // reading of rows.
    png_read_update_info (png, info);

    // Judged from the file's own data, so the opaque filler byte does not count as alpha.
    pixels.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparencyChunk;

    const auto lineStride = static_cast<size_t> (pixels.width) * 4;
    pixels.buffer.malloc (lineStride * pixels.height);
    pixels.rows.malloc (pixels.height);

    if (pixels.buffer == nullptr || pixels.rows == nullptr)
        return false;

    // For a width of 300 the stride is 1200 bytes, so row 2 starts at byte 2400.
    for (size_t y = 0; y < pixels.height; ++y)
        pixels.rows[y] = pixels.buffer + lineStride * y;

    png_read_image (png, pixels.rows);
    // Reads on to the end chunk, so data cut off after the last row still fails.
    png_read_end (png, nullptr);
    return true;
}

juce::Image toJuceImage (const PngPixels& pixels)
{
    const auto width = static_cast<int> (pixels.width);
    const auto height = static_cast<int> (pixels.height);
    juce::Image image (pixels.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, pixels.hasAlpha);
    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

    const juce::Image::BitmapData destination (image, juce::Image::BitmapData::writeOnly);
    // Asked of the image itself, so that the pixel type written below matches the format it really
    // has.
    const auto withAlpha = image.hasAlphaChannel();

    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels.rows[y];
        auto* line = destination.getLinePointer (y);

        for (int x = 0; x < width; ++x, source += 4, line += destination.pixelStride)
        {
            if (withAlpha)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (line);
                pixel->setARGB (source[3], source[0], source[1], source[2]);
                // JUCE keeps ARGB colour premultiplied: a red of 200 with alpha 128 is stored as
                // about 100.
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (line)->setARGB (0, source[0], source[1], source[2]);
            }
        }
    }

    return image;
}

juce::Image decodePng (const void* data, size_t size)
{
    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, leaveDecoder, ignoreWarning);

    if (png == nullptr)
        return {};

    auto* info = png_create_info_struct (png);

    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return {};
    }

    PngReadState state{ static_cast<const unsigned char*> (data), size, 0 };
    png_set_read_fn (png, &state, readBytes);

    PngPixels pixels;
    const auto decoded = readPng (png, info, pixels);
    png_destroy_read_struct (&png, &info, nullptr);

    if (!decoded || pixels.width == 0 || pixels.height == 0)
        return {};

    return toJuceImage (pixels);
}
} // namespace

juce::Image decodeImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    // Everything JUCE's PNG reader would accept ("?PNG" at the start) is read here instead, even a
    // signature that is cut short or wrong, since JUCE's reader cannot survive a libpng error.
    const auto* header = static_cast<const char*> (data);

    if (size >= 4 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G')
        return decodePng (data, size);

    return juce::ImageFileFormat::loadFrom (data, size);
}
} // namespace rk
