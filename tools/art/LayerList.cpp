/*
 * Builds the list of pictures that make up the face and renders any one of them to an image.
 * faceLayers pairs a name and a rectangle from FaceGeometry with a closure that calls
 * ScenePainter; nothing is drawn until renderLayer runs that closure. renderLayer maps the layer's
 * design rectangle onto a new image, and for layers with a patch it first draws and masks the
 * patch, then draws the layer on top. The closures hold only small values, so a layer can be
 * rendered after the list is built and in any order.
 */
#include "LayerList.h"

#include "FaceGeometry.h"
#include "ScenePainter.h"

#include <algorithm>

namespace geo = FaceGeometry;
namespace sp = ScenePainter;

// The list has 25 shared layers and 35 for each page, plus 36 for the drips (7 on Rare and 11 on
// Medium, two layers each) and 9 for the smoke, which makes 175.
std::vector<Layer> faceLayers()
{
    std::vector<Layer> layers;
    auto add = [&layers] (const juce::String& name, juce::Rectangle<float> rect,
                          std::function<void (juce::Graphics&)> draw, bool opaque = false) {
        layers.push_back ({ name, rect, opaque, std::move (draw), {}, {} });
    };
    // A mouth layer: its lips over a soft patch of `under`, which hides the page's closed mouth.
    auto addMouth = [&layers] (const juce::String& name, std::function<void (juce::Graphics&)> under,
                               std::function<void (juce::Graphics&)> draw) {
        // The opaque flag stays false because renderLayer ignores it when a patch is set and
        // always works with an alpha channel.
        layers.push_back ({ name, geo::mouth, false, std::move (draw), std::move (under), sp::drawMouthPatchMask });
    };
    const juce::Rectangle<float> page{ 0, 0, geo::designSize, geo::designSize };
    const char* const variants[] = { "A", "B", "C" };

    add (
        "panel", page, [] (juce::Graphics& g) { sp::drawScene (g, 0); }, true);
    add (
        "pageMedium", page, [] (juce::Graphics& g) { sp::drawScene (g, 1); }, true);
    add (
        "pageWell", page, [] (juce::Graphics& g) { sp::drawScene (g, 2); }, true);
    add ("knob", geo::knob, [] (juce::Graphics& g) { sp::drawKnobInsert (g, false); });
    add ("blend", geo::blend, [] (juce::Graphics& g) { sp::drawKnobInsert (g, true); });
    add ("warmRare", geo::warm, [] (juce::Graphics& g) { sp::drawWarmGlow (g); });
    // The loop variable is captured by value here and below, since the closure runs long after the
    // loop has ended.
    for (int i = 0; i < geo::flameCount; ++i)
        add ("flameWell" + juce::String (i), geo::flame (i), [i] (juce::Graphics& g) { sp::drawFlame (g, i); });
    for (int i = 0; i < geo::sparkCount; ++i)
        add ("spark" + juce::String (i), geo::spark (i), [i] (juce::Graphics& g) { sp::drawSpark (g, i); });
    // The warm glow is the patch under these frames. The mouth rectangle lies wholly inside the
    // warm one, so the patch shows the same part of the glow as the warmRare layer.
    for (int i = 0; i < geo::mouthFrameCount; ++i)
        addMouth ("mouthWarm" + juce::String (i), sp::drawWarmGlow,
                  [i] (juce::Graphics& g) { sp::drawMouthWarm (g, i); });

    for (int p = 0; p < geo::pageCount; ++p)
    {
        const juce::String word = geo::pageWord (p);
        for (int v = 0; v < 3; ++v)
        {
            add (juce::String ("coals") + variants[v] + word, geo::coals,
                 [p, v] (juce::Graphics& g) { sp::drawCoalGlow (g, p, v); });
            add (juce::String ("glisten") + variants[v] + word, geo::glisten (v),
                 [p, v] (juce::Graphics& g) { sp::drawGlisten (g, p, v); });
        }
        add ("indicator" + word, geo::indicator, [p] (juce::Graphics& g) { sp::drawIndicatorGlow (g, p); });
        add ("valveHot" + word, geo::valve, [p] (juce::Graphics& g) { sp::drawValveHot (g, p); });
        add ("valveDim" + word, geo::valve, [p] (juce::Graphics& g) { sp::drawValveDim (g, p); });
        add ("transformer" + word, geo::transformer, [p] (juce::Graphics& g) { sp::drawTransformer (g, p); });
        add ("cable" + word, geo::cable, [p] (juce::Graphics& g) { sp::drawCable (g, p); });
        add (
            "behind" + word, geo::behind,
            [p] (juce::Graphics& g)
            {
                // The page is painted again without the two parts that have their own layers. The
                // behind rectangle encloses both the transformer and the cable, so this picture
                // can cover the ones painted into the page before the separate layers go on.
                sp::Omit omit;
                omit.transformer = true;
                omit.cable = true;
                sp::drawScene (g, p, omit);
            },
            true);
        add ("cone" + word, geo::coneRect(), [p] (juce::Graphics& g) { sp::drawCone (g, p); });
        for (int i = 0; i < geo::flapCount; ++i)
            add ("flap" + word + juce::String (i), geo::flap (i),
                 [p, i] (juce::Graphics& g) { sp::drawFlap (g, p, i); });
        for (int i = 0; i < 2; ++i)
        {
            add ("eye" + word + juce::String (i), geo::eye (i), [p, i] (juce::Graphics& g) { sp::drawEye (g, p, i); });
            add ("pupil" + word + juce::String (i), geo::pupil (i),
                 [p, i] (juce::Graphics& g) { sp::drawPupil (g, p, i); });
        }
        for (int i = 0; i < geo::mouthFrameCount; ++i)
            addMouth (
                "mouth" + word + juce::String (i),
                [p] (juce::Graphics& g)
                {
                    // Leaving the mouth out gives the bare page under it. With the mouth still in,
                    // the closed lips would show around an open frame.
                    sp::Omit omit;
                    omit.mouth = true;
                    sp::drawScene (g, p, omit);
                },
                [p, i] (juce::Graphics& g) { sp::drawMouthFrame (g, p, i); });
        for (int i = 0; i < geo::dripCount (p); ++i)
        {
            add ("drip" + word + juce::String (i), geo::drip (p, i),
                 [p, i] (juce::Graphics& g) { sp::drawDrip (g, p, i); });
            add (
                "dripBehind" + word + juce::String (i), geo::dripBehind (p, i),
                [p, i] (juce::Graphics& g)
                {
                    sp::Omit omit;
                    // Only this one drip is left out, so a neighbouring drip that reached into the
                    // rectangle would still be painted.
                    omit.drip = i;
                    sp::drawScene (g, p, omit);
                },
                true);
        }
        for (int i = 0; i < geo::smokeCount (p); ++i)
            add ("smoke" + word + juce::String (i), geo::smoke (p, i),
                 [p, i] (juce::Graphics& g) { sp::drawSmoke (g, p, i); });
    }

    // File names in byte order: "name@1x.png", so a name that is a prefix of another sorts by the
    // byte after it against "@".
    std::sort (layers.begin(), layers.end(),
               [] (const Layer& a, const Layer& b) { return (a.name + "@").compare (b.name + "@") < 0; });
    return layers;
}

