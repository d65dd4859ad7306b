#include "face/CharrelEditor.h"

#include "face/LayerNames.h"

#include <algorithm>

namespace
{
// The page drawings cover the design square.
constexpr float pageSide = 560.0f;
constexpr int eyeCount = 2;
constexpr int wellPage = 2;
constexpr int flapCount = 6;
/** The message thread's time a tick may give to making pictures ahead of their paints. */
constexpr double prebuildSliceMs = 3.0;
/** The longest a page change waits for its page's art to be decoded away from the message thread. */
constexpr double longestArtWaitMs = 1000.0;
} // namespace

void CharrelEditor::forEachStillLayer (int page, const std::function<void (rk::ArtImage&, juce::Rectangle<float>)>& use)
{
    const auto layer = [&] (const juce::String& name, juce::Rectangle<float> design)
    {
        if (auto* image = findLayer (name); image != nullptr && design.getWidth() > 0.0f && design.getHeight() > 0.0f)
            use (*image, toScreen (design));
    };
    const auto named = [&] (const juce::String& name) { layer (name, designRect (name)); };

    // The largest first: a page drawing is most of what a page costs to make.
    if (auto* drawing = pageDrawing (page))
        use (*drawing, toScreen ({ 0.0f, 0.0f, pageSide, pageSide }));
    if (page == 0) // Rare's warmth
        named (layerName ("warmRare", noPage));
    for (const auto* stem :
         { "coalsA", "coalsB", "coalsC", "glistenA", "glistenB", "glistenC", "behind", "valveDim", "valveHot" })
        named (layerName (stem, page));

    const auto mouth = designRect (layerName ("mouth", page));
    for (int frame = 0; frame < face.mouthFrameCount; ++frame)
    {
        layer (layerName ("mouth", page, frame), mouth);
        if (page == 0)
            layer (layerName ("mouthWarm", noPage, frame), mouth);
    }
    for (int k = 0; k < eyeCount; ++k)
        named (layerName ("eye", page, k));
    if (page != wellPage)
        for (int k = 0; k < face.dripCount[(size_t) page]; ++k)
            named (layerName ("dripBehind", page, k));
    if (page != 0) // the still wisps of smoke
        for (int n = 0; findLayer (layerName ("smoke", page, n)) != nullptr; ++n)
            named (layerName ("smoke", page, n));
}

void CharrelEditor::listPageArt (int page, std::vector<rk::ArtImage*>& images)
{
    const auto add = [&] (const juce::String& name)
    {
        if (auto* image = findLayer (name))
            images.push_back (image);
    };
    forEachStillLayer (page, [&] (rk::ArtImage& image, juce::Rectangle<float>) { images.push_back (&image); });
    for (const auto* stem : { "indicator", "cable", "transformer", "cone" })
        add (layerName (stem, page));
    for (int k = 0; k < eyeCount; ++k)
        add (layerName ("pupil", page, k));
    for (int k = 0; k < flapCount; ++k)
        add (layerName ("flap", page, k));
    if (page != wellPage)
        for (int k = 0; k < face.dripCount[(size_t) page]; ++k)
            add (layerName ("drip", page, k));
    // The particles' and flames' pictures serve every page.
    for (const auto* stem : { "spark", "flameWell" })
        for (int i = 0; findLayer (layerName (stem, noPage, i)) != nullptr; ++i)
            add (layerName (stem, noPage, i));
}

void CharrelEditor::prebuildStillLayers()
{
    // Once a paint has shown at what size and pixel scale the cache makes its pictures, every
    // page's are asked for: the other pages' first, so that a page change finds its page made.
    // The art they come from is decoded first, away from the message thread.
    if (!compositeInFrame || !hasFace() || !layerCache.madeFor (editorScale(), designArea().getPosition()))
        return;
    if (layerCache.generation() != requestedGeneration)
    {
        requestedGeneration = layerCache.generation();
        const float displayScale = layerCache.physicalScale() * art.scale;
        preloadList.clear();
        preloadPages.clear();
        for (const int step : { 1, 2, 0 })
        {
            const int page = (face.shownPage + step) % 3;
            forEachStillLayer (page, [&] (rk::ArtImage& image, juce::Rectangle<float> area)
                               { layerCache.request (image, area, displayScale, page); });
            const auto first = preloadList.size();
            listPageArt (page, preloadList);
            for (auto i = first; i < preloadList.size(); ++i)
            {
                // A picture an earlier page listed too serves more than one.
                const auto earlier =
                    std::find (preloadList.begin(), preloadList.begin() + (std::ptrdiff_t) first, preloadList[i]);
                if (earlier != preloadList.begin() + (std::ptrdiff_t) first)
                    preloadPages[(size_t) (earlier - preloadList.begin())] = ArtPreloader::everyPage;
                preloadPages.push_back (page);
            }
        }
        artPreloader.start (preloadList, preloadPages, displayScale);
    }
    if (artPreloader.adopt() && layerCache.prebuilding())
        layerCache.prebuild (prebuildSliceMs);
}

bool CharrelEditor::pageArtReady (int page)
{
    artPreloader.adopt();
    if (!artPreloader.decoding (page))
    {
        artWaitStartMs = -1.0;
        return true;
    }
    // Decoded here, its pictures would hold the host's interface for a quarter of a second.
    artPreloader.prefer (page);
    const double now = nowMs();
    if (artWaitStartMs < 0.0)
        artWaitStartMs = now;
    if (now - artWaitStartMs < longestArtWaitMs)
        return false;
    artWaitStartMs = -1.0;
    return true;
}
