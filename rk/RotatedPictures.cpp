#include "rk/RotatedPictures.h"

#include "rk/RendererAccess.h"

namespace rk
{
namespace
{
bool sameTransform (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    return a.mat00 == b.mat00 && a.mat01 == b.mat01 && a.mat02 == b.mat02 && a.mat10 == b.mat10 && a.mat11 == b.mat11
           && a.mat12 == b.mat12;
}
} // namespace

bool RotatedPictures::draw (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    auto* state = softwareRendererState (g);
    if (state == nullptr || !image.isValid() || state->clip == nullptr || state->fillType.colour.getAlpha() != 0xff
        || !state->fillType.isColour())
        return false;
    const auto device = state->transform.getTransform();
    if (device.mat01 != 0.0f || device.mat10 != 0.0f || device.mat00 <= 0.0f || device.mat11 <= 0.0f)
        return false;

    // The transform the renderer would draw the picture through, and the pixels that covers. A
    // clip of whole pixels draws each pixel of the copy as the draw would or not at all: a turned
    // knob's corners reach past its component, which cuts them off on every paint.
    const auto toScreen = state->transform.getTransformWith (transform);
    const auto area = image.getBounds().toFloat().transformedBy (toScreen).getSmallestIntegerContainer();
    if (area.isEmpty() || !clipIsRectangles (*state))
        return false;
    Kept* entry = nullptr;
    for (auto& k : kept)
        if (k.pixels.isValid() && k.source.getPixelData() == image.getPixelData()
            && sameTransform (k.toScreen, toScreen))
            entry = &k;

    if (entry == nullptr)
    {
        const bool askedAgain = missedSource == image.getPixelData() && sameTransform (missedToScreen, toScreen);
        missedSource = image.getPixelData();
        missedToScreen = toScreen;
        if (!askedAgain)
            return false;

        entry = &kept[0];
        for (auto& k : kept)
            if (!k.pixels.isValid() || k.lastUse < entry->lastUse)
                entry = &k;
        // Shifted by whole pixels, the draw samples and covers every pixel as it does on the
        // screen.
        entry->pixels = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics into (entry->pixels);
            into.setImageResamplingQuality (state->interpolationQuality);
            into.drawImageTransformed (image, toScreen.translated ((float) -area.getX(), (float) -area.getY()));
        }
        entry->source = image;
        entry->toScreen = toScreen;
        entry->corner = area.getPosition();
    }
    entry->lastUse = ++uses;

    // Copied at the whole screen pixels it was made for; the small bias keeps float error from
    // landing just below them.
    constexpr float bias = 1.0f / 512.0f;
    g.drawImageTransformed (entry->pixels, juce::AffineTransform::translation ((float) entry->corner.x + bias,
                                                                               (float) entry->corner.y + bias)
                                               .followedBy (device.inverted()));
    return true;
}

juce::int64 RotatedPictures::release()
{
    juce::int64 released = 0;
    for (auto& k : kept)
    {
        if (k.pixels.isValid())
            released += (juce::int64) k.pixels.getWidth() * k.pixels.getHeight() * 4;
        k = {};
    }
    missedSource = nullptr;
    return released;
}
} // namespace rk
