/*
 * Each timer tick reads the processor's atomic heat and eases `shown` toward it; painting reads
 * only `shown`, so extra repaints never advance the lamp. Paint tries the film strip first and
 * falls back to two plain ellipses.
 */
#include "face/HeatLight.h"

#include "engine/CharrelProcessor.h"
#include "rk/ArtBundle.h"

#include <cmath>

namespace
{
constexpr int easingRateHz = 30;
constexpr float easingFraction = 0.35f;
constexpr float changeThreshold = 0.001f;
constexpr int defaultLightFrames = 8;
} // namespace

HeatLight::HeatLight (CharrelProcessor& processorToWatch) : processor (processorToWatch)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    startTimerHz (easingRateHz);
}

HeatLight::~HeatLight() { stopTimer(); }

void HeatLight::timerCallback()
{
    if (!isVisible())
        return;

    // A non-finite heat reads as cold, so that one bad value cannot stick in what is shown.
    const float heat = processor.heat.load (std::memory_order_relaxed);
    const float difference = (std::isfinite (heat) ? heat : 0.0f) - shown;
    // Easing only closes part of the gap, so without this cut-off a steady heat would keep causing
    // repaints.
    if (std::abs (difference) > changeThreshold)
    {
        shown += easingFraction * difference;
        repaint();
    }
}

void HeatLight::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);

    if (bundle != nullptr)
    {
        if (auto* strip = bundle->findImage ("light"); strip != nullptr && strip->maxScale > 0)
        {
            const int frames = juce::jmax (2, bundle->manifest.frames ("light", defaultLightFrames));
            // With 8 frames, 0.6 gives 7 * 0.6 = 4.2, so frame 4; the limit keeps a heat outside
            // 0..1 on the strip.
            const int index = juce::jlimit (0, frames - 1, juce::roundToInt ((float) (frames - 1) * shown));
            if (strip->drawFrame (g, area, bundle->displayScale (g), index, frames))
                return;
        }
    }

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (area);

    const float inset = 0.18f * area.getWidth();
    // Cold gives green 0.70 at alpha 0.15, full heat green 0.45 at alpha 1.
    g.setColour (juce::Colour::fromFloatRGBA (1.0f, 0.45f + 0.25f * (1.0f - shown), 0.2f, 0.15f + 0.85f * shown));
    g.fillEllipse (area.reduced (inset));
}
