/*
 * Composes finished pictures of the face from PNG files and art.json on disk, so that what is
 * judged is the written set and not the drawing code. writeAll() opens the set once as a
 * WrittenSet, and a Composer for one page and scale stacks the layers from back to front in design
 * pixels, under a transform that scales them up to the image. A FaceMoment chooses between the
 * face at rest and one frozen instant of playing. Random positions come from fixed seeds, so the
 * same set gives the same pictures again. The set has to be written before writeAll() runs.
 */
#include "Preview.h"

#include "FaceGeometry.h"
#include "LayerList.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace Preview
{
namespace
{
using Rect = juce::Rectangle<float>;

/** The written art set: the layout read back from art.json, the images read back from their files. */
class WrittenSet
{
public:
    // The manifest is parsed from a path built with artFolder. Members are initialised in the
    // order of their declaration, so artFolder must stay declared ahead of manifest.
    explicit WrittenSet (const juce::File& root)
        : artFolder (root.getChildFile ("art")), commonFolder (root.getChildFile ("common/art")),
          manifest (juce::JSON::parse (artFolder.getChildFile ("art.json")))
    {
    }

    // A missing or unreadable art.json does not parse to an object, which is how writeAll()
    // notices that there is no set to show.
    bool isValid() const { return manifest.isObject(); }

    Rect rect (const juce::String& name) const
    {
        // An unknown name or a list shorter than four gives an empty rectangle, which draw()
        // treats as nothing to draw. Points come back with zero size too, but their position is
        // still good, so callers read just the position.
        const auto* values = manifest["layout"][juce::Identifier (name)].getArray();
        if (values == nullptr || values->size() < 4)
            return {};
        return { static_cast<float> ((*values)[0]), static_cast<float> ((*values)[1]),
                 static_cast<float> ((*values)[2]), static_cast<float> ((*values)[3]) };
    }

    juce::Image image (const juce::String& name, int scale) const
    {
        const auto& folder = name == "logo" ? commonFolder : artFolder;
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (name + "@" + juce::String (scale) + "x.png"));
    }

private:
    juce::File artFolder, commonFolder;
    juce::var manifest;
};

/** The state of the face a preview shows. */
struct FaceMoment
{
    // The defaults describe the resting face, so compose ({}) gives Drive at the middle, with its
    // pointer straight up, and Blend turned fully clockwise.
    float drive = 0.5f;
    float blend = 1.0f;
    bool playing = false;
};

class Composer
{
public:
    // The set is kept by reference and has to outlive the composer. The page word is fetched once,
    // because it becomes part of nearly every layer name.
    Composer (const WrittenSet& setToUse, int pageToShow, int scaleToUse)
        : set (setToUse), page (pageToShow), scale (scaleToUse), word (FaceGeometry::pageWord (pageToShow))
    {
    }

    juce::Image compose (const FaceMoment& m)
    {
        const int size = juce::roundToInt (FaceGeometry::designSize * static_cast<float> (scale));
        juce::Image out (juce::Image::RGB, size, size, true);
        juce::Graphics g (out);
        // From here on all coordinates are design pixels, whatever the scale. At scale 3 a layer
        // placed at x 100 lands on image pixel 300.
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.fillAll (juce::Colour (0xff1f1d1b));
        // The page pictures have no entry in the layout, so the full square is passed in. An empty
        // rectangle would make draw() look the name up and find nothing.
        draw (g, page == 0 ? "panel" : "page" + word, 1.0f, 1.0f,
              { 0, 0, FaceGeometry::designSize, FaceGeometry::designSize });

        if (m.playing)
        {
            if (page == 0)
                draw (g, "warmRare", 0.85f);
            const float coals[] = { 0.85f, 0.6f, 0.95f };
            const float glisten[] = { 0.7f, 0.45f, 0.6f };
            const char* const variants[] = { "A", "B", "C" };
            for (int v = 0; v < 3; ++v)
                draw (g, juce::String ("coals") + variants[v] + word, coals[v]);
            drawEmbers (g);
            for (int v = 0; v < 3; ++v)
                draw (g, juce::String ("glisten") + variants[v] + word, glisten[v]);
            draw (g, "indicator" + word, 0.9f, 1.04f);
            // The page picture already contains the cable and the transformer at rest. This patch
            // has to cover them before the moving copies are drawn, or both would show. The
            // transformer comes after the cable and so hides its root.
            draw (g, "behind" + word);
            draw (g, "cable" + word);
            draw (g, "transformer" + word);
            draw (g, "valveHot" + word, 0.9f);
        }

        drawMouth (g, m);
        drawEyes (g);

        if (m.playing)
        {
            // Scaling about the cone's centre makes it swell by five per cent in place instead of
            // sliding away from the origin.
            drawTransformed (g, "cone" + word,
                             juce::AffineTransform::scale (1.05f, 1.05f, rect ("coneCentre" + word).getX(),
                                                           rect ("coneCentre" + word).getY()));
            for (int k = 0; k < FaceGeometry::flapCount; ++k)
            {
                const auto pivot = rect ("flapPivot" + word + juce::String (k)).getPosition();
                drawTransformed (g, "flap" + word + juce::String (k),
                                 juce::AffineTransform::rotation ((k % 2 == 0 ? 0.05f : -0.04f), pivot.x, pivot.y));
            }
            for (int i = 0; page == 2 && i < FaceGeometry::flameCount; ++i)
            {
                // The flame's base is moved to the origin, sheared and stretched there, then moved
                // back, so the root stays put. A point 40 above the base has y -40 and goes to y
                // -50, shifted 2.4 to the left.
                const auto base = rect ("flameBaseWell" + juce::String (i)).getPosition();
                drawTransformed (g, "flameWell" + juce::String (i),
                                 juce::AffineTransform::translation (-base.x, -base.y)
                                     .followedBy (juce::AffineTransform (1.0f, 0.06f, 0.0f, 0.0f, 1.25f, 0.0f))
                                     .translated (base.x, base.y));
            }
            for (int k = 0; k < FaceGeometry::dripCount (page); ++k)
            {
                // withHeight() keeps the top edge, so the drip grows downward from where it hangs:
                // a height of 20 becomes 24. The patch drawn first hides the unstretched drip in
                // the page picture.
                const auto r = rect ("drip" + word + juce::String (k));
                draw (g, "dripBehind" + word + juce::String (k));
                draw (g, "drip" + word + juce::String (k), 1.0f, 1.0f, r.withHeight (r.getHeight() * 1.2f));
            }
        }
        drawSmoke (g, m);
        if (m.playing && page == 2)
            drawSparks (g);

        drawKnob (g, "knob", m.drive);
        drawKnob (g, "blend", m.blend);
        draw (g, "logo", 1.0f, 1.0f, rect ("logo"));
        return out;
    }

private:
    Rect rect (const juce::String& name) const { return set.rect (name); }

    void draw (juce::Graphics& g, const juce::String& name, float opacity = 1.0f, float grow = 1.0f, Rect at = {})
    {
        // An empty `at` means the layer's own place in the layout. A rectangle is passed for
        // layers that have no entry or that are moved or stretched.
        Rect r = at.isEmpty() ? rect (name) : at;
        if (grow != 1.0f)
            r = r.withSizeKeepingCentre (r.getWidth() * grow, r.getHeight() * grow);
        const auto image = set.image (name, scale);
        // A layer whose file or rectangle is missing is left out without a message, and the rest
        // of the picture still comes out.
        if (!image.isValid() || r.isEmpty() || opacity <= 0.0f)
            return;
        juce::Graphics::ScopedSaveState save (g);
        // The opacity belongs to the graphics state, so the saved state above keeps it from
        // leaking into the next drawing call.
        g.setOpacity (juce::jmin (1.0f, opacity));
        g.drawImage (image, r, juce::RectanglePlacement::stretchToFit);
    }

    void drawTransformed (juce::Graphics& g, const juce::String& name, juce::AffineTransform t)
    {
        juce::Graphics::ScopedSaveState save (g);
        // The added transform acts before the page scale, so `t` is written in design pixels and
        // works the same at 1x and 3x.
        g.addTransform (t);
        draw (g, name);
    }

    void drawMouth (juce::Graphics& g, const FaceMoment& m)
    {
        const float mouthPos = m.playing ? 0.72f : m.drive * 0.8f;
        // A mouth position of 0 draws no frame at all and leaves the page picture as it is.
        if (mouthPos <= 0.0f)
            return;
        const int n = FaceGeometry::mouthFrameCount;
        // The position is spread over the frames, and two neighbours are blended. With 11 frames,
        // 0.72 gives 7.2: frame 7 is drawn in full and frame 8 over it at 0.2. At the last frame
        // there is no neighbour, which the test on i + 1 catches.
        const float f = juce::jmin (mouthPos, 1.0f) * static_cast<float> (n - 1);
        const int i = juce::jlimit (0, n - 1, static_cast<int> (f));
        const float frac = f - static_cast<float> (i);
        const Rect r = rect ("mouth" + word);
        const float warm = m.playing && page == 0 ? 0.85f : 0.0f;
        // The frames and their warm versions share the page's one mouth rectangle. The warm layer
        // is scaled by the frame's own opacity, so both fade across together.
        auto frame = [&] (int k, float opacity)
        {
            draw (g, "mouth" + word + juce::String (k), opacity, 1.0f, r);
            if (warm > 0.0f)
                draw (g, "mouthWarm" + juce::String (k), warm * opacity, 1.0f, r);
        };
        frame (i, 1.0f);
        if (frac > 0.0f && i + 1 < n)
            frame (i + 1, frac);
    }

    void drawEyes (juce::Graphics& g)
    {
        for (int k = 0; k < 2; ++k)
        {
            const auto eyeName = "eye" + word + juce::String (k);
            const auto eye = set.image (eyeName, scale);
            const Rect e = rect (eyeName);
            const Rect white = rect ("eyeWhite" + word + juce::String (k));
            const Rect pupil = rect ("pupil" + word + juce::String (k));
            if (!eye.isValid())
                continue;
            draw (g, eyeName);
            // The clip is set inside the loop so that it ends with each eye. If it lasted longer,
            // the second pupil would be cut by the first eye's shape and vanish.
            juce::Graphics::ScopedSaveState save (g);
            // The eye's picture serves as the mask, shrunk from its pixels to design size: a 3x
            // image is scaled by a third and moved to the eye's corner. Transparent parts of the
            // picture hide the pupil.
            g.reduceClipRegion (eye, juce::AffineTransform::scale (e.getWidth() / static_cast<float> (eye.getWidth()),
                                                                   e.getHeight() / static_cast<float> (eye.getHeight()))
                                         .translated (e.getX(), e.getY()));
            // Looking a little up and toward the knob.
            const float px = k == 0 ? 0.35f : 0.2f, py = -0.3f;
            const float r = pupil.getWidth() / 2;
            // The pupil's travel is half the white less most of its own radius. A white 30 wide
            // with a pupil 12 wide leaves 10.5, of which 0.35 moves it about 3.7 to the right. A
            // pupil too large for the white stays in the centre.
            const float rx = juce::jmax (white.getWidth() / 2 - 0.75f * r, 0.0f);
            const float ry = juce::jmax (white.getHeight() / 2 - 0.6f * r, 0.0f);
            draw (g, "pupil" + word + juce::String (k), 1.0f, 1.0f,
                  pupil.withCentre ({ white.getCentreX() + rx * px, white.getCentreY() + ry * py }));
        }
    }

    void drawSmoke (juce::Graphics& g, const FaceMoment& m)
    {
        for (int n = 0; n < FaceGeometry::smokeCount (page); ++n)
        {
            const auto name = "smoke" + word + juce::String (n);
            const Rect r = rect (name);
            if (!m.playing)
            {
                draw (g, name);
                continue;
            }
            for (int j = 0; j < 3; ++j)
            {
                // Three puffs of one wisp are caught a third of a cycle apart, and floor() wraps
                // them into 0 to 1. For the first wisp the phases are 0.3, 0.63 and 0.97, and each
                // later wisp is shifted so that they do not rise in step.
                float phi = static_cast<float> (j) / 3.0f + 0.3f + 0.37f * static_cast<float> (n);
                phi -= std::floor (phi);
                const float grow = 1.0f + 0.35f * phi;
                // A puff grows by up to 35 per cent about its own centre while it climbs up to 40
                // pixels and sways sideways.
                const Rect puff{ r.getX() + (r.getWidth() - grow * r.getWidth()) / 2
                                     + 3.5f * std::sin (2.0f * static_cast<float> (n) + 8.16814f * phi),
                                 r.getY() + (r.getHeight() - grow * r.getHeight()) / 2 - 40.0f * phi,
                                 grow * r.getWidth(), grow * r.getHeight() };
                // The puff fades in over the first fifth of its cycle and out over the rest. The
                // product peaks at 0.96 for phase 0.2 and falls to about 0.04 at 0.97.
                draw (g, name, juce::jmin (phi / 0.2f, 1.0f) * (1.0f - phi) * 1.2f, 1.0f, puff);
            }
        }
    }

    void drawEmbers (juce::Graphics& g)
    {
        // The generator is shared by all embers, so adding a draw or changing their order moves
        // each ember that follows.
        juce::Random random (5);
        for (int i = 0; i < 14; ++i)
        {
            const auto spot = rect ("emberSpot" + word + juce::String (random.nextInt (FaceGeometry::emberSpotCount)));
            const float rise = random.nextFloat() * 60.0f;
            // The share of the climb drives both colour and brightness: an ember turns from yellow
            // to red, and its alpha goes from 0.1 at the spot to 1.0 halfway up and back to 0.1.
            const float t = rise / 60.0f;
            const auto c = juce::Colour (255, 200, 90).interpolatedWith (juce::Colour (220, 60, 20), t);
            const float a = std::sin (t * juce::MathConstants<float>::pi) * 0.9f + 0.1f;
            const float radius = 1.1f * (0.6f + random.nextFloat());
            const juce::Point<float> p{ spot.getX(), spot.getY() - rise };
            g.setColour (c.withAlpha (a * 0.25f));
            g.fillEllipse (p.x - radius * 2.5f, p.y - radius * 2.5f, radius * 5, radius * 5);
            g.setColour (c.withAlpha (a));
            g.fillEllipse (p.x - radius, p.y - radius, radius * 2, radius * 2);
        }
    }

    void drawSparks (juce::Graphics& g)
    {
        const Rect from = rect ("sparkFrom");
        juce::Random random (9);
        for (int i = 0; i < 6; ++i)
        {
            const int layer = i % FaceGeometry::sparkCount;
            const Rect size = rect ("spark" + juce::String (layer));
            const float along = random.nextFloat();
            // `along` is used for both axes, which puts the start on the diagonal of the frayed
            // spot; the two further draws scatter it. The braces guarantee that they are drawn
            // left to right, x before y.
            const juce::Point<float> c{ from.getX() + along * from.getWidth() + random.nextFloat() * 30.0f,
                                        from.getY() + along * from.getHeight() + random.nextFloat() * 24.0f - 8.0f };
            juce::Graphics::ScopedSaveState save (g);
            g.addTransform (juce::AffineTransform::rotation (random.nextFloat() * 6.28f, c.x, c.y));
            draw (g, "spark" + juce::String (layer), 1.0f, 1.0f,
                  Rect (size.getWidth(), size.getHeight()).withCentre (c));
        }
    }

    void drawKnob (juce::Graphics& g, const juce::String& name, float value)
    {
        const auto image = set.image (name, scale);
        // The rectangle is snapped to whole design pixels, so the centre the insert turns about is
        // that of the snapped square.
        const Rect r = rect (name).toNearestInt().toFloat();
        if (!image.isValid())
            return;
        // The value maps onto a sweep of 300 degrees: 0 points to -150, 0.5 straight up and 1 to
        // 150. These ends match the knob entry of common.json.
        const float angle = juce::degreesToRadians (-150.0f + 300.0f * value);
        const float d = juce::jmin (r.getWidth(), r.getHeight());
        juce::Graphics::ScopedSaveState save (g);
        // The order matters: the image centre goes to the origin, then the image is scaled to the
        // knob and turned there, and last it is moved into place. Turning before centring would
        // swing it round its corner.
        g.drawImageTransformed (image, juce::AffineTransform::translation (-static_cast<float> (image.getWidth()) / 2,
                                                                           -static_cast<float> (image.getHeight()) / 2)
                                           .scaled (d / static_cast<float> (image.getWidth()))
                                           .rotated (angle)
                                           .translated (r.getCentre()));
    }

    const WrittenSet& set;
    int page;
    int scale;
    juce::String word;
};

bool writePng (const juce::File& file, const juce::Image& image)
{
    // The folder is created first, since docs/art may not exist yet. The picture is encoded in
    // memory, and the file is touched only if that succeeds, so a failed encode leaves an older
    // picture in place.
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && file.replaceWithData (stream.getData(), stream.getDataSize());
}

juce::Image contactSheet (const WrittenSet& set)
{
    auto layers = faceLayers();
    layers.push_back (logoLayer());
    constexpr int columns = 12, cellWidth = 112, cellHeight = 104, imageArea = 84;
    // The division rounds up so that a part-filled row still gets its space: 50 layers need 5 rows
    // of 12.
    const int rows = (static_cast<int> (layers.size()) + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cellWidth, rows * cellHeight, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2a2725));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const int col = static_cast<int> (i) % columns, row = static_cast<int> (i) / columns;
        const juce::Rectangle<int> cell{ col * cellWidth, row * cellHeight, cellWidth, cellHeight };
        // The picture area starts 4 pixels below the cell's top and ends at 88, one pixel above
        // the strip of 15 that holds the name.
        const auto box = cell.withSizeKeepingCentre (imageArea, imageArea).withY (cell.getY() + 4).toFloat();
        // A checkerboard shows what is transparent.
        for (int y = 0; y < imageArea; y += 8)
            for (int x = 0; x < imageArea; x += 8)
            {
                g.setColour (((x + y) / 8) % 2 == 0 ? juce::Colour (0xff5a5654) : juce::Colour (0xff46423f));
                g.fillRect (box.getX() + static_cast<float> (x), box.getY() + static_cast<float> (y), 8.0f, 8.0f);
            }
        // The largest image is used for each layer, fitted into the box with its proportions kept,
        // so small layers appear enlarged beside the full pages.
        const auto image = set.image (layers[i].name, 3);
        if (image.isValid())
            g.drawImage (image, box, juce::RectanglePlacement::centred);
        g.setColour (juce::Colour (0xffe8dcc8));
        g.setFont (10.0f);
        g.drawFittedText (layers[i].name, cell.withTop (cell.getBottom() - 15).reduced (2, 0),
                          juce::Justification::centred, 1);
    }
    return sheet;
}
} // namespace

