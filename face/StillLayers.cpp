#include "face/CharrelEditor.h"

#include "face/LayerNames.h"

namespace
{
// The page drawings cover the design square.
constexpr float pageSide = 560.0f;
constexpr int eyeCount = 2;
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
}
