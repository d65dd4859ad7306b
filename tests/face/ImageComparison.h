#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <ostream>

namespace face::test
{
/** Where and by how much two images of the same size differ, channel by channel (alpha, red, green
    and blue as juce::Image::getPixelAt reads them). */
struct ImageDifference
{
    /** Pixels with a channel further apart than the tolerance. */
    int pixelsOver = 0;
    /** The largest difference of any channel, and the first pixel that shows it. */
    int largest = 0;
    juce::Point<int> largestAt;
    /** The smallest rectangle holding every pixel over the tolerance. */
    juce::Rectangle<int> area;
    bool sizesDiffer = false;

    bool within() const { return !sizesDiffer && pixelsOver == 0; }
};

inline std::ostream& operator<< (std::ostream& out, const ImageDifference& d)
{
    if (d.sizesDiffer)
        return out << "the images differ in size";
    return out << d.pixelsOver << " pixels over the tolerance, inside x " << d.area.getX() << ".."
               << d.area.getRight() - 1 << ", y " << d.area.getY() << ".." << d.area.getBottom() - 1
               << "; largest channel difference " << d.largest << " at (" << d.largestAt.x << ", " << d.largestAt.y
               << ")";
}

/** Compares two images pixel by pixel: a pixel is over when one of its channels differs by more
    than `tolerance` (0..255). */
inline ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected, int tolerance)
{
    ImageDifference result;
    if (actual.getBounds() != expected.getBounds())
    {
        result.sizesDiffer = true;
        return result;
    }

    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y);
            const auto b = expected.getPixelAt (x, y);
            const int difference = juce::jmax (
                std::abs ((int) a.getAlpha() - (int) b.getAlpha()), std::abs ((int) a.getRed() - (int) b.getRed()),
                std::abs ((int) a.getGreen() - (int) b.getGreen()), std::abs ((int) a.getBlue() - (int) b.getBlue()));
            if (difference > result.largest)
            {
                result.largest = difference;
                result.largestAt = { x, y };
            }
            if (difference > tolerance)
            {
                ++result.pixelsOver;
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                result.area = result.pixelsOver == 1 ? pixel : result.area.getUnion (pixel);
            }
        }
    return result;
}
} // namespace face::test