bool writeAll (const juce::File& root)
{
    const WrittenSet set (root);
    if (!set.isValid())
        return false;
    const auto docs = root.getChildFile ("docs/art");
    bool ok = true;
    // The names are indexed by page, so a further page needs its name here in the same position.
    const char* const files[] = { "rare", "medium", "well" };
    for (int page = 0; page < FaceGeometry::pageCount; ++page)
    {
        Composer composer (set, page, 1);
        // The write stands before `&& ok`, so one failure is remembered but does not stop the
        // remaining pictures from being written.
        ok = writePng (docs.getChildFile (juce::String (files[page]) + ".png"), composer.compose ({})) && ok;
        FaceMoment playing;
        playing.playing = true;
        playing.drive = 0.8f;
        ok = writePng (docs.getChildFile (juce::String (files[page]) + "-playing.png"), composer.compose (playing))
             && ok;
    }
    // Close-ups at 3x, to judge the drawing where it is seen largest.
    ok = writePng (docs.getChildFile ("detail-rare-3x.png"),
                   Composer (set, 0, 3).compose ({}).getClippedImage ({ 180, 390, 840, 600 }).createCopy())
         && ok;
    FaceMoment hot;
    hot.playing = true;
    hot.drive = 0.8f;
    // This crop begins at design x 320 and covers the top right part, 240 by 360. A clipped image
    // shares its parent's pixels, so createCopy() makes it a picture of its own before it is
    // written.
    ok = writePng (docs.getChildFile ("detail-well-3x.png"),
                   Composer (set, 2, 3).compose (hot).getClippedImage ({ 960, 0, 720, 1080 }).createCopy())
         && ok;
    return writePng (docs.getChildFile ("layers.png"), contactSheet (set)) && ok;
}
} // namespace Preview
