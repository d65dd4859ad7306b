#pragma once

#include <juce_graphics/juce_graphics.h>

namespace rk
{
/**
    Decodes compiled-in image bytes into a juce::Image; a null image when they do not decode.

    PNG data is read with libpng directly, with the same transforms and pixel layout as JUCE's PNG
    reader (premultiplied ARGB when the file has alpha or a transparency chunk, RGB otherwise), but
    with an error handler that really leaves the decoder, so damaged or truncated data gives a null
    image instead of taking the process down, and libpng prints nothing. Other formats go to
    juce::ImageFileFormat::loadFrom. Any thread; allocates.
*/
juce::Image decodeImage (const void* data, size_t size);
} // namespace rk
