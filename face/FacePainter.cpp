#include "face/CharrelEditor.h"

void CharrelEditor::paintFace (juce::Graphics& g)
{
    const float displayScale = art.displayScale (g);
    paintBackground (g, face.shownPage, displayScale);
}

void CharrelEditor::drawLayer (juce::Graphics& g, rk::ArtImage* image, juce::Rectangle<float> design, float opacity,
                               float displayScale)
{
    if (image == nullptr || opacity <= 0.0f || design.getWidth() <= 0.0f || design.getHeight() <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (juce::jmin (opacity, 1.0f));
    image->draw (g, toScreen (design), displayScale, juce::RectanglePlacement::stretchToFit);
}
