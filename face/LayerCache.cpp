#include "face/LayerCache.h"

void LayerCache::beginPaint (float editorScale, juce::Point<int> origin, float physicalScale, int page, int otherPage)
{
    if (editorScale != scale || origin != designOrigin || physicalScale != physical)
    {
        clear();
        scale = editorScale;
        designOrigin = origin;
        physical = physicalScale;
    }

    for (auto entry = entries.begin(); entry != entries.end();)
        entry = entry->first.page == page || entry->first.page == otherPage ? std::next (entry) : entries.erase (entry);
}

void LayerCache::clear() { entries.clear(); }

juce::int64 LayerCache::bytesHeld() const
{
    juce::int64 bytes = 0;
    for (const auto& [key, entry] : entries)
        bytes += (juce::int64) entry.pixels.getWidth() * entry.pixels.getHeight()
                 * (entry.pixels.getFormat() == juce::Image::RGB ? 3 : 4);
    return bytes;
}

bool LayerCache::draw (juce::Graphics& g, rk::ArtImage& image, juce::Rectangle<float> area, float displayScale,
                       int page)
{
    const auto* picture = screenPicture (image, area, displayScale, page);
    if (picture == nullptr)
        return false;

    drawAtScreenPixels (g, picture->pixels, picture->corner, physical);
    return true;
}

void LayerCache::drawAtScreenPixels (juce::Graphics& g, const juce::Image& pixels, juce::Point<int> corner,
                                     float physicalScale)
{
    g.drawImageTransformed (pixels, atScreenPixels (corner, physicalScale), false);
}

juce::AffineTransform LayerCache::atScreenPixels (juce::Point<int> corner, float physicalScale)
{
    // A whole-pixel offset on the screen (the small bias keeps float error from landing just
    // below a whole pixel), so the renderer copies rather than resamples.
    const float inverse = 1.0f / physicalScale;
    constexpr float bias = 1.0f / 512.0f;
    return { inverse, 0.0f, ((float) corner.x + bias) * inverse, 0.0f, inverse, ((float) corner.y + bias) * inverse };
}

const LayerCache::ScreenPicture* LayerCache::screenPicture (rk::ArtImage& image, juce::Rectangle<float> area,
                                                            float displayScale, int page)
{
    if (area.isEmpty() || physical <= 0.0f)
        return nullptr;

    const Key key{ page, &image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), displayScale };
    auto found = entries.find (key);
    if (found == entries.end())
    {
        if (!image.imageForScale (displayScale).isValid())
            return nullptr;

        // The layer's screen pixels, at the same sub-pixel position as a direct draw. An opaque
        // picture that covers whole pixels (a page drawing) stays opaque: it is then copied
        // rather than blended.
        const auto device = area * physical;
        const auto screen = device.getSmallestIntegerContainer();
        const bool opaque =
            !image.imageForScale (displayScale).hasAlphaChannel() && device.toNearestInt().toFloat() == device;
        ScreenPicture entry{ juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB,
                                          juce::jmax (1, screen.getWidth()), juce::jmax (1, screen.getHeight()), true),
                             screen.getPosition() };
        {
            juce::Graphics cacheGraphics (entry.pixels);
            cacheGraphics.addTransform (
                juce::AffineTransform::scale (physical).translated ((float) -screen.getX(), (float) -screen.getY()));
            image.draw (cacheGraphics, area, displayScale, juce::RectanglePlacement::stretchToFit);
        }
        found = entries.emplace (key, std::move (entry)).first;
    }
    return &found->second;
}
