#include "face/FaceResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

// Each separate layer must sit exactly where the page drawing shows the same part: laid over the
// page at rest, as the painter lays it, it leaves the picture as it was, but for the resampling of
// its edges. (Translucent layers such as the flames cannot pass this: drawn over themselves they
// double; the painter only draws them moved.)
namespace
{
constexpr int scale = 2;

juce::Image decode (const juce::String& layer)
{
    int size = 0;
    const char* data = FaceResources::getNamedResource ((layer + juce::String (scale) + "x_png").toRawUTF8(), size);
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

juce::Rectangle<float> layoutRect (const juce::String& name)
{
    int size = 0;
    const char* data = FaceResources::getNamedResource ("art_json", size);
    const auto manifest = juce::JSON::parse (juce::String (data, static_cast<size_t> (size)));
    const auto* v = manifest["layout"][juce::Identifier (name)].getArray();
    if (v == nullptr || v->size() < 4)
        return {};
    return { static_cast<float> ((*v)[0]), static_cast<float> ((*v)[1]), static_cast<float> ((*v)[2]),
             static_cast<float> ((*v)[3]) };
}

/** Mean difference per colour channel (0..255) between two images over a design rectangle. */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> design)
{
    const auto area =
        (design * static_cast<float> (scale)).getSmallestIntegerContainer().getIntersection (a.getBounds());
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                   + std::abs (ca.getBlue() - cb.getBlue());
        }
    return sum / (3.0 * juce::jmax (1, area.getWidth() * area.getHeight()));
}

/** Lays the layers over the page and measures the change. */
double changeFromLayers (const juce::String& pageName, const std::vector<juce::String>& layers,
                         const std::vector<juce::String>& rects, juce::Rectangle<float> region,
                         juce::Point<float> shift = {})
{
    const auto page = decode (pageName);
    if (!page.isValid())
        return 1.0e9;
    auto composed = page.createCopy();
    {
        juce::Graphics g (composed);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        for (size_t i = 0; i < layers.size(); ++i)
        {
            const auto layer = decode (layers[i]);
            const auto rect = layoutRect (i < rects.size() ? rects[i] : layers[i]);
            if (!layer.isValid() || rect.isEmpty())
                return 1.0e9;
            g.drawImage (layer, rect + shift, juce::RectanglePlacement::stretchToFit);
        }
    }
    return meanDifference (page, composed, region);
}

constexpr double resamplingTolerance = 4.0;

struct Case
{
    juce::String page;                ///< the page drawing's image
    std::vector<juce::String> layers; ///< laid over it in this order
    std::vector<juce::String> rects;  ///< their layout names (empty: same as the layer)
    juce::String region;              ///< where to compare
};
} // namespace

TEST (FaceArtRegistration, LayersAtRestLeaveThePageAsItWas)
{
    std::vector<Case> cases;
    const char* const pages[] = { "Rare", "Medium", "Well" };
    for (int p = 0; p < 3; ++p)
    {
        const juce::String w = pages[p];
        const juce::String image = p == 0 ? "panel" : "page" + w;
        cases.push_back ({ image, { "behind" + w, "cable" + w, "transformer" + w }, {}, "behind" + w });
        cases.push_back ({ image,
                           { "cone" + w, "flap" + w + "0", "flap" + w + "1", "flap" + w + "2", "flap" + w + "3",
                             "flap" + w + "4", "flap" + w + "5" },
                           {},
                           "cone" + w });
        for (int k = 0; k < 2; ++k)
            cases.push_back ({ image,
                               { "eye" + w + juce::String (k), "pupil" + w + juce::String (k) },
                               {},
                               "eye" + w + juce::String (k) });
        cases.push_back ({ image, { "mouth" + w + "0" }, { "mouth" + w }, "mouth" + w });
        cases.push_back ({ image, { "knob" }, {}, "knob" });
        cases.push_back ({ image, { "blend" }, {}, "blend" });
        for (int k = 0; k < (p == 0 ? 7 : p == 1 ? 11 : 0); ++k)
            cases.push_back ({ image,
                               { "dripBehind" + w + juce::String (k), "drip" + w + juce::String (k) },
                               {},
                               "dripBehind" + w + juce::String (k) });
    }

    for (const auto& c : cases)
        EXPECT_LT (changeFromLayers (c.page, c.layers, c.rects, layoutRect (c.region)), resamplingTolerance)
            << c.page << " under " << c.layers.front();
}

TEST (FaceArtRegistration, AShiftedLayerShows)
{
    // The tolerance is far below what a layer off its place by a design pixel and a half changes.
    EXPECT_GT (changeFromLayers ("panel", { "knob" }, {}, layoutRect ("knob"), { 1.5f, 0.0f }),
               2 * resamplingTolerance);
    EXPECT_GT (changeFromLayers ("pageMedium", { "eyeMedium0", "pupilMedium0" }, {}, layoutRect ("eyeMedium0"),
                                 { 0.0f, 1.5f }),
               2 * resamplingTolerance);
}
