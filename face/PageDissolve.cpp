#include "face/CharrelEditor.h"

#include "face/PageWords.h"

void CharrelEditor::paintBackground (juce::Graphics& g, int page, float displayScale)
{
    auto* drawing = page == 0 ? findLayer ("panel") : findPageLayer ("page", page);
    if (drawing == nullptr)
        return;

    drawing->draw (g, toScreen ({ 0.0f, 0.0f, 560.0f, 560.0f }), displayScale, juce::RectanglePlacement::stretchToFit);
}
