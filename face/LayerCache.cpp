#include "face/LayerCache.h"

#include <chrono>
#include <cstring>

namespace
{
/** The smallest rectangle holding every pixel of `image` (ARGB) that is not wholly transparent;
    empty when there is none. */
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int left = pixels.width, right = 0, top = pixels.height, bottom = 0;
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x)
        {
            if (line[x].getAlpha() == 0)
                continue;
            left = juce::jmin (left, x);
            right = juce::jmax (right, x + 1);
            top = juce::jmin (top, y);
            bottom = juce::jmax (bottom, y + 1);
        }
    }
    return right > left ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

/** Whether every pixel of `area` of `image` (ARGB) is wholly opaque. */
bool isOpaque (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x)
            if (line[x].getAlpha() != 255)
                return false;
    }
    return true;
}
} // namespace

void LayerCache::beginPaint (float editorScale, juce::Point<int> origin, float physicalScale, Resampling resampling)
{
    current = resampling;
    if (editorScale != scale || origin != designOrigin || physicalScale != physical)
    {
        clear();
        scale = editorScale;
        designOrigin = origin;
        physical = physicalScale;
    }
}

void LayerCache::clear()
{
    entries.clear();
    requests.clear();
    nextRequest = 0;
    build.release();
    ++dropCount;
}

bool LayerCache::madeFor (float editorScale, juce::Point<int> origin) const
{
    return physical > 0.0f && current == Resampling::pixman && editorScale == scale && origin == designOrigin;
}

void LayerCache::request (rk::ArtImage& image, juce::Rectangle<float> area, float displayScale, int page)
{
    if (area.isEmpty() || physical <= 0.0f)
        return;
    const Key key{
        page, &image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), displayScale, Resampling::pixman
    };
    if (entries.count (key) != 0)
        return;
    for (size_t i = nextRequest; i < requests.size(); ++i)
        if (!(requests[i].key < key) && !(key < requests[i].key))
            return;
    requests.push_back ({ key, &image });
}

bool LayerCache::prebuild (double budgetMs)
{
    using Clock = std::chrono::steady_clock;
    const auto until =
        Clock::now()
        + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (budgetMs));
    while (nextRequest < requests.size())
    {
        const auto& next = requests[nextRequest];
        if (!build.active())
        {
            if (entries.count (next.key) != 0 || !startBuild (next))
            {
                ++nextRequest;
                continue;
            }
        }
        if (build.step())
        {
            keepBuilt (next.key);
            ++nextRequest;
        }
        if (Clock::now() >= until)
            break;
    }
    if (nextRequest < requests.size())
        return true;

    // Everything asked for is made: the working pixels go, the list keeps its room.
    requests.clear();
    nextRequest = 0;
    build.release();
    return false;
}

bool LayerCache::startBuild (const Request& request)
{
    const auto& key = request.key;
    const auto& picture = request.image->imageForScale (key.displayScale);
    if (!picture.isValid())
        return false;

    // The layer's screen pixels, at the same sub-pixel position as a direct draw. An opaque
    // picture that covers whole pixels (a page drawing) stays opaque: it is then copied rather
    // than blended.
    const juce::Rectangle<float> area (key.x, key.y, key.width, key.height);
    const auto device = area * physical;
    const bool opaque = !picture.hasAlphaChannel() && device.toNearestInt().toFloat() == device;
    build.start (picture, area, device.getSmallestIntegerContainer(), physical, opaque);
    return true;
}

const LayerCache::ScreenPicture& LayerCache::keepBuilt (const Key& key)
{
    auto& kept = entries[key];
    kept = { build.picture(), build.corner() };
    build.cancel();
    return kept;
}

const LayerCache::ScreenPicture* LayerCache::makeNow (const Key& key, rk::ArtImage& image)
{
    // A picture half made for another request is dropped; the prebuild starts it again later.
    if (build.active() && nextRequest < requests.size())
    {
        const auto& pending = requests[nextRequest].key;
        if (!(pending < key) && !(key < pending))
        {
            while (!build.step())
            {
            }
            ++nextRequest;
            return &keepBuilt (key);
        }
    }
    if (!startBuild ({ key, &image }))
        return nullptr;
    while (!build.step())
    {
    }
    return &keepBuilt (key);
}

void LayerCache::forEachPicture (const std::function<void (int, const ScreenPicture&)>& use) const
{
    for (const auto& [key, entry] : entries)
        use (key.page, entry);
}

juce::int64 LayerCache::bytesHeld() const
{
    juce::int64 bytes = 0;
    for (const auto& [key, entry] : entries)
    {
        const juce::Image::BitmapData bits (const_cast<juce::Image&> (entry.pixels), juce::Image::BitmapData::readOnly);
        bytes += (juce::int64) bits.width * bits.height * bits.pixelStride;
    }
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

void LayerCache::tighten (ScreenPicture& picture)
{
    // Wholly transparent pixels leave whatever they are blended over as it is: only the rest is
    // kept, so that no paint spends time on them. A picture left wholly opaque blends exactly as
    // its colours alone do, and those are copied faster.
    auto bounds = inkBounds (picture.pixels);
    if (bounds.isEmpty())
        bounds = { 0, 0, 1, 1 };
    const bool opaque = isOpaque (picture.pixels, bounds);
    if (bounds == picture.pixels.getBounds() && !opaque)
        return;

    juce::Image tight (opaque ? juce::Image::RGB : juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), false);
    {
        const juce::Image::BitmapData from (picture.pixels, bounds.getX(), bounds.getY(), bounds.getWidth(),
                                            bounds.getHeight(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (tight, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < to.height; ++y)
        {
            if (!opaque)
            {
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
                continue;
            }
            const auto* source = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
            auto* target = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (y));
            for (int x = 0; x < to.width; ++x)
                target[x].set (source[x]);
        }
    }
    picture.pixels = tight;
    picture.corner += bounds.getPosition();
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

    const Key key{ page, &image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), displayScale, current };
    if (auto found = entries.find (key); found != entries.end())
        return &found->second;
    if (current == Resampling::pixman)
        return makeNow (key, image);
    if (!image.imageForScale (displayScale).isValid())
        return nullptr;

    // The renderer's own resampling, for the reference painter: its picture at the same sub-pixel
    // position as a direct draw.
    const auto device = area * physical;
    const auto screen = device.getSmallestIntegerContainer();
    const bool opaque =
        !image.imageForScale (displayScale).hasAlphaChannel() && device.toNearestInt().toFloat() == device;
    ScreenPicture entry{ juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, screen.getWidth()),
                                      juce::jmax (1, screen.getHeight()), true),
                         screen.getPosition() };
    {
        juce::Graphics cacheGraphics (entry.pixels);
        cacheGraphics.addTransform (
            juce::AffineTransform::scale (physical).translated ((float) -screen.getX(), (float) -screen.getY()));
        image.draw (cacheGraphics, area, displayScale, juce::RectanglePlacement::stretchToFit);
    }
    if (!opaque)
        tighten (entry);
    return &entries.emplace (key, std::move (entry)).first->second;
}