Layer logoLayer()
{
    // The logo is drawn from the origin, not from its place on the page, because it is a picture
    // of its own: 44 by 44 design pixels, or 132 by 132 at scale 3. The closure copies the area,
    // as the local is gone by the time it runs.
    const juce::Rectangle<float> area{ 0, 0, geo::logo.getWidth(), geo::logo.getHeight() };
    return { "logo", area, false, [area] (juce::Graphics& g) { sp::drawLogo (g, area); }, {}, {} };
}

juce::Point<int> imageSize (juce::Rectangle<float> rect, int scale)
{
    const auto k = static_cast<float> (scale);
    // The two sides are rounded separately. The knob, 71.45 wide, becomes 71 pixels at scale 1 and
    // 214 at scale 3 (from 214.35).
    return { juce::roundToInt (rect.getWidth() * k), juce::roundToInt (rect.getHeight() * k) };
}

namespace
{
/** Draws in design pixels onto the whole of an image of the layer's size at a scale. */
juce::Image drawOnto (const Layer& layer, juce::Image::PixelFormat format, int scale,
                      const std::function<void (juce::Graphics&)>& draw)
{
    const auto size = imageSize (layer.rect, scale);
    // The image is cleared first, so what the closure leaves unpainted stays transparent, or black
    // in an RGB image. The software type keeps the pixels in ordinary memory, where renderLayer
    // can read and write them directly.
    juce::Image image (format, size.x, size.y, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The rectangle onto the whole image, so the picture fills exactly the rectangle it is drawn into.
    g.addTransform (juce::AffineTransform::translation (-layer.rect.getX(), -layer.rect.getY())
                        .scaled (static_cast<float> (size.x) / layer.rect.getWidth(),
                                 static_cast<float> (size.y) / layer.rect.getHeight()));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    draw (g);
    return image;
}
} // namespace

juce::Image renderLayer (const Layer& layer, int scale)
{
    // Without a patch one pass is enough, and this is the only path that uses the opaque flag.
    if (!layer.patch)
        return drawOnto (layer, layer.opaque ? juce::Image::RGB : juce::Image::ARGB, scale, layer.draw);

    // The patch is drawn whole and only then cut by the mask: cutting each of its strokes would let
    // the ones beneath show through the soft edge.
    auto image = drawOnto (layer, juce::Image::ARGB, scale, layer.patch);
    // Patch and mask come from the same layer and scale, so their sizes are equal and one pair of
    // x and y indexes both.
    const auto mask = drawOnto (layer, juce::Image::SingleChannel, scale, layer.patchMask);
    {
        // The block ends the direct pixel access before a Graphics object starts to draw on the
        // same image.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData alpha (mask, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
            {
                // This cast holds only because the image was created as ARGB above. The pixels are
                // premultiplied, so the colour has to be scaled along with the alpha, which
                // multiplyAlpha does.
                auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                p->multiplyAlpha (*alpha.getPixelPointer (x, y));
            }
    }
    juce::Graphics g (image);
    // The same mapping as in drawOnto, needed again because this is a new Graphics on the finished
    // patch. Without it the layer would be drawn at its page position, mostly or wholly outside
    // the image.
    g.addTransform (juce::AffineTransform::translation (-layer.rect.getX(), -layer.rect.getY())
                        .scaled (static_cast<float> (image.getWidth()) / layer.rect.getWidth(),
                                 static_cast<float> (image.getHeight()) / layer.rect.getHeight()));
    layer.draw (g);
    return image;
}
